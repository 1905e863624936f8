// Everything is read and checked before the zip is opened; libzip writes the zip under a name of
// its own beside it and renames it into place when it is whole.
#include "sky_pack.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <zip.h>

#include "database.h"
#include "database_check.h"
#include "file_read.h"
#include "name_hash.h"
#include "paths.h"

namespace texdb {

namespace {

// The two names locate the manifest and the dome in a sky folder and appear in the closing
// message. The zip's entries take the base names of the source paths instead, so a PackSources
// filled in elsewhere has to point at files with these same names.
const char* const kManifest = "skyboxes.dat";
const char* const kDome = "skybox.dff";
// Base names are appended to this directly, so the closing slash has to stay.
const char* const kPackFolder = "texdb/celestrova/";

// Lists the textures that own a record, one per line, such as "  noon (1024x512)", with the size
// taken from the record itself.
std::string Readme(const Database& db) {
    std::string names;
    for (size_t i = 0; i < db.txt.entries.size(); i++) {
        // Entries and records do not share an index: an affiliate or an alias has no record, so
        // RecordOf gives a negative number and the entry is left out.
        const int k = db.RecordOf(i);
        if (k < 0) continue;
        const Record& r = db.full[(size_t)k];
        names +=
            "  " + db.txt.entries[i].name + " (" + std::to_string(r.width) + "x" + std::to_string(r.height) + ")\n";
    }
    return "A sky for Celestrova\n"
           "====================\n"
           "\n"
           "A sky pack for the Celestrova sky plug-in of GTA San Andreas on Android. It holds the sky's\n"
           "textures as the texture database \"celestrova\" in the game's own format (celestrova.txt and\n"
           "celestrova.dxt.tmb, .dat and .toc), skyboxes.dat (which texture each weather shows) and\n"
           "skybox.dff (the dome the sky is drawn on).\n"
           "\n"
           "Installing: the plug-in (libCelestrova.so) must be installed in the mod loader's mod folder.\n"
           "Copy the folder texdb/ of this pack into the game's files folder, so that it holds\n"
           "texdb/celestrova/celestrova.txt beside skyboxes.dat and skybox.dff, replacing the files of\n"
           "the same names there, and start the game.\n"
           "\n"
           "Its textures:\n" +
           names;
}

// Hands the reason to the caller and gives back the result, so that each check in WritePack can
// leave in one statement.
PackResult Refused(const std::string& why, std::string* line) {
    *line = why;
    return PackResult::kRefused;
}

}  // namespace

// Both "sky" and "sky/" lead to "sky/skyboxes.dat". An empty folder gets no slash, because
// "/skyboxes.dat" would point at the root instead of the current folder.
PackSources FolderPack(const std::string& folder) {
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    return {folder, folder, dir + kManifest, dir + kDome, "celestrova-texdb build " + folder};
}

// Each return before zip_open is a refusal and leaves `out` untouched; from zip_open on, trouble
// is kFailed. New checks belong above that call.
PackResult WritePack(const PackSources& in, const std::string& out, std::string* line) {
    const std::string name = kSkyDatabase;
    DatabaseFiles files;
    Database db;
    std::string why;
    if (!HasDatabase(in.database, name))
        return Refused(in.database + ": holds no database " + name + " (" + in.build + " makes it)", line);
    // The bytes checked are the bytes packed; the payloads are not kept, the files hold them.
    if (!ReadDatabaseFiles(in.database, name, &files, &why) ||
        !ParseDatabase(files, in.database, name, &db, &why, false))
        return Refused(why, line);
    // The .txt's time stands for the whole database. One newer PNG is enough to refuse, and the
    // first of them is the one named.
    const std::vector<std::string> newer = PngsNewerThan(in.pngs, PartPath(in.database, name, Part::kTxt));
    if (!newer.empty())
        return Refused(newer[0] + ": newer than the database; build it again first (" + in.build + ")", line);
    std::vector<ManifestName> names;
    if (!ManifestNames(in.manifest, &names)) return Refused(in.manifest + ": missing (the pack's manifest)", line);
    // Manifest names are looked up by hash, not by spelling. ParseTxt refuses two names with one
    // hash, so a hash found here means one texture.
    const std::map<uint32_t, size_t> held = RecordsByHash(db);
    for (const ManifestName& m : names) {
        if (!held.count(NameHash(m.name)))
            return Refused(in.manifest + ":" + std::to_string(m.line) + ": names the texture \"" + m.name +
                               "\", which the database does not hold",
                           line);
    }
    if (!common::IsReadableFile(in.dome)) return Refused(in.dome + ": missing (the pack's dome)", line);
    // The slash is kept in the folder: "packs/sky.zip" gives "packs/" and "/sky.zip" gives "/",
    // where cutting it off would leave an empty name. A bare "sky.zip" gives ".".
    const size_t slash = out.rfind('/');
    const std::string outDir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    if (!common::IsDirectory(outDir)) return Refused(outDir + ": no such folder for the pack", line);

    struct Entry {
        std::string path, inZip, bytes;
    };
    // Owns the bytes libzip reads. The sources made below point into these strings without copying
    // them, so the vector must stay unchanged and alive until zip_close has returned.
    std::vector<Entry> entries;
    for (Part part : {Part::kTxt, Part::kTmb, Part::kDat, Part::kToc}) {
        // A database may come without its .toc, as the reader can find the offsets by walking the
        // .dat.
        if (part == Part::kToc && !files.hasToc) continue;
        const std::string path = PartPath(in.database, name, part);
        // A reference, so that the move below empties the member of `files` rather than a copy;
        // `files` is not to be read for these bytes afterwards.
        std::string& bytes = part == Part::kTxt   ? files.txt
                             : part == Part::kTmb ? files.tmb
                             : part == Part::kDat ? files.dat
                                                  : files.toc;
        entries.push_back({path, kPackFolder + common::BaseName(path), std::move(bytes)});
    }
    for (const std::string& path : {in.manifest, in.dome}) {
        // The entry goes in with no bytes and is then filled in place, which spares a copy of the
        // file.
        entries.push_back({path, kPackFolder + common::BaseName(path), ""});
        if (!common::ReadWholeFile(path, &entries.back().bytes)) return Refused(path + ": cannot be read", line);
    }
    // The empty path marks an entry with no file on disk, which gets the current time below.
    entries.push_back({"", "README.txt", Readme(db)});

    int error = 0;
    zip_t* zip = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    bool ok = zip != nullptr;
    for (const Entry& e : entries) {
        if (!ok) break;
        // The last argument, 0, tells libzip not to free the buffer, since the string in `entries`
        // owns it.
        zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t index = source ? zip_file_add(zip, e.inZip.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes the source over when it succeeds; after a failure it still
            // belongs to this code.
            if (source) zip_source_free(source);
            ok = false;
            break;
        }
        struct stat st;
        // A packed file keeps its own modification time; `st` is read when stat has filled it,
        // otherwise the current time is used.
        time_t when = e.path.empty() ? time(nullptr) : (stat(e.path.c_str(), &st) == 0 ? st.st_mtime : time(nullptr));
        ok = zip_set_file_compression(zip, (zip_uint64_t)index, ZIP_CM_DEFLATE, 9) == 0 &&
             zip_file_set_mtime(zip, (zip_uint64_t)index, when, 0) == 0;
    }
    // The compressing and writing happen in zip_close, so a full disk shows up here. After a
    // failure the handle is still open.
    if (ok) ok = zip_close(zip) == 0;
    if (!ok) {
        *line = out + ": cannot be written: " + (zip ? zip_strerror(zip) : "cannot be opened");
        // This has to follow the message above, because zip_strerror's text belongs to the handle
        // that zip_discard frees.
        if (zip) zip_discard(zip);
        return PackResult::kFailed;
    }
    *line = "wrote " + out + ": " + std::to_string(db.full.size()) + " textures, " + kManifest + ", " + kDome +
            " and README.txt under " + kPackFolder;
    return PackResult::kWritten;
}

}  // namespace texdb
