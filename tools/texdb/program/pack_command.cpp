// celestrova-texdb pack FOLDER --out NAME.zip: a sky pack, laid out as it goes on the phone:
//   texdb/celestrova/celestrova.txt, celestrova.dxt.tmb, .dat, .toc   the database
//   texdb/celestrova/skyboxes.dat, skybox.dff                        the manifest and the dome
//   README.txt                                                       how to install it
// Refused before anything is written: a database the reader refuses or older than the folder's
// PNGs, a manifest or dome missing, a manifest naming a texture the database does not hold.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <zip.h>

#include "commands.h"
#include "database_check.h"
#include "name_hash.h"

namespace tool {

namespace {

const char* const kManifest = "skyboxes.dat";
const char* const kDome = "skybox.dff";
const char* const kPackFolder = "texdb/celestrova/";

bool ReadWhole(const std::string& path, std::string* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

std::string Readme(const texdb::Database& db) {
    std::string names;
    for (const texdb::TxtEntry& e : db.txt.entries) {
        if (!texdb::OwnsRecord(e)) continue;
        const texdb::Record& r = db.full[(size_t)db.RecordOf((size_t)(&e - db.txt.entries.data()))];
        names += "  " + e.name + " (" + std::to_string(r.width) + "x" + std::to_string(r.height) + ")\n";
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

}  // namespace

int Pack(const std::string& folder, const std::string& out) {
    const std::string name = texdb::kSkyDatabase;
    texdb::Database db;
    std::string why;
    if (!texdb::HasDatabase(folder, name))
        return Refuse(folder + ": holds no database " + name + " (celestrova-texdb build " + folder + " makes it)");
    if (!texdb::ReadDatabase(folder, name, &db, &why)) return Refuse(why);
    const std::vector<std::string> newer = texdb::NewerThanDatabase(folder, name);
    if (!newer.empty())
        return Refuse(newer[0] + ": newer than the database; build it again first (celestrova-texdb build " + folder +
                      ")");
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string manifest = dir + kManifest, dome = dir + kDome;
    std::vector<ManifestName> names;
    if (!ManifestNames(manifest, &names)) return Refuse(manifest + ": missing (the pack's manifest)");
    for (const ManifestName& m : names) {
        bool held = false;
        for (const texdb::TxtEntry& e : db.txt.entries) held = held || (e.hash == texdb::NameHash(m.name));
        if (!held)
            return Refuse(manifest + ":" + std::to_string(m.line) + ": names the texture \"" + m.name +
                          "\", which the database does not hold");
    }
    struct stat st;
    if (stat(dome.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(dome + ": missing (the pack's dome)");
    const size_t slash = out.rfind('/');
    const std::string outDir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    if (stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Refuse(outDir + ": no such folder for --out");

    struct Entry {
        std::string path, inZip, bytes;
    };
    std::vector<Entry> entries;
    for (texdb::Part part : {texdb::Part::kTxt, texdb::Part::kTmb, texdb::Part::kDat, texdb::Part::kToc}) {
        const std::string path = texdb::PartPath(folder, name, part);
        if (part == texdb::Part::kToc && stat(path.c_str(), &st) != 0) continue;
        entries.push_back({path, kPackFolder + path.substr(dir.size()), ""});
    }
    entries.push_back({manifest, std::string(kPackFolder) + kManifest, ""});
    entries.push_back({dome, std::string(kPackFolder) + kDome, ""});
    for (Entry& e : entries) {
        if (!ReadWhole(e.path, &e.bytes)) return Refuse(e.path + ": cannot be read");
    }
    entries.push_back({"", "README.txt", Readme(db)});

    int error = 0;
    zip_t* zip = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    bool ok = zip != nullptr;
    for (const Entry& e : entries) {
        if (!ok) break;
        zip_source_t* source = zip_source_buffer(zip, e.bytes.data(), e.bytes.size(), 0);
        zip_int64_t index = source ? zip_file_add(zip, e.inZip.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            ok = false;
            break;
        }
        time_t when = e.path.empty() ? time(nullptr) : (stat(e.path.c_str(), &st) == 0 ? st.st_mtime : time(nullptr));
        ok = zip_set_file_compression(zip, (zip_uint64_t)index, ZIP_CM_DEFLATE, 9) == 0 &&
             zip_file_set_mtime(zip, (zip_uint64_t)index, when, 0) == 0;
    }
    if (ok) ok = zip_close(zip) == 0;
    if (!ok) {
        fprintf(stderr, "celestrova-texdb: %s: cannot be written: %s\n", out.c_str(),
                zip ? zip_strerror(zip) : "cannot be opened");
        if (zip) zip_discard(zip);
        return 1;
    }
    printf("celestrova-texdb: wrote %s: %zu textures, %s, %s and README.txt under %s\n", out.c_str(), db.full.size(),
           kManifest, kDome, kPackFolder);
    return 0;
}

}  // namespace tool
