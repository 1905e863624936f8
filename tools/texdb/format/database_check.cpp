/*
 * Looks for what a database that reads may still do unexpectedly in the game, and gathers it as
 * findings. CheckFolder reads the database and turns a refusal into a single finding; otherwise it
 * joins the findings about the entries with a note for each PNG newer than the txt. The checks
 * change neither the files nor the database, and one finding does not stop the rest, so an entry
 * can have several.
 */
#include "database_check.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "encoding.h"
#include "paths.h"
#include "pixels.h"

namespace texdb {

namespace {

// v - 1 flips the lowest set bit and those below it: 64 & 63 is 0, but 96 & 95 is 64. Zero has no
// bit set and is ruled out first.
bool IsPowerOfTwo(unsigned v) { return v && !(v & (v - 1)); }

// False when the path cannot be examined, which the callers take as nothing to compare.
bool ModifiedAt(const std::string& path, struct timespec* at) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *at = st.st_mtim;
    return true;
}

std::string Size(unsigned w, unsigned h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

// A folder that cannot be opened gives an empty list, the same as one without PNGs.
std::vector<std::string> PngFiles(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent* e = readdir(dir)) {
        const size_t n = strlen(e->d_name);
        if (n >= 4 && strcasecmp(e->d_name + n - 4, ".png") == 0) files.push_back(common::JoinPath(folder, e->d_name));
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes the result repeatable, with "B.png" before
    // "a.png".
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> NewerThanDatabase(const std::string& folder, const std::string& name) {
    // The txt stands for the whole set, since WriteDatabaseFiles writes and commits it last.
    return PngsNewerThan(folder, PartPath(folder, name, Part::kTxt));
}

std::vector<std::string> PngsNewerThan(const std::string& pngFolder, const std::string& file) {
    std::vector<std::string> newer;
    struct timespec built;
    if (!ModifiedAt(file, &built)) return newer;
    for (const std::string& f : PngFiles(pngFolder)) {
        struct timespec at;
        // A PNG removed since the folder was listed is passed over.
        if (!ModifiedAt(f, &at)) continue;
        // Nanoseconds decide within one second: 100.7 is newer than 100.5, while an equal time is
        // not newer.
        if (at.tv_sec > built.tv_sec || (at.tv_sec == built.tv_sec && at.tv_nsec > built.tv_nsec)) newer.push_back(f);
    }
    return newer;
}

std::vector<Finding> CheckDatabase(const Database& db, const std::string& folder) {
    std::vector<Finding> out;
    const std::string txt = PartPath(folder, db.name, Part::kTxt);
    int line = 0;
    // Reads `line` by reference, so a finding about the txt gets the line of the entry the loop is
    // at; one about another file gets 0.
    auto add = [&](const std::string& file, bool error, const std::string& text) {
        out.push_back({file, file == txt ? line : 0, error, text});
    };
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        const TxtEntry& e = db.txt.entries[i];
        const std::string at = "\"" + e.name + "\"";
        line = e.line;
        // An alias has no line of its own in the txt; a name that is too long is reported at the
        // entry that holds it.
        if (e.alias) continue;
        if (e.name.size() > kMaxNameLength)
            add(txt, true,
                at + " is " + std::to_string(e.name.size()) +
                    " characters long: the game adds an entry of its first 31 characters, and how it then reads the "
                    ".toc is not confirmed; keep names to 31 characters");
        if (!OwnsRecord(e)) continue;
        // The index cannot be -1 after the test above, but `full` must hold a record for each
        // owner, as it does after ParseDatabase succeeds.
        const Record& full = db.full[(size_t)db.RecordOf(i)];
        const std::string encoding = EncodingName(full.encoding);
        if (!CanDecode(full.encoding))
            add(txt, true, at + " is " + encoding + ", an encoding for other graphics chips than a DXT database's");
        // Judged by the encoding and not by the pixels: an opaque picture stored as DXT5 still
        // counts as having alpha.
        const bool alpha = full.encoding != kDxt1 && full.encoding != kRgb565 && full.encoding != kL8;
        if (alpha && e.alphaMode == 0)
            add(txt, true,
                at + " is " + encoding + " with alpha, but alphamode=0: the game makes its raster without alpha");
        if (e.mipMode != full.mips)
            add(txt, true,
                at +
                    std::string(e.mipMode ? " has mipmode=1 but its record no mip chain"
                                          : " has mipmode=0 but its record a mip chain") +
                    ": what the game then shows is not confirmed");
        if (!IsPowerOfTwo(full.width) || !IsPowerOfTwo(full.height))
            add(txt, true,
                at + " is " + Size(full.width, full.height) +
                    ": a side that is not a power of two takes another path in the game, not confirmed");
        if (full.width > 4096 || full.height > 4096)
            add(txt, false, at + " is " + Size(full.width, full.height) + ": many phones take no side above 4096");
        if (e.streamMode != 1)
            add(txt, false,
                at + " has streammode=" + std::to_string(e.streamMode) +
                    ": the game shows its thumbnail until the full texture has streamed in");
        if (e.format == 7)
            add(txt, false, at + " has format=7: the game keeps a copy of it in memory and draws it as RGBA8888");
    }
    // Added once, after the entries, because it concerns the database as a whole.
    if (!db.tocUsed) add(PartPath(folder, db.name, Part::kToc), false, db.tocNote);
    return out;
}

std::vector<Finding> CheckFolder(const std::string& folder, const std::string& name, Database* into) {
    Database db;
    std::string why;
    if (!ReadDatabase(folder, name, &db, &why)) {
        // "FILE: line N: what" or "FILE: what"
        Finding f;
        f.error = true;
        // The reason is one line that starts with the path, so the first colon and blank part the
        // file from the text.
        const size_t colon = why.find(": ");
        f.file = why.substr(0, colon);
        f.text = colon == std::string::npos ? why : why.substr(colon + 2);
        int n = 0, used = 0;
        if (sscanf(f.text.c_str(), "line %d: %n", &n, &used) == 1 && used > 0) {
            f.line = n;
            f.text = f.text.substr((size_t)used);
        }
        // Returns before `into` is touched, so the caller's database keeps what it held.
        return {f};
    }
    std::vector<Finding> out = CheckDatabase(db, folder);
    for (const std::string& png : NewerThanDatabase(folder, name))
        out.push_back({png, 0, false,
                       "newer than the database " + PartPath(folder, name, Part::kTxt) +
                           ": the game shows the texture as it was built; build the database again"});
    // Moved out last, since the checks above still read `db`; the findings hold strings of their
    // own and stay valid.
    if (into) *into = std::move(db);
    return out;
}

}  // namespace texdb
