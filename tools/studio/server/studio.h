// The studio: the sky folder, the settings file and the scenario being worked on, the worker that
// plays them, the check's findings, and what changed when, for the page's event stream.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "file_watch.h"
#include "play_options.h"
#include "request.h"
#include "settings_file.h"
#include "sky_builds.h"
#include "worker_client.h"

namespace studio {

struct StudioOptions {
    sim::PlayOptions play;    // as celestrova-sim takes them
    std::string scenarioOut;  // where a saved scenario goes
    std::string packOut;      // where the sky pack is exported
    std::string host = "127.0.0.1";
    int port = 0;
    int timeoutMs = 10000;
    std::vector<std::string> worker;  // the worker's command
};

class Studio {
public:
    Studio() = default;
    ~Studio();
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    // Lays out the settings copy, starts the worker, the check and the watch; false with one line
    // in *error when the files cannot be used at all.
    bool Start(const StudioOptions& options, std::string* error);
    void Stop();
    const StudioOptions& options() const { return options_; }
    // The line saying that the studio built the sky folder's database from its PNGs at its start;
    // empty when the folder holds one.
    const std::string& databaseNote() const { return databaseNote_; }
    // The settings file the page's settings are saved to.
    const std::string& settingsPath() const { return settings_.path(); }
    // The textures of the database the worker plays (their thumbnails among them).
    std::shared_ptr<const SkyTextures> skyTextures() const { return sky_.textures(); }

    // Starts a new worker on the files as they are now (with the page's changes), and the check.
    // False when the settings copy cannot be written: the module is then not restarted, as it
    // would read a stale copy; the reason is in *error, and shown on the page beside the settings
    // until a restart succeeds. The worker of the files without the changes goes too, unless
    // `filesAsBefore` (only the page's settings changed).
    bool Restart(const std::string& why, std::string* error = nullptr, bool filesAsBefore = false);

    // What the page shows beside the picture.
    nlohmann::json State();
    long frames();
    WorkerClient& worker() { return worker_; }
    // The worker of the files as they are, without the page's changes (settings and scenario
    // lines), started at its first use; the running worker itself while there are no changes.
    // Null with the reason in *error when it cannot be started.
    WorkerClient* WorkerBefore(std::string* error);

    // The page's changes to the scenario; one per frame and kind, the last given kept.
    bool AddChange(const Change& change, std::string* error);
    bool ClearChanges(std::string* error);
    // Whether the module reads the key of a change, and reads its value as written and within
    // the values that make sense (or the change says to take it anyway); false with the reason.
    bool ReadsSetting(const SettingChange& change, std::string* error);
    // The module restarted with the change, without the changes, or on the file saved with them;
    // false with one line in *error when the file cannot be saved or the module not restarted.
    bool ChangeSetting(const SettingChange& change, std::string* error);
    bool DiscardSettings(std::string* error);
    // Every key the module reads set to its default, as the module writes it.
    bool DefaultSettings(std::string* error);
    bool SaveSettings(std::string* error);
    // The scenario with the page's changes, written where options().scenarioOut says.
    bool SaveScenario(std::string* path, std::string* error);
    // The sky pack of the sky the worker plays (texdb/celestrova/ with the database, the
    // manifest and the dome, and a README), written where options().packOut says; false with
    // one line when it is refused (*refused set) or cannot be written.
    bool ExportPack(std::string* path, std::string* line, bool* refused);

    // The event stream: the number of the last change of anything the page shows, and a wait for
    // the next (false once the studio stops).
    long sequence();
    bool WaitForChange(long seen, int timeoutMs, long* now);

private:
    void Changed();
    void RunChecks();
    bool SendChanges(std::string* error);
    std::string ChangeLines() const;
    std::vector<std::string> WorkerArgs(const std::string& mode, const std::string& settings,
                                        const std::string& files) const;
    // A serving worker's setup, on the settings copy in `settings`.
    WorkerSetup ServingSetup(const std::string& settings) const;
    std::string BeforeFolder() const { return copyDir_ + "/before"; }
    bool HasChanges();
    // The sky the worker plays (sky_builds.h), laid out again for the sky folder's paths that
    // changed (empty: all of them), so that a new worker (after a crash, a changed setting)
    // starts on it at once. False with the builder's line when it refuses the folder.
    bool PrepareSky(const std::set<std::string>& changed, std::string* error);
    void FilesChanged(const FileWatch::Paths& paths);

    StudioOptions options_;
    std::string copyDir_;
    std::string workDir_;  // the workers' TMPDIR folders, and the sky's builds
    SkyBuilds sky_;
    std::string databaseNote_;
    std::mutex settingsMutex_;  // the settings file and its copy
    SettingsFile settings_;
    std::string copyError_;  // why the last copy could not be written; "" when it was
    WorkerClient worker_;
    std::mutex beforeMutex_;  // the worker before the changes, and its settings copy
    WorkerClient before_;
    bool beforeUp_ = false;
    FileWatch watch_;

    std::mutex mutex_;  // everything below
    std::condition_variable changed_;
    long sequence_ = 1;
    bool stopping_ = false;
    std::vector<Change> changes_;
    nlohmann::json check_ = nlohmann::json::object();
    bool checkWanted_ = false, checkRunning_ = false;
    std::condition_variable checkWake_;
    std::thread checker_;
    std::string lastRestart_;
};

}  // namespace studio
