"""The worker trees: copies of the repository under build/mutate/, each with its own build folders,
so that mutants build and run side by side.

A copy holds the files git sees in the repository's working tree (tracked and new, ignored ones
left out), brought up to date at every start; a file is only rewritten when its bytes differ, so
the builds stay incremental. Each copy keeps the digests of its objects and programs built from
the unmutated sources, against which every mutant's build is compared.
"""

import json
import os
import shlex
import shutil
import subprocess
from typing import Dict, List, Optional, Tuple

from elf_code import code_digest

PRESET_DIRS = {
    "host32": "build/host32",
    "host32-asan": "build/host32-asan",
    "android": "build/android",
    "android-qemu": "build/android-qemu",
}
MODULE_FILE = {
    "host32": "build/host32/src/libCelestrova.so",
    "host32-asan": "build/host32-asan/src/libCelestrova.so",
    "android": "build/android/src/libCelestrova.so",
    "android-qemu": "build/android/src/libCelestrova.so",
}


# Folders that scripts/install-deps fills and git ignores, which the tests read: linked
# into each copy, not copied.
INSTALLED_FOLDERS = ("tests/studio/browser/node_modules",)


def repository_files(repo: str) -> List[str]:
    listing = subprocess.run(
        ["git", "-C", repo, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True,
        capture_output=True,
    ).stdout
    names = sorted({n for n in listing.decode().split("\0") if n})
    return [n for n in names if os.path.isfile(os.path.join(repo, n))]


def _output_of(command: str) -> str:
    """The object a compile command writes (the argument of -o)."""
    words = shlex.split(command)
    return words[words.index("-o") + 1]


class BuildFailed(Exception):
    def __init__(self, preset: str, output: str) -> None:
        super().__init__(f"{preset} build failed")
        self.preset, self.output = preset, output


def first_error(output: str) -> str:
    for line in output.splitlines():
        if "error:" in line or "Error " in line:
            return line.strip()[:200]
    lines = [line for line in output.splitlines() if line.strip()]
    return lines[-1].strip()[:200] if lines else "build failed"


class Tree:
    def __init__(self, repo: str, root: str, jobs: int) -> None:
        self.repo, self.root, self.jobs = repo, root, jobs
        self.object_baseline: Dict[str, Dict[str, Optional[str]]] = {}  # preset -> {object path: digest}
        self.program_baseline: Dict[str, Dict[str, Optional[str]]] = {}  # preset -> {program path: digest}
        self._digests: Dict[str, Tuple[int, Optional[str]]] = {}  # path -> (mtime_ns, digest)
        self.mutated: Optional[str] = None  # relative path of the file now holding a mutant

    def path(self, relative: str) -> str:
        return os.path.join(self.root, relative)

    # ---- Sources

    def sync(self, files: Optional[List[str]] = None) -> bool:
        """Makes the copy's sources those of the repository; True when a file changed."""
        files = files if files is not None else repository_files(self.repo)
        changed = False
        wanted = set(files)
        for name in files:
            source, target = os.path.join(self.repo, name), self.path(name)
            with open(source, "rb") as stream:
                data = stream.read()
            if os.path.isfile(target):
                with open(target, "rb") as stream:
                    if stream.read() == data:
                        continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as stream:
                stream.write(data)
            shutil.copymode(source, target)
            changed = True
        for installed in INSTALLED_FOLDERS:
            source, target = os.path.join(self.repo, installed), self.path(installed)
            if os.path.isdir(source) and not os.path.islink(target):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                os.symlink(source, target)
        for folder, dirs, names in os.walk(self.root):
            relative_folder = os.path.relpath(folder, self.root)
            if relative_folder == ".":
                dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(relative_folder, d)) not in INSTALLED_FOLDERS]
            for name in names:
                relative = os.path.normpath(os.path.join(relative_folder, name))
                if relative not in wanted:
                    os.remove(os.path.join(folder, name))
                    changed = True
        self.mutated = None
        return changed

    def write_source(self, relative: str, text: str) -> None:
        with open(self.path(relative), "w", encoding="utf-8", newline="") as stream:
            stream.write(text)

    def restore(self) -> None:
        """Puts the original back into the file that holds a mutant."""
        if self.mutated is not None:
            shutil.copyfile(os.path.join(self.repo, self.mutated), self.path(self.mutated))
            self.mutated = None

    def mutate(self, relative: str, text: str) -> None:
        if self.mutated is not None and self.mutated != relative:
            self.restore()
        self.write_source(relative, text)
        self.mutated = relative

    # ---- Builds

    def build_dir(self, preset: str) -> str:
        return self.path(PRESET_DIRS[preset])

    def module_file(self, preset: str) -> str:
        return self.path(MODULE_FILE[preset])

    def configured(self, preset: str) -> bool:
        return os.path.isfile(os.path.join(self.build_dir(preset), "build.ninja"))

    def configure(self, preset: str) -> None:
        if self.configured(preset):
            return
        run = subprocess.run(
            ["cmake", "--preset", preset, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
            cwd=self.root,
            capture_output=True,
            text=True,
        )
        if run.returncode != 0:
            raise BuildFailed(preset, run.stdout + run.stderr)

    def build(self, preset: str, target: Optional[str] = None, jobs: Optional[int] = None) -> None:
        command = ["ninja", "-C", self.build_dir(preset), "-j", str(jobs or self.jobs)]
        if target:
            command.append(target)
        run = subprocess.run(command, capture_output=True, text=True)
        if run.returncode != 0:
            raise BuildFailed(preset, run.stdout + run.stderr)

    def objects_from_src(self, preset: str) -> List[str]:
        """The object files the build compiles from the module's sources, whatever target."""
        with open(os.path.join(self.build_dir(preset), "compile_commands.json")) as stream:
            entries = json.load(stream)
        src = self.path("src") + os.sep
        out = []
        for entry in entries:
            source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
            if source.startswith(src):
                output = entry.get("output") or _output_of(entry["command"])
                out.append(os.path.normpath(os.path.join(entry["directory"], output)))
        return sorted(set(out))

    def digest(self, path: str) -> Optional[str]:
        """The code digest of a build output, recomputed only when the file was written again."""
        try:
            mtime = os.stat(path).st_mtime_ns
        except FileNotFoundError:
            return None
        known = self._digests.get(path)
        if known and known[0] == mtime:
            return known[1]
        value = code_digest(path)
        self._digests[path] = (mtime, value)
        return value

    def take_baseline(self, preset: str, programs: List[str]) -> None:
        self.object_baseline[preset] = {p: self.digest(p) for p in self.objects_from_src(preset)}
        self.program_baseline[preset] = {p: self.digest(p) for p in programs}

    def changed_objects(self, preset: str) -> List[str]:
        return [p for p, d in self.object_baseline[preset].items() if self.digest(p) != d]

    def changed_programs(self, preset: str) -> List[str]:
        return [p for p, d in self.program_baseline[preset].items() if self.digest(p) != d]
