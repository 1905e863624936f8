// The builder runs in the server's own process, on every core the server may use: the database
// is encoded by texdb_builder (UpdateTextures for single textures, BuildDatabase for all) and
// written with texdb::WriteDatabase, unsynced (a scratch copy).
#include "sky_builds.h"

#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "database_check.h"
#include "paths.h"
#include "png_folder.h"
#include "sky_database.h"
#include "sky_folder.h"

namespace studio {

namespace {

double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

// The stem of a PNG's file name; empty for another file.
std::string PngStem(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0 ? name.substr(0, name.size() - 4)
                                                                                      : "";
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

PlayedFiles::~PlayedFiles() {
    if (built) common::RemoveTree(path);
}

void SkyBuilds::Use(const std::string& files, const std::string& workDir) {
    user_ = files;
    workDir_ = workDir;
}

std::shared_ptr<const PlayedFiles> SkyBuilds::playing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

std::shared_ptr<const SkyTextures> SkyBuilds::textures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return textures_;
}

bool SkyBuilds::refused(std::string* why) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (why) *why = refusal_;
    return !refusal_.empty();
}

std::string SkyBuilds::last() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

void SkyBuilds::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_.reset();
    previous_.reset();
    held_.reset();
}

bool SkyBuilds::Update(const std::set<std::string>& changed, std::string* error) {
    const std::string sky = sim::SkyFolder(user_);
    if (!sim::NeedsDatabase(user_)) {
        // Played as it is: what the worker reads is the user's own database.
        held_.reset();
        auto textures = std::make_shared<SkyTextures>();
        texdb::Database db;
        std::string why;
        if (texdb::ReadDatabase(sky, texdb::kSkyDatabase, &db, &why))
            *textures = DescribeSky(db, sky);
        else
            textures->database = texdb::PartPath(sky, texdb::kSkyDatabase, texdb::Part::kTxt);
        std::lock_guard<std::mutex> lock(mutex_);
        previous_ = playing_;
        playing_ = std::make_shared<PlayedFiles>(user_, false);
        textures_ = std::move(textures);
        refusal_.clear();
        last_.clear();
        return true;
    }
    std::string what;
    if (!Build(changed, &what, error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        refusal_ = *error;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    refusal_.clear();
    last_ = what;
    return true;
}

bool SkyBuilds::Build(const std::set<std::string>& changed, std::string* what, std::string* error) {
    const double start = Now();
    const std::string sky = sim::SkyFolder(user_);
    texdb::BuildOptions options;
    options.scratch = true;
    // The textures to encode anew: the PNGs changed, when the database holds each of them.
    // After a refusal, all of them: the database held may not be the folder's any more.
    bool whole = !held_ || changed.empty() || changed.count(sky) || refused();
    std::vector<std::string> encode;
    for (const std::string& path : changed) {
        const std::string stem = PngStem(path);
        if (stem.empty() || std::find(encode.begin(), encode.end(), stem) != encode.end()) continue;
        bool held = false;
        if (held_) {
            for (const texdb::TxtEntry& e : held_->txt.entries) held = held || e.name == stem;
        }
        whole = whole || !held;
        encode.push_back(stem);
    }
    std::vector<std::string> notes;
    std::string why;
    // UpdateTextures refuses a PNG added, removed or of another size, leaving the database as it was.
    if (!whole && !encode.empty() && !texdb::UpdateTextures(sky, encode, options, held_.get(), &notes, &why))
        whole = true;
    if (whole) {
        std::vector<texdb::Source> sources;
        if (!texdb::ReadSources(sky, options, &sources, &notes, error)) return false;
        auto db = std::make_unique<texdb::Database>();
        texdb::BuildDatabase(sources, texdb::kSkyDatabase, options, db.get());
        held_ = std::move(db);
    }
    // A files folder of its own for each build: a check may still read the one before.
    const std::string dir = workDir_ + "/sky-files" + std::to_string(++builds_);
    auto files = std::make_shared<PlayedFiles>(dir, true);
    if (mkdir(dir.c_str(), 0777) != 0 || !sim::MirrorSkyFolder(user_, dir, {}, error) ||
        !texdb::WriteInto(sim::SkyFolder(dir), *held_, options, error)) {
        if (error->empty()) *error = "cannot lay out " + dir;
        return false;
    }
    const double placed = Now();
    const size_t count = held_->full.size();
    if (whole)
        *what = "built the " + Plural(count, "texture", "textures") + " from their PNGs";
    else if (encode.empty())
        *what = "wrote the " + Plural(count, "texture", "textures") + " again as they were (no PNG changed)";
    else {
        std::string names;
        for (const std::string& n : encode) names += (names.empty() ? "" : ", ") + n;
        *what = "rebuilt " + names + " from " + (encode.size() == 1 ? "its PNG" : "their PNGs") + ", the other " +
                std::to_string(count - encode.size()) + " kept as they were";
    }
    char ms[64];
    snprintf(ms, sizeof ms, " in %.0f ms", placed - start);
    *what += ms;
    std::shared_ptr<const SkyTextures> before = textures();
    const std::set<std::string> fresh(encode.begin(), encode.end());
    auto textures =
        std::make_shared<SkyTextures>(DescribeSky(*held_, sim::SkyFolder(dir), whole ? nullptr : before.get(), fresh));
    std::shared_ptr<const PlayedFiles> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone = previous_;
        previous_ = playing_;
        playing_ = files;
        textures_ = std::move(textures);
    }
    return true;
}

}  // namespace studio
