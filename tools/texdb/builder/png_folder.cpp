/*
 * Turns a folder of PNG files into a texture database, whole or for chosen textures only. For a
 * whole build, ReadSources checks the names and decodes the pictures, BuildDatabase encodes them
 * into records and text entries, and WriteInto puts the result on disk. RebuildTextures instead
 * reads the database that is there, lets UpdateTextures replace the chosen records, and writes it
 * back. Decoding and encoding run in parallel through ForEach, where a callback writes only to the
 * elements its index selects; notes and errors are gathered afterwards on the calling thread, in a
 * fixed order.
 */
#include "png_folder.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "database_check.h"
#include "database_write.h"
#include "encode.h"
#include "encoding.h"
#include "name_hash.h"
#include "paths.h"
#include "png_file.h"

namespace texdb {

namespace {

// v & (v - 1) clears the lowest set bit, which leaves 0 only when there was just one; 0 itself has
// to be ruled out apart.
bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// The power of two nearest to v (the larger of two as near).
int NearestPowerOfTwo(int v) {
    int p = 1;
    while (p * 2 <= v) p *= 2;
    // Here p is the largest power of two not above v. For 40 the distances are 8 and 24, which
    // gives 32; for 48 both are 16, which gives 64.
    return v - p < p * 2 - v ? p : p * 2;
}

// One thread per core this process may run on (a front-end pinned to two cores encodes on two).
int Jobs(const BuildOptions& o) {
    // A count that was asked for is used as it is; the limit of 16 holds only for a count found
    // here.
    if (o.jobs > 0) return o.jobs;
    cpu_set_t mine;
    // When the affinity call fails, the count falls back to the hardware's, which may be 0 when
    // unknown; the result is then one thread.
    int n = sched_getaffinity(0, sizeof mine, &mine) == 0 ? CPU_COUNT(&mine) : 0;
    if (n <= 0) n = (int)std::thread::hardware_concurrency();
    return n > 0 ? std::min(n, 16) : 1;
}

// Runs fn(i) for i in [0, n) on up to `jobs` threads.
template <typename Fn>
void ForEach(size_t n, int jobs, Fn fn) {
    // Indexes are handed out one at a time, so a slow item does not hold up the rest. The order in
    // which items finish is not fixed, so fn must not depend on it.
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i; (i = next++) < n;) fn(i);
    };
    std::vector<std::thread> threads;
    // The calling thread works as well, hence the start at 1, and no more threads are made than
    // there are items. All are joined before the return, so the caller can read the results
    // without locks.
    for (int t = 1; t < jobs && (size_t)t < n; t++) threads.emplace_back(run);
    run();
    for (std::thread& t : threads) t.join();
}

// Why `name` cannot be a texture's name; empty when it can.
std::string NameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxNameLength)
        return "the name \"" + name + "\" is " + std::to_string(name.size()) +
               " characters long; the game's texture names hold 31";
    // The unsigned type matters: where char is signed, bytes from 128 up would be negative and be
    // refused as control characters.
    for (unsigned char c : name) {
        if (c == ' ' || c == '\t') return "the name \"" + name + "\" holds a blank (the game's txt splits words there)";
        if (c < 32 || c == 127) return "the name holds a control character";
        if (c == '=') return "the name \"" + name + "\" holds '=' (the game's txt reads it as a key)";
        if (c == '"') return "the name \"" + name + "\" holds '\"' (the game's txt reads it as a quote)";
    }
    return "";
}

// The source's picture from its file; false with the problem.
bool ReadPicture(Source* s, std::string* problem) {
    // A folder whose name ends like a picture's is caught here. The problem text leaves out the
    // path, which the callers put before it.
    struct stat st;
    if (stat(s->file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = "not a file";
        return false;
    }
    if (!common::ReadPng(s->file, &s->rgba, &s->width, &s->height)) {
        *problem = "not a readable PNG";
        return false;
    }
    return true;
}

// With neither format forced, a single texel that is not opaque is enough for DXT5. The pixels
// must already be in s.rgba, after any resize.
uint16_t EncodingFor(const Source& s, Choice choice) {
    if (choice == Choice::kDxt1) return kDxt1;
    if (choice == Choice::kDxt5) return kDxt5;
    return HasAlpha(s.rgba.data(), s.width, s.height) ? kDxt5 : kDxt1;
}

}  // namespace

// Works in three passes: names, then pictures in parallel, then messages in file order. On failure
// *out may be partly filled, so it is of use only when this returns true.
bool ReadSources(const std::string& folder, const BuildOptions& options, std::vector<Source>* out,
                 std::vector<std::string>* notes, std::string* why) {
    if (!common::IsDirectory(folder)) {
        *why = folder + ": not a folder";
        return false;
    }
    const std::vector<std::string> files = PngFiles(folder);
    if (files.empty()) {
        *why = folder + ": holds no PNG file";
        return false;
    }
    // Sized before the threads start, so each one can write to its own element without a lock.
    out->assign(files.size(), Source());
    std::vector<std::string> problems(files.size()), resized(files.size());
    // Names first: a bad one is refused before any picture is decoded.
    std::map<uint32_t, size_t> byHash;
    for (size_t i = 0; i < files.size(); i++) {
        Source& s = (*out)[i];
        s.file = files[i];
        const std::string base = common::BaseName(files[i]);
        // Takes off the four characters of the extension.
        s.name = base.substr(0, base.size() - 4);
        std::string problem = NameProblem(s.name);
        if (!problem.empty()) {
            *why = s.file + ": " + problem;
            return false;
        }
        // emplace leaves an entry that is already there alone, so on a clash `it` leads to the
        // first file with that hash, which the message then names.
        auto [it, fresh] = byHash.emplace(NameHash(s.name), i);
        if (!fresh) {
            const Source& first = (*out)[it->second];
            *why = s.file + ": " +
                   (first.name == s.name
                        ? "the texture name \"" + s.name + "\" again (" + common::BaseName(first.file) + ")"
                        : "the name \"" + s.name + "\" has the 32-bit hash of \"" + first.name + "\" (" +
                              common::BaseName(first.file) + "): the game cannot tell them apart");
            return false;
        }
    }
    // The threads leave their messages in problems[i] and resized[i], since *why and *notes are
    // shared.
    ForEach(files.size(), Jobs(options), [&](size_t i) {
        Source& s = (*out)[i];
        if (!ReadPicture(&s, &problems[i])) return;
        const int w = s.width, h = s.height;
        // This looks at the size in the file, before any resize, so the resize option does not let
        // a picture above the limit through.
        if (w > kMaxSide || h > kMaxSide) {
            problems[i] = std::to_string(w) + "x" + std::to_string(h) + ": a side above " + std::to_string(kMaxSide);
            return;
        }
        if (IsPowerOfTwo(w) && IsPowerOfTwo(h)) return;
        if (!options.resize) {
            problems[i] = std::to_string(w) + "x" + std::to_string(h) +
                          ": a side that is not a power of two (--resize makes it the nearest one)";
            return;
        }
        const int tw = NearestPowerOfTwo(w), th = NearestPowerOfTwo(h);
        // The new picture is complete before it replaces the old pixels that it is made from.
        // Width and height have to change with it, since every later reader works out the buffer's
        // size from them.
        s.rgba = ResizePicture(s.rgba.data(), w, h, tw, th);
        s.width = tw;
        s.height = th;
        resized[i] = s.file + ": " + std::to_string(w) + "x" + std::to_string(h) + " resized to " + std::to_string(tw) +
                     "x" + std::to_string(th);
    });
    // Going through the files in order makes the reported problem the first by file, not the first
    // that some thread came upon.
    for (size_t i = 0; i < files.size(); i++) {
        if (!problems[i].empty()) {
            *why = files[i] + ": " + problems[i];
            return false;
        }
    }
    for (size_t i = 0; i < files.size(); i++) {
        const Source& s = (*out)[i];
        if (!resized[i].empty()) notes->push_back(resized[i]);
        if (options.encoding == Choice::kDxt1 && HasAlpha(s.rgba.data(), s.width, s.height))
            notes->push_back(s.file + ": its alpha is dropped (DXT1 holds none)");
    }
    return true;
}

// Source i becomes full record i, thumbnail i and text entry i; that shared position ties the four
// together.
void BuildDatabase(const std::vector<Source>& sources, const std::string& name, const BuildOptions& options,
                   Database* out) {
    *out = Database();
    out->name = name;
    Category category;
    category.name = name;
    category.defaultFormat = 2;
    category.defaultStream = 1;
    out->txt.categories.push_back(category);
    out->full.resize(sources.size());
    out->thumbs.resize(sources.size());
    const int jobs = Jobs(options);
    // Many textures: one thread each; fewer textures than threads: the rest share each one.
    const int inner = std::max(1, jobs / (int)std::max<size_t>(1, sources.size()));
    // With 8 jobs and 3 sources, `inner` is 2, so 3 textures are encoded at once on 2 threads
    // each; with 20 sources the division gives 0 and is raised to 1. The encodings are kept
    // because the entries below need them.
    std::vector<uint16_t> encodings(sources.size());
    ForEach(sources.size(), jobs, [&](size_t i) {
        const Source& s = sources[i];
        encodings[i] = EncodingFor(s, options.encoding);
        EncodedTexture t;
        // The records carry only the low 16 bits of the name's hash, while the text entry gets the
        // whole value.
        EncodeTexture(s.rgba.data(), s.width, s.height, encodings[i], NameHash(s.name) & 0xFFFF, inner, &t);
        out->full[i] = std::move(t.full);
        out->thumbs[i] = std::move(t.thumb);
    });
    for (size_t i = 0; i < sources.size(); i++) {
        TxtEntry e;
        e.name = sources[i].name;
        e.hash = NameHash(e.name);
        e.line = (int)i + 2;
        e.width = (uint16_t)sources[i].width;
        e.height = (uint16_t)sources[i].height;
        e.mipMode = true;
        // Follows the encoding really used and not the option, so with an automatic choice it can
        // differ from one texture to the next.
        e.alphaMode = encodings[i] == kDxt5 ? 2 : 0;
        e.streamMode = 1;  // loaded whole at first use: a sky never shows as its thumbnail
        e.format = 2;
        out->txt.entries.push_back(e);
    }
}

// The folders must exist before the database is written. `failed` receives the one that could not
// be made, for the message.
bool WriteInto(const std::string& outFolder, const Database& db, const BuildOptions& options, std::string* why) {
    std::string failed;
    if (!common::MakeFolders(outFolder, &failed)) {
        *why = failed + ": cannot be made: " + strerror(errno);
        return false;
    }
    return WriteDatabase(outFolder, db, why, options.scratch ? Sync::kScratch : Sync::kDurable);
}

// Everything that can fail comes before the first change to *db: the list of files, the names, the
// decoding and the sizes. When this returns false, the database in memory is as it was.
bool UpdateTextures(const std::string& folder, const std::vector<std::string>& names, const BuildOptions& options,
                    Database* db, std::vector<std::string>* notes, std::string* why) {
    const std::vector<std::string> files = PngFiles(folder);
    std::vector<std::string> owned, stems;
    for (const TxtEntry& e : db->txt.entries)
        if (OwnsRecord(e)) owned.push_back(e.name);
    for (const std::string& f : files) stems.push_back(common::BaseName(f).substr(0, common::BaseName(f).size() - 4));
    // Names, count and order must all agree, because a position in `owned` is used below as the
    // index into both `files` and db->full. With one PNG added or removed, those indexes would
    // point at other textures.
    if (stems != owned) {
        *why = folder + ": its PNGs are not the textures of the database (build it whole again)";
        return false;
    }
    std::vector<Source> sources(names.size());
    std::vector<size_t> at(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        auto it = std::find(owned.begin(), owned.end(), names[i]);
        if (it == owned.end()) {
            *why = folder + ": holds no texture \"" + names[i] + "\"";
            return false;
        }
        // Positions in `names` and in the database differ: at[i] leads from a chosen texture to
        // its file and its records.
        at[i] = (size_t)(it - owned.begin());
        sources[i].name = names[i];
        sources[i].file = files[at[i]];
    }
    const int jobs = Jobs(options);
    std::vector<std::string> problems(names.size());
    ForEach(sources.size(), jobs, [&](size_t i) {
        Source& s = sources[i];
        if (!ReadPicture(&s, &problems[i])) return;
        // Nothing is resized on this path, so the picture must already have the record's size.
        // That is also why the width and height in the text entries can stay as they are.
        const Record& old = db->full[at[i]];
        if (s.width != old.width || s.height != old.height)
            problems[i] = std::to_string(s.width) + "x" + std::to_string(s.height) + ", the database's is " +
                          std::to_string(old.width) + "x" + std::to_string(old.height) + " (build it whole again)";
    });
    for (size_t i = 0; i < sources.size(); i++) {
        if (!problems[i].empty()) {
            *why = sources[i].file + ": " + problems[i];
            return false;
        }
    }
    const int inner = std::max(1, jobs / (int)std::max<size_t>(1, sources.size()));
    ForEach(sources.size(), jobs, [&](size_t i) {
        const Source& s = sources[i];
        EncodedTexture t;
        EncodeTexture(s.rgba.data(), s.width, s.height, EncodingFor(s, options.encoding), NameHash(s.name) & 0xFFFF,
                      inner, &t);
        // The full record and the thumbnail are replaced as a pair, so both keep the same picture
        // and encoding.
        db->full[at[i]] = std::move(t.full);
        db->thumbs[at[i]] = std::move(t.thumb);
    });
    for (size_t i = 0; i < sources.size(); i++) {
        // A changed picture may have gained or lost its alpha. If its record goes from DXT1 to
        // DXT5, alphaMode must go from 0 to 2 with it, or the text would contradict the record.
        for (TxtEntry& e : db->txt.entries) {
            if (e.name == sources[i].name) e.alphaMode = db->full[at[i]].encoding == kDxt5 ? 2 : 0;
        }
        if (options.encoding == Choice::kDxt1 && HasAlpha(sources[i].rgba.data(), sources[i].width, sources[i].height))
            notes->push_back(sources[i].file + ": its alpha is dropped (DXT1 holds none)");
    }
    return true;
}

bool RebuildTextures(const std::string& folder, const std::string& outFolder, const std::vector<std::string>& names,
                     const BuildOptions& options, std::vector<std::string>* notes, std::string* why) {
    Database db;
    // Each step runs only if the one before it succeeded, so a failed read or update writes
    // nothing to outFolder, and *why holds the message of the step that failed.
    return ReadDatabase(outFolder, kSkyDatabase, &db, why) && UpdateTextures(folder, names, options, &db, notes, why) &&
           WriteInto(outFolder, db, options, why);
}

}  // namespace texdb
