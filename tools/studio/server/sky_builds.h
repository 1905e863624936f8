// The sky as the worker plays it. A sky folder that holds a database is played as it is, as the
// phone plays a pack. One of PNGs without a database is built by the studio into a files folder
// of its own for each change, whose sky folder links every other file of the user's (the user's
// folder is not written); the database is held in memory between changes, so that a saved PNG
// encodes only its own texture anew and every other record is written again as it was, byte for
// byte. A PNG added or removed, or one of another size, builds the whole database again.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "database.h"
#include "sky_textures.h"

namespace studio {

// A files folder the worker plays: the user's, or one the studio built (removed once nothing
// holds it).
struct PlayedFiles {
    std::string path;
    bool built = false;
    PlayedFiles(std::string p, bool b) : path(std::move(p)), built(b) {}
    ~PlayedFiles();
    PlayedFiles(const PlayedFiles&) = delete;
    PlayedFiles& operator=(const PlayedFiles&) = delete;
};

class SkyBuilds {
public:
    // The user's files folder, and the folder the builds go into.
    void Use(const std::string& files, const std::string& workDir);

    // Lays the sky out for its folder as it is now; `changed` holds the sky folder's paths changed
    // since the last call (empty, or the folder's own path: any of them). False with the builder's
    // one line when it refuses the folder; the sky played before is kept then.
    bool Update(const std::set<std::string>& changed, std::string* error);

    std::shared_ptr<const PlayedFiles> playing() const;
    std::shared_ptr<const SkyTextures> textures() const;
    // Whether the last build was refused, and why.
    bool refused(std::string* why = nullptr) const;
    // What the last build did ("rebuilt sky_clear, ... in 121 ms"); empty for a database played
    // as it is.
    std::string last() const;
    // Drops every build (the work folder goes with the studio).
    void Stop();

private:
    bool Build(const std::set<std::string>& changed, std::string* what, std::string* error);

    std::string user_, workDir_;
    int builds_ = 0;
    std::unique_ptr<texdb::Database> held_;                  // the database built from the PNGs, between changes
    mutable std::mutex mutex_;                               // the five below
    std::shared_ptr<const PlayedFiles> playing_, previous_;  // the build before stays for a check
    std::shared_ptr<const SkyTextures> textures_;
    std::string refusal_, last_;
};

}  // namespace studio
