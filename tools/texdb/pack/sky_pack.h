// A sky pack players install, laid out as it goes on the phone:
//   texdb/celestrova/celestrova.txt, celestrova.dxt.tmb, .dat, .toc   the database
//   texdb/celestrova/skyboxes.dat, skybox.dff                        the manifest and the dome
//   README.txt                                                       how to install it
// Refused before anything is written: a database the reader refuses or older than the sky
// folder's PNGs, a manifest or dome missing, a manifest naming a texture the database does not
// hold. `celestrova-texdb pack` packs a sky folder; the studio packs the sky it plays.
#pragma once

#include <string>
#include <vector>

namespace texdb {

struct PackSources {
    std::string database;  // the folder holding the database "celestrova"
    std::string pngs;      // the sky folder whose PNGs the database must not be older than
    std::string manifest;  // skyboxes.dat
    std::string dome;      // skybox.dff
    std::string build;     // what builds the database again, said of a PNG newer than it
};

// A sky folder that holds its database, manifest and dome: what `celestrova-texdb pack` packs.
PackSources FolderPack(const std::string& folder);

enum class PackResult { kWritten, kRefused, kFailed };

// Writes the pack as the zip `zip`, whose folder must exist. `line` says what was written, or
// why it was refused (nothing written) or failed: one line.
PackResult WritePack(const PackSources& in, const std::string& zip, std::string* line);

// The texture names a manifest (skyboxes.dat) gives its slots, with their lines, read as the
// module reads it; false when the file cannot be read.
struct ManifestName {
    int line;
    std::string name;
};
bool ManifestNames(const std::string& path, std::vector<ManifestName>* out);

}  // namespace texdb
