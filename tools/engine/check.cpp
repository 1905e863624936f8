// The checker. The dome: see check_dome.h. Manifest: for every line the module is made to read the manifest up to that line,
// followed by a probe entry, which shows whether the module is inside its "skytexs" section after
// the line; and each line of the section is read alone in a fresh section, over slots holding
// marker values, which shows which names it looks up and which slots it writes. Settings: a
// first, separate load of the module with no settings file shows the keys it reads and the form
// of each default (a number with a point is a float); the real load shows the values it reads.
#include "check.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check_dome.h"
#include "database_check.h"
#include "database_write.h"
#include "daymodel.h"
#include "file_read.h"
#include "file_write.h"
#include "ini_text.h"
#include "module_globals.h"
#include "module_loader.h"
#include "paths.h"
#include "scratch_dir.h"
#include "setting_notes.h"
#include "sky_database.h"
#include "sky_folder.h"
#include "standin/gtasa.h"
#include "standin/qrv.h"

namespace sim {

namespace {

const char* const kProbe = "celestrova-check-probe";
const char* const kManifest = "skyboxes.dat";
const char* const kSettingsFile = "Celestrova.SA";
const char* const kDome = "skybox.dff";

// Findings, kept per file in line order, the findings about a whole file after its lines.
struct Report {
    std::vector<CheckFinding> findings;
    int errors = 0, notes = 0;

    void Add(const std::string& file, int line, bool error, const std::string& text, std::vector<int> slots = {}) {
        findings.push_back({file, line, error, text, std::move(slots)});
        (error ? errors : notes)++;
    }
    // In file order (the order each file first has a finding), by line, whole-file findings last.
    void Sort() {
        std::vector<std::string> files;
        for (const CheckFinding& f : findings) {
            if (std::find(files.begin(), files.end(), f.file) == files.end()) files.push_back(f.file);
        }
        std::stable_sort(findings.begin(), findings.end(), [&](const CheckFinding& a, const CheckFinding& b) {
            long fa = std::find(files.begin(), files.end(), a.file) - files.begin();
            long fb = std::find(files.begin(), files.end(), b.file) - files.begin();
            if (fa != fb) return fa < fb;
            int la = a.line ? a.line : 1 << 30, lb = b.line ? b.line : 1 << 30;
            return la < lb;
        });
    }
};

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 32)
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        else
            out += (char)c;
    }
    return out + "\"";
}

// ---- The module's manifest reading, watched ----

struct Lookup {
    std::string name;
    const void* result;
};

struct Probe {
    SlotRecord** slots;
    void (*load)();
    std::string path;  // the manifest the module reads

    // Has the module read `text`: its lookups, and the slots it wrote (index, new texture) when
    // every slot started out holding its marker.
    bool Run(const std::string& text, std::vector<Lookup>* lookups, std::vector<std::pair<int, const void*>>* writes) {
        std::string error;
        if (!common::WriteFileAtomic(path, text.data(), text.size(), &error)) return false;
        const void* markers[kWeatherCount];
        for (int i = 0; i < kWeatherCount; i++) {
            markers[i] = reinterpret_cast<const void*>((uintptr_t)(0x40000000u + 16u * i));
            slots[i]->texture = markers[i];
        }
        gtasa_events_clear();
        load();
        if (lookups) {
            lookups->clear();
            for (int e = gtasa_event_find(0, GE_TEXDB, "gettexture"); e >= 0;
                 e = gtasa_event_find(e + 1, GE_TEXDB, "gettexture")) {
                const GtasaEvent* ev = gtasa_event_get(e);
                lookups->push_back({ev->text, reinterpret_cast<const void*>(ev->a)});
            }
        }
        if (writes) {
            writes->clear();
            for (int i = 0; i < kWeatherCount; i++) {
                if (slots[i]->texture != markers[i]) writes->push_back({i, slots[i]->texture});
            }
        }
        return true;
    }

    // Whether the module is inside its section after reading `text`.
    bool InSection(const std::string& text) {
        std::string t = text;
        if (!t.empty() && t.back() != '\n') t += '\n';
        t += std::string("0 ") + kProbe + "\n";
        std::vector<Lookup> lookups;
        Run(t, &lookups, nullptr);
        return !lookups.empty() && lookups.back().name == kProbe;
    }
};

bool IsComment(const std::string& line) {
    return line.empty() ? false : (line[0] == '#' || line[0] == '/' || line[0] == ';' || line[0] == '\0');
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

// Why a line inside the section gave the module nothing to look up. The verdict is the module's;
// this only names the cause, by the manifest's own rules.
std::string WhyIgnored(const std::string& raw, bool* harmless) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    *harmless = false;
    if (IsComment(line)) {
        *harmless = true;
        return "a comment: skipped";
    }
    if (IsBlank(line)) {
        *harmless = true;
        return "an empty line: skipped";
    }
    int index = 0;
    char name[512];
    bool parses =
        sscanf(line.c_str(), "%d, %511s", &index, name) == 2 || sscanf(line.c_str(), "%d %511s", &index, name) == 2;
    if (!parses) {
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && first > 0 && IsComment(line.substr(first)))
            return "does not parse: a comment character after blanks makes no comment";
        return "does not parse as \"INDEX, NAME\" or \"INDEX NAME\"";
    }
    if (index < 0 || index > 20) return "index " + std::to_string(index) + " is out of range (0 to 20)";
    if (strlen(name) > 31) return "the name " + Quote(name) + " is longer than 31 characters";
    return "ignored by the module";
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

void CheckManifest(const std::string& shown, const std::string& text, Probe& probe,
                   const std::vector<const void*>& finalTextures, Report& r) {
    std::vector<std::string> lines = SplitLines(text);
    std::string prefix;
    bool active = false, ended = false, sawSection = false;
    std::map<int, int> lastLine;  // slot -> the line that last wrote it
    for (size_t i = 0; i < lines.size(); i++) {
        const int number = (int)i + 1;
        const std::string& line = lines[i];
        prefix += line;
        bool activeAfter = ended ? false : probe.InSection(prefix);
        size_t length = line.size();
        if (length > 255) {
            r.Add(shown, number, true,
                  "longer than 255 bytes: the module reads it as " + std::to_string((length + 254) / 255) + " lines");
        }
        if (!active) {
            if (activeAfter) {
                sawSection = true;
            } else if (!IsComment(line) && !IsBlank(line)) {
                r.Add(shown, number, true,
                      ended ? "after \"end\": not read" : "before \"skytexs\": not read as an entry");
            }
            active = activeAfter;
            continue;
        }
        // Inside the section: the line read alone in a fresh section shows what it does.
        std::string alone = std::string("skytexs\n") + line;
        std::vector<Lookup> lookups;
        std::vector<std::pair<int, const void*>> writes;
        probe.Run(alone, &lookups, &writes);
        if (!activeAfter && lookups.empty()) {
            ended = true;  // the "end" line
            active = false;
            continue;
        }
        if (lookups.empty()) {
            bool harmless = false;
            std::string why = WhyIgnored(line, &harmless);
            if (harmless)
                r.Add(shown, number, false, why);
            else
                r.Add(shown, number, true, "ignored: " + why);
        }
        for (const Lookup& l : lookups) {
            if (!l.result) {
                std::string slotText;
                std::vector<int> slots;
                for (const auto& w : writes) {
                    slotText += " " + std::to_string(w.first);
                    slots.push_back(w.first);
                }
                r.Add(shown, number, true,
                      "texture " + Quote(l.name) + " is not in the database" +
                          (slotText.empty() ? "" : " (slot" + slotText + " gets no texture)"),
                      slots);
            }
        }
        for (const auto& w : writes) {
            auto it = lastLine.find(w.first);
            if (it != lastLine.end()) {
                r.Add(shown, it->second, false,
                      "slot " + std::to_string(w.first) + " is given again by line " + std::to_string(number) +
                          ", which decides");
            }
            lastLine[w.first] = number;
        }
        active = activeAfter;
        if (!activeAfter) ended = true;
    }
    if (!sawSection) r.Add(shown, 0, true, "no \"skytexs\" line: the module fills no slot");
    for (int i = 0; i < kWeatherCount; i++) {
        if (!finalTextures[i]) {
            r.Add(shown, 0, true,
                  "slot " + std::to_string(i) + " (" + WeatherName(i) + (i == 20 ? ", also the stars" : "") +
                      ") has no texture",
                  {i});
        }
    }
}

// ---- Settings ----

// The module's settings keys and their default texts, from a load with no settings file, in a
// child process so that this process can load the module with the real settings.
bool ModuleDefaults(const std::string& scratch, std::map<std::pair<std::string, std::string>, std::string>* out,
                    std::vector<std::pair<std::string, std::string>>* order, std::string* error) {
    std::string files = common::JoinPath(scratch, "defaults-files"),
                settings = common::JoinPath(scratch, "defaults-settings");
    if (mkdir(files.c_str(), 0777) != 0 || mkdir(settings.c_str(), 0777) != 0) {
        *error = "cannot lay out " + files;
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "cannot start the defaults reader";
        return false;
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        *error = "cannot start the defaults reader";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        std::string why;
        if (!LoadModule(files, settings, &why)) _exit(3);
        std::string text;
        for (int i = qrv_call_find(0, "WriteValue"); i >= 0; i = qrv_call_find(i + 1, "WriteValue")) {
            const QrvCall* c = qrv_call_get(i);
            text += std::string(c->str[0]) + '\t' + c->str[1] + '\t' + c->str[2] + '\n';
        }
        _exit(common::WriteAll(fds[1], text.data(), text.size()) ? 0 : 4);
    }
    close(fds[1]);
    std::string text;
    common::ReadToEnd(fds[0], &text);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "the module could not be loaded to learn its settings";
        return false;
    }
    for (const std::string& line : SplitLines(text)) {
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        std::string value = line.substr(t2 + 1);
        if (!value.empty() && value.back() == '\n') value.pop_back();
        auto key = std::make_pair(line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1));
        if (!out->count(key)) order->push_back(key);
        (*out)[key] = value;
    }
    return true;
}

void CheckSettings(const std::string& shown, const std::string& text, bool exists,
                   const std::map<std::pair<std::string, std::string>, std::string>& defaults, Report& r) {
    if (!exists) {
        r.Add(shown, 0, false, "no settings file: the module writes every key with its default on its first start");
        return;
    }
    // The lines as the stand-in loader's store reads them.
    const std::vector<common::IniLine> lines = common::ReadIniLines(text);
    auto lineOf = [&](const std::string& section, const std::string& key) {
        for (const common::IniLine& k : lines) {
            if (k.kind == common::IniLine::kKey && k.section == section && k.key == key) return k.number;
        }
        return 0;
    };
    std::set<std::pair<std::string, std::string>> read;
    for (int i = qrv_call_find(0, "ReadValue"); i >= 0; i = qrv_call_find(i + 1, "ReadValue")) {
        const QrvCall* c = qrv_call_get(i);
        auto key = std::make_pair(std::string(c->str[0]), std::string(c->str[1]));
        if (!read.insert(key).second) continue;
        std::string value = c->str[2];
        int line = lineOf(key.first, key.second);
        auto d = defaults.find(key);
        std::string def = d == defaults.end() ? "" : d->second;
        std::string name = "[" + key.first + "] " + key.second;
        if (value.empty()) {
            r.Add(shown, line, false,
                  name + (line ? " is empty" : " is missing") + ": the module writes its default " + def);
            continue;
        }
        // A text the module reads as another value is an error; a value outside the sense, a note.
        const SettingNote* note = FindSettingNote(key.first, key.second);
        if (!note) continue;
        SettingReading reading = ReadSettingText(*note, value);
        if (!reading.problem.empty())
            r.Add(shown, line, !reading.asWritten, name + " = " + Quote(value) + " " + reading.problem);
    }
    for (const common::IniLine& k : lines) {
        if (k.kind == common::IniLine::kKey && !read.count({k.section, k.key}))
            r.Add(shown, k.number, false, "[" + k.section + "] " + k.key + " is not a setting the module reads");
    }
}

// Without a database the module reads no manifest at all; the check's module gets an empty one in
// the scratch files folder `files`, so that it reads the manifest and finds none of its names.
void UseEmptyDatabase(const std::string& files) {
    const std::string sky = SkyFolder(files);
    for (texdb::Part part : {texdb::Part::kTxt, texdb::Part::kTmb, texdb::Part::kDat, texdb::Part::kToc})
        unlink(texdb::PartPath(sky, "celestrova", part).c_str());
    texdb::Database empty;
    empty.name = "celestrova";
    empty.txt.categories.push_back(texdb::Category());
    std::string why;
    texdb::WriteDatabase(sky, empty, &why, texdb::Sync::kScratch);
}

// The sky folder's texture database: the reader's findings when it holds one; when it holds PNGs
// only, the database built from them into the scratch files folder `files`, or the PNG the
// builder refuses. Where the module would find no database, it is given an empty one.
void CheckDatabase(const std::string& userFiles, const std::string& files, Report& r) {
    const std::string sky = SkyFolder(userFiles);
    if (NeedsDatabase(userFiles)) {
        std::string why;
        if (BuildSkyDatabase(userFiles, files, &why)) {
            r.Add(sky, 0, false, CheckedWithBuiltNote(userFiles));
            return;
        }
        // "celestrova-texdb: FILE: what"
        const std::string prefix = "celestrova-texdb: ";
        if (why.compare(0, prefix.size(), prefix) == 0) why = why.substr(prefix.size());
        const size_t colon = why.find(": ");
        r.Add(colon == std::string::npos ? sky : why.substr(0, colon), 0, true,
              colon == std::string::npos ? why : why.substr(colon + 2) + " (no texture database can be built)");
        UseEmptyDatabase(files);
        return;
    }
    if (!texdb::HasDatabase(sky, "celestrova")) {
        r.Add(sky, 0, true,
              "no texture database (celestrova.txt) and no PNG to build one from: the game finds no texture, and "
              "the module reads no manifest");
        UseEmptyDatabase(files);
        return;
    }
    texdb::Database db;
    const std::vector<texdb::Finding> findings = texdb::CheckFolder(sky, "celestrova", &db);
    for (const texdb::Finding& f : findings) r.Add(f.file, f.line, f.error, f.text);
    // A database the reader refuses loads in no game.
    if (db.name.empty()) UseEmptyDatabase(files);
}

}  // namespace

bool CheckFiles(const ModuleFiles& o, CheckResult* out, std::string* error) {
    const std::string sky = SkyFolder(o.files);
    const std::string manifestPath = common::JoinPath(sky, kManifest);
    const std::string settingsPath = common::JoinPath(o.settings, kSettingsFile);
    const std::string dome = o.dome.empty() ? common::JoinPath(sky, kDome) : o.dome;
    std::string manifest, settingsText;
    if (!common::ReadWholeFile(manifestPath, &manifest)) {
        *error = "cannot read the manifest " + manifestPath;
        return false;
    }
    bool haveSettings = common::IsReadableFile(settingsPath);
    if (haveSettings && !common::ReadWholeFile(settingsPath, &settingsText)) {
        *error = "cannot read " + settingsPath;
        return false;
    }

    ScratchDir scratch;
    if (!scratch.Create(error)) return false;
    std::map<std::pair<std::string, std::string>, std::string> defaults;
    std::vector<std::pair<std::string, std::string>> order;
    if (!ModuleDefaults(scratch.path(), &defaults, &order, error)) return false;

    // The module reads copies: the settings store writes back keys it misses, and the probes
    // rewrite the manifest.
    std::string files = common::JoinPath(scratch.path(), "files"),
                settings = common::JoinPath(scratch.path(), "settings");
    if (mkdir(files.c_str(), 0777) != 0 || mkdir(settings.c_str(), 0777) != 0 ||
        !MirrorSkyFolder(o.files, files, {kManifest, kDome}, error) ||
        (access(dome.c_str(), F_OK) == 0 && !LinkDome(files, dome)) ||
        !common::WriteFileAtomic(common::JoinPath(SkyFolder(files), kManifest), manifest.data(), manifest.size(),
                                 error) ||
        (haveSettings && !common::WriteFileAtomic(common::JoinPath(settings, kSettingsFile), settingsText.data(),
                                                  settingsText.size(), error))) {
        if (error->empty()) *error = "cannot lay out the scratch folders";
        return false;
    }
    Report r;
    CheckDatabase(o.files, files, r);
    if (!LoadModule(files, settings, error)) return false;
    SlotRecord** slots = ModuleSlots();
    void (*load)() = reinterpret_cast<void (*)()>(ModuleGlobal("_Z18LoadSkyboxTexturesv"));
    if (!slots || !slots[0] || !load) {
        *error = "the module has no sky slots to check";
        return false;
    }
    // What the game start made of the dome, before anything else drives the game.
    std::vector<DomeFinding> domeFindings = JudgeDome(dome);
    // What the game start made of the whole manifest.
    std::vector<const void*> finalTextures(kWeatherCount);
    for (int i = 0; i < kWeatherCount; i++) finalTextures[i] = slots[i]->texture;

    CheckSettings(settingsPath, settingsText, haveSettings, defaults, r);
    Probe probe{slots, load, common::JoinPath(SkyFolder(files), kManifest)};
    CheckManifest(manifestPath, manifest, probe, finalTextures, r);
    for (const DomeFinding& f : domeFindings) r.Add(dome, 0, f.error, f.text);

    r.Sort();
    out->findings = std::move(r.findings);
    out->errors = r.errors;
    out->manifest = manifestPath;
    out->settings = settingsPath;
    out->dome = dome;
    return true;
}

}  // namespace sim
