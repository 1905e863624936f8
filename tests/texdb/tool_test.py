"""celestrova-texdb as a sky maker runs it, its files read by a reader of this test's own written from
the format's facts, and its pixels decoded by an independent decoder: Pillow's DDS reader, given
each DXT level inside a DDS header.

  tool_test.py --texdb PROGRAM --scratch DIR
"""

import argparse
import io
import math
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zipfile
from dataclasses import dataclass

from PIL import Image

TEXDB = ""
SCRATCH = ""

DXT1, DXT5 = 0x83F0, 0x83F3
FOURCC = {DXT1: b"DXT1", DXT5: b"DXT5"}


def name_hash(name: str) -> int:
    h = 0
    for c in name.encode("latin-1"):
        h = (h * 33 + c) & 0xFFFFFFFF
    return (h + (h >> 5)) & 0xFFFFFFFF


def level_size(encoding: int, w: int, h: int) -> int:
    return max(w, 4) * max(h, 4) // (2 if encoding == DXT1 else 1)


def levels(w: int, h: int, mips: bool) -> list[tuple[int, int]]:
    out = [(w, h)]
    while mips and (w > 1 or h > 1):
        w, h = max(w // 2, 1), max(h // 2, 1)
        out.append((w, h))
    return out


@dataclass
class Record:
    hash16: int
    encoding: int
    width: int
    height: int
    mips: bool
    payload: bytes

    def level(self, i: int) -> tuple[int, int, bytes]:
        chain = levels(self.width, self.height, self.mips)
        start = sum(level_size(self.encoding, w, h) for w, h in chain[:i])
        w, h = chain[i]
        return w, h, self.payload[start : start + level_size(self.encoding, w, h)]


def read_records(data: bytes, count: int) -> tuple[list[Record], list[int]]:
    """Walks a .dat or .tmb: records back to back, each 12 + its stored size long."""
    records, offsets, at = [], [], 0
    for _ in range(count):
        hash16, encoding, width, height, stored, rle = struct.unpack_from("<HHHHII", data, at)
        assert rle == 0, "raw records"
        mips = bool(height & 0x8000)
        height &= 0x7FFF
        payload = data[at + 16 : at + 12 + stored]
        assert len(payload) == stored - 4
        total = sum(level_size(encoding, w, h) for w, h in levels(width, height, mips))
        assert stored == total + 4, "stored size = the payload's total + 4"
        records.append(Record(hash16, encoding, width, height, mips, payload))
        offsets.append(at)
        at += 12 + stored
    assert at == len(data), "nothing after the last record"
    return records, offsets


@dataclass
class Database:
    lines: list[str]
    names: list[str]
    full: dict[str, Record]
    thumbs: dict[str, Record]


def read_database(folder: str) -> Database:
    """The four files of "celestrova" read by the format's rules, every structural fact checked."""
    with open(os.path.join(folder, "celestrova.txt"), "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    assert lines[-1] == "", "the last line ends"
    lines = lines[:-1]
    assert lines[0].startswith("cat=0 "), "the category line first"
    names = []
    for line in lines[1:]:
        assert line.startswith('"') and "  " not in line and not line.endswith(" "), line
        names.append(line[1 : line.index('"', 1)])
    with open(os.path.join(folder, "celestrova.dxt.dat"), "rb") as f:
        dat = f.read()
    with open(os.path.join(folder, "celestrova.dxt.tmb"), "rb") as f:
        tmb = f.read()
    with open(os.path.join(folder, "celestrova.dxt.toc"), "rb") as f:
        toc = f.read()
    full, offsets = read_records(dat, len(names))
    thumbs, _ = read_records(tmb, len(names))
    assert toc == struct.pack("<I", len(dat)) + b"".join(struct.pack("<I", o) for o in offsets), "the toc"
    for name, r, t in zip(names, full, thumbs):
        assert r.hash16 == name_hash(name) & 0xFFFF == t.hash16, name
    return Database(lines, names, dict(zip(names, full)), dict(zip(names, thumbs)))


def dds(encoding: int, w: int, h: int, data: bytes) -> Image.Image:
    """One DXT level decoded by Pillow: the bytes behind a DDS header."""
    header = struct.pack(
        "<4sIIIIIII44sIIIIIIIIIIIII",
        b"DDS ",
        124,
        0x1 | 0x2 | 0x4 | 0x1000 | 0x80000,
        h,
        w,
        len(data),
        0,
        0,
        b"\0" * 44,
        32,
        0x4,
        int.from_bytes(FOURCC[encoding], "little"),
        0,
        0,
        0,
        0,
        0,
        0x1000,
        0,
        0,
        0,
        0,
    )
    image = Image.open(io.BytesIO(header + data))
    image.load()
    return image.convert("RGBA")


def psnr(a: Image.Image, b: Image.Image, bands: str) -> float:
    total, n = 0.0, 0
    for band in bands:
        pa, pb = a.getchannel(band).tobytes(), b.getchannel(band).tobytes()
        total += sum((x - y) * (x - y) for x, y in zip(pa, pb))
        n += len(pa)
    return math.inf if total == 0 else 10 * math.log10(255 * 255 * n / total)


def run(*args: str) -> subprocess.CompletedProcess[str]:
    return subprocess.run([TEXDB, *args], capture_output=True, text=True)


def exact565(v: int, bits: int) -> int:
    """A channel value that 5 or 6 bits hold exactly."""
    top = v >> (8 - bits)
    return (top << (8 - bits)) | (top >> (2 * bits - 8))


def pictures() -> dict[str, Image.Image]:
    """Sources: smooth and opaque (DXT1), with alpha (DXT5), and flat 4x4 blocks of colours that
    DXT's 565 end points hold exactly, opaque and with alpha."""
    out = {}
    opaque = [(int(127 + 120 * math.sin(x / 17)), y * 2, (x + y) // 3, 255) for y in range(128) for x in range(256)]
    out["sky_opaque"] = Image.frombytes("RGBA", (256, 128), bytes(c for texel in opaque for c in texel))
    alpha = [(240, 240 - y, 250, min(255, x * 2)) for y in range(64) for x in range(128)]
    out["sky_alpha"] = Image.frombytes("RGBA", (128, 64), bytes(c for texel in alpha for c in texel))
    for name, size, with_alpha in (("flat", (64, 32), False), ("flat_alpha", (32, 32), True)):
        image = Image.new("RGBA", size)
        seed = 12345
        for by in range(0, size[1], 4):
            for bx in range(0, size[0], 4):
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                colour = (
                    exact565(seed & 255, 5),
                    exact565((seed >> 8) & 255, 6),
                    exact565((seed >> 16) & 255, 5),
                    (seed >> 23) & 255 if with_alpha else 255,
                )
                image.paste(colour, (bx, by, bx + 4, by + 4))
        out[name] = image
    return out


def make_folder(path: str, images: dict[str, Image.Image]) -> None:
    os.makedirs(path, exist_ok=True)
    for name, image in images.items():
        image.save(os.path.join(path, name + ".png"))


def snapshot(path: str) -> dict[str, bytes]:
    files = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            files[name] = f.read()
    return files


class Build(unittest.TestCase):
    folder = ""
    db: Database
    sources: dict[str, Image.Image]

    @classmethod
    def setUpClass(cls) -> None:
        cls.folder = os.path.join(SCRATCH, "sky")
        cls.sources = pictures()
        make_folder(cls.folder, cls.sources)
        result = run("build", cls.folder)
        assert result.returncode == 0, result.stderr
        cls.db = read_database(cls.folder)

    def test_the_txt_is_written_as_the_game_reads_it(self) -> None:
        self.assertEqual(
            self.db.lines,
            [
                "cat=0 name=celestrova onfoot=5 slow=5 fast=5 defaultformat=2 defaultstream=1",
                '"flat" width=64 height=32 mipmode=1 alphamode=0 streammode=1 format=2',
                '"flat_alpha" width=32 height=32 mipmode=1 alphamode=2 streammode=1 format=2',
                '"sky_alpha" width=128 height=64 mipmode=1 alphamode=2 streammode=1 format=2',
                '"sky_opaque" width=256 height=128 mipmode=1 alphamode=0 streammode=1 format=2',
            ],
        )

    def test_records_full_chains_and_thumbnails(self) -> None:
        for name, image in self.sources.items():
            full, thumb = self.db.full[name], self.db.thumbs[name]
            self.assertEqual((full.width, full.height, full.mips), (*image.size, True), name)
            self.assertEqual(full.encoding, DXT5 if "alpha" in name else DXT1, name)
            # The thumbnail: level 3 of the chain, on its own without mips.
            w, h, data = full.level(3)
            self.assertEqual((thumb.encoding, thumb.width, thumb.height, thumb.mips), (full.encoding, w, h, False))
            self.assertEqual(thumb.payload, data, name)

    def test_level_0_decoded_by_pillow_is_the_source(self) -> None:
        floors = {"sky_opaque": 30.0, "sky_alpha": 30.0}
        for name, source in self.sources.items():
            full = self.db.full[name]
            decoded = dds(full.encoding, *full.level(0))
            bands = "RGBA" if full.encoding == DXT5 else "RGB"
            quality = psnr(decoded, source, bands)
            print(f"{name}: {full.width}x{full.height} DXT{1 if full.encoding == DXT1 else 5}, {quality:.1f} dB")
            if name.startswith("flat"):
                self.assertEqual(quality, math.inf, name + ": flat blocks of 565 colours are exact")
            else:
                self.assertGreater(quality, floors[name], name)

    def test_every_mip_level_is_the_source_made_smaller(self) -> None:
        # The filters differ (Mitchell in linear light here, a box in sRGB there), and the more so
        # on the smallest levels, where the source's waves are a few texels long; a level out of
        # place decodes to noise, far below either floor. (The flat blocks are noise at the scale
        # of a block: their smaller levels depend on the filter alone.)
        for name, source in self.sources.items():
            if name.startswith("flat"):
                continue
            full = self.db.full[name]
            for i, (w, h) in enumerate(levels(full.width, full.height, True)):
                if w < 4 or h < 4:
                    break
                decoded = dds(full.encoding, *full.level(i))
                floor = 22.0 if min(w, h) >= 16 else 12.0
                self.assertGreater(psnr(decoded, source.resize((w, h), Image.BOX), "RGB"), floor, f"{name} level {i}")

    def test_extract_gives_what_pillow_decodes(self) -> None:
        out = os.path.join(SCRATCH, "extracted")
        shutil.rmtree(out, ignore_errors=True)
        result = run("extract", self.folder, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(n + ".png" for n in self.sources))
        for name in self.sources:
            full = self.db.full[name]
            ours = Image.open(os.path.join(out, name + ".png")).convert("RGBA")
            pillow = dds(full.encoding, *full.level(0))
            self.assertEqual(psnr(ours, pillow, "RGBA" if full.encoding == DXT5 else "RGB"), math.inf, name)
        again = run("extract", self.folder, out)
        self.assertEqual(again.returncode, 2)
        self.assertEqual(
            again.stderr, f"celestrova-texdb: {out}/flat.png: there already; extract into another folder\n"
        )

    def test_list_shows_every_entry(self) -> None:
        result = run("list", self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = result.stdout.splitlines()
        self.assertIn("4 entries, 4 textures", rows[0])
        self.assertIn("offsets from the .toc", rows[0])
        self.assertEqual(rows[1].split(), ["name", "size", "encoding", "mips", "bytes", "thumbnail"])
        self.assertEqual(
            rows[2].split(), ["flat", "64x32", "DXT1", "7", str(len(self.db.full["flat"].payload)), "8x4", "DXT1"]
        )
        self.assertEqual(
            rows[5].split(),
            ["sky_opaque", "256x128", "DXT1", "9", str(len(self.db.full["sky_opaque"].payload)), "32x16", "DXT1"],
        )

    def test_check_finds_no_problem(self) -> None:
        result = run("check", self.folder)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, f"celestrova-texdb: no problems in {self.folder}/celestrova.txt: 4 textures\n")


class Check(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = os.path.join(SCRATCH, "check")
        shutil.rmtree(self.folder, ignore_errors=True)
        make_folder(self.folder, {"flat": pictures()["flat"]})
        self.assertEqual(run("build", self.folder).returncode, 0)

    def test_a_png_newer_than_the_database_is_said(self) -> None:
        later = time.time() + 5
        os.utime(os.path.join(self.folder, "flat.png"), (later, later))
        result = run("check", self.folder)
        self.assertEqual(result.returncode, 0)
        self.assertIn(
            f"{self.folder}/flat.png: note: newer than the database {self.folder}/celestrova.txt", result.stdout
        )

    def test_a_damaged_database_is_an_error_naming_its_file(self) -> None:
        with open(os.path.join(self.folder, "celestrova.dxt.dat"), "r+b") as f:
            f.truncate(100)
        result = run("check", self.folder)
        payload = sum(level_size(DXT1, w, h) for w, h in levels(64, 32, True))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            result.stdout.splitlines()[0],
            f'{self.folder}/celestrova.dxt.dat: error: "flat" (line 2): the record at byte 0 is cut short: it stores'
            f" {payload} payload bytes, the file holds 84 after its header",
        )

    def test_a_folder_without_a_database_is_refused(self) -> None:
        os.remove(os.path.join(self.folder, "celestrova.txt"))
        result = run("check", self.folder)
        self.assertEqual(result.returncode, 2)
        self.assertIn("holds no database celestrova", result.stderr)


# Each refusal: the folder's files, extra arguments, the line's text after the file's path.
REFUSALS: list[tuple[str, dict[str, bytes | Image.Image], list[str], str | None, str]] = [
    (
        "a name of 32 characters",
        {"a" * 32: Image.new("RGBA", (4, 4))},
        [],
        "a" * 32 + ".png",
        f'the name "{"a" * 32}" is 32 characters long; the game\'s texture names hold 31',
    ),
    ("a blank", {"sky clear": Image.new("RGBA", (4, 4))}, [], "sky clear.png", "holds a blank"),
    ("an equals sign", {"sky=1": Image.new("RGBA", (4, 4))}, [], "sky=1.png", "holds '='"),
    ("a quote", {'sky"1': Image.new("RGBA", (4, 4))}, [], 'sky"1.png', "holds '\"'"),
    (
        "two names of one hash",
        {"sky_aB": Image.new("RGBA", (4, 4)), "sky_b!": Image.new("RGBA", (4, 4))},
        [],
        "sky_b!.png",
        'the name "sky_b!" has the 32-bit hash of "sky_aB" (sky_aB.png)',
    ),
    (
        "a name twice",
        {"sky": Image.new("RGBA", (4, 4)), "sky.PNG": b""},
        [],
        "sky.png",
        'the texture name "sky" again (sky.PNG)',
    ),
    (
        "a side not a power of two",
        {"sky": Image.new("RGBA", (100, 64))},
        [],
        "sky.png",
        "100x64: a side that is not a power of two (--resize makes it the nearest one)",
    ),
    ("a side above 4096", {"sky": Image.new("RGBA", (8192, 4))}, [], "sky.png", "8192x4: a side above 4096"),
    ("not a PNG", {"sky": b"GIF89a not a png"}, [], "sky.png", "not a readable PNG"),
    ("no PNG", {}, [], "", "holds no PNG file"),
    (
        "an unknown encoding",
        {"sky": Image.new("RGBA", (4, 4))},
        ["--encoding", "dxt3"],
        None,
        "--encoding must be auto, dxt1 or dxt5: dxt3",
    ),
]


class Refusals(unittest.TestCase):
    def test_each_is_one_line_with_exit_status_2_and_nothing_written(self) -> None:
        for what, files, extra, file, text in REFUSALS:
            with self.subTest(what):
                folder = os.path.join(SCRATCH, "refused")
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                for name, content in files.items():
                    path = os.path.join(folder, name if name.endswith(".PNG") else name + ".png")
                    if isinstance(content, bytes):
                        with open(path, "wb") as f:
                            f.write(content)
                    else:
                        content.save(path, "PNG")
                # An old database stays as it is.
                with open(os.path.join(folder, "celestrova.txt"), "w") as f:
                    f.write("the old one\n")
                before = snapshot(folder)
                result = run("build", folder, *extra)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                where = "" if file is None else (folder + (": " if file == "" else "/" + file + ": "))
                self.assertTrue(lines[0].startswith("celestrova-texdb: " + where), lines[0])
                self.assertIn(text, lines[0])
                self.assertEqual(snapshot(folder), before)

    def test_resize_says_so_and_alpha_dropped_says_so(self) -> None:
        folder = os.path.join(SCRATCH, "resized")
        shutil.rmtree(folder, ignore_errors=True)
        make_folder(folder, {"sky": pictures()["sky_alpha"].resize((100, 60))})
        result = run("build", folder, "--resize", "--encoding", "dxt1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"celestrova-texdb: {folder}/sky.png: 100x60 resized to 128x64\n", result.stdout)
        self.assertIn(f"celestrova-texdb: {folder}/sky.png: its alpha is dropped (DXT1 holds none)\n", result.stdout)
        record = read_database(folder).full["sky"]
        self.assertEqual((record.encoding, record.width, record.height), (DXT1, 128, 64))


class Extract(unittest.TestCase):
    def test_a_name_that_is_no_file_name_is_refused(self) -> None:
        folder = os.path.join(SCRATCH, "evil")
        shutil.rmtree(folder, ignore_errors=True)
        make_folder(folder, {"x": pictures()["flat"]})
        self.assertEqual(run("build", folder).returncode, 0)
        # The database made to name its texture "../x", its records carrying that name's hash.
        txt = os.path.join(folder, "celestrova.txt")
        with open(txt) as f:
            text = f.read().replace('"x"', '"../x"')
        with open(txt, "w") as f:
            f.write(text)
        for part in ("celestrova.dxt.dat", "celestrova.dxt.tmb"):
            with open(os.path.join(folder, part), "r+b") as f:
                f.write(struct.pack("<H", name_hash("../x") & 0xFFFF))
        out = os.path.join(SCRATCH, "evil-out")
        result = run("extract", folder, out)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(
            result.stderr, f'celestrova-texdb: {folder}/celestrova.txt: line 2: "../x" is no name of a file in {out}\n'
        )
        self.assertFalse(os.path.exists(out))
        self.assertFalse(os.path.exists(os.path.join(SCRATCH, "x.png")))


class Pack(unittest.TestCase):
    def setUp(self) -> None:
        self.folder = os.path.join(SCRATCH, "pack")
        shutil.rmtree(self.folder, ignore_errors=True)
        make_folder(self.folder, {"sky_day": pictures()["sky_opaque"], "stars": pictures()["flat_alpha"]})
        with open(os.path.join(self.folder, "skyboxes.dat"), "w") as f:
            f.write("# a sky\nskytexs\n0, sky_day\n20, stars\nend\n")
        with open(os.path.join(self.folder, "skybox.dff"), "wb") as f:
            f.write(b"a dome")
        self.assertEqual(run("build", self.folder).returncode, 0)
        self.zip = os.path.join(SCRATCH, "sky-pack.zip")
        if os.path.exists(self.zip):
            os.remove(self.zip)

    def test_the_pack_is_laid_out_as_on_the_phone_and_reads_back(self) -> None:
        result = run("pack", self.folder, "--out", self.zip)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(self.zip) as z:
            names = sorted(z.namelist())
            self.assertEqual(
                names,
                [
                    "README.txt",
                    "texdb/celestrova/celestrova.dxt.dat",
                    "texdb/celestrova/celestrova.dxt.tmb",
                    "texdb/celestrova/celestrova.dxt.toc",
                    "texdb/celestrova/celestrova.txt",
                    "texdb/celestrova/skybox.dff",
                    "texdb/celestrova/skyboxes.dat",
                ],
            )
            unpacked = os.path.join(SCRATCH, "unpacked")
            shutil.rmtree(unpacked, ignore_errors=True)
            z.extractall(unpacked)
            readme = z.read("README.txt").decode()
        sky = os.path.join(unpacked, "texdb/celestrova")
        db = read_database(sky)
        self.assertEqual(db.names, ["sky_day", "stars"])
        self.assertIn("texdb/", readme)
        self.assertIn("sky_day (256x128)", readme)
        self.assertEqual(run("check", sky).returncode, 0)
        self.assertEqual(run("list", sky).returncode, 0)

    def test_a_manifest_naming_a_missing_texture_is_refused(self) -> None:
        with open(os.path.join(self.folder, "skyboxes.dat"), "a") as f:
            f.write("")
        with open(os.path.join(self.folder, "skyboxes.dat"), "w") as f:
            f.write("skytexs\n0, sky_day\n8, sky_rain\nend\n")
        result = run("pack", self.folder, "--out", self.zip)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(
            result.stderr,
            f'celestrova-texdb: {self.folder}/skyboxes.dat:3: names the texture "sky_rain", which the database does'
            " not hold\n",
        )
        self.assertFalse(os.path.exists(self.zip))

    def test_a_database_older_than_its_pngs_is_refused(self) -> None:
        later = time.time() + 5
        os.utime(os.path.join(self.folder, "stars.png"), (later, later))
        result = run("pack", self.folder, "--out", self.zip)
        self.assertEqual(result.returncode, 2)
        self.assertIn("stars.png: newer than the database; build it again first", result.stderr)
        self.assertFalse(os.path.exists(self.zip))


def main() -> int:
    global TEXDB, SCRATCH
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--texdb", required=True)
    ap.add_argument("--scratch", required=True)
    args, rest = ap.parse_known_args()
    TEXDB, SCRATCH = args.texdb, args.scratch
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
