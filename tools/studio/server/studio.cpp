// A change of any file restarts the worker (the module reads its files at its start only, as on
// the phone) and the check; the page's changes to the scenario go to the running worker, which
// plays them from the frame they change on.
#include "studio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "child_process.h"
#include "file_write.h"
#include "paths.h"

namespace studio {

namespace {

const int kQuietMs = 150;  // a burst of file changes is over after this much quiet
const int kCheckTimeoutMs = 120000;
const size_t kMaxChanges = 1000;  // scenario lines the page may add

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Runs a command and gives its stdout, within `timeoutMs`; false when it does not end well.
bool Capture(const std::vector<std::string>& command, int timeoutMs, std::string* out, std::string* error) {
    int pipeOut[2];
    if (pipe2(pipeOut, O_CLOEXEC) != 0) {
        *error = "cannot start the check";
        return false;
    }
    pid_t pid = StartGroup(command, -1, pipeOut[1], -1, error);
    close(pipeOut[1]);
    if (pid < 0) {
        close(pipeOut[0]);
        return false;
    }
    out->clear();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool timedOut = false;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = timeoutMs - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p = {pipeOut[0], POLLIN, 0};
        int n = poll(&p, 1, (int)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[65536];
        ssize_t got = read(pipeOut[0], buf, sizeof buf);
        if (got <= 0) break;
        out->append(buf, (size_t)got);
    }
    close(pipeOut[0]);
    if (timedOut) kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timedOut) {
        *error = "the check gave no answer within " + std::to_string(timeoutMs / 1000) + " s";
        return false;
    }
    if (WIFSIGNALED(status)) {
        *error = std::string("the check was killed by SIG") + sigabbrev_np(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "the check ended with status " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    return true;
}

}  // namespace

Studio::~Studio() { Stop(); }

std::vector<std::string> Studio::WorkerArgs(const std::string& mode) const {
    std::vector<std::string> args = {mode, "--files", options_.play.module.files, "--settings", copyDir_};
    if (!options_.play.module.dome.empty()) args.insert(args.end(), {"--dome", options_.play.module.dome});
    if (mode == "--serve") {
        args.insert(args.end(), {"--scenario", options_.play.scenario});
        if (options_.play.calendarTime >= 0)
            args.insert(args.end(), {"--calendar-time", std::to_string(options_.play.calendarTime)});
    }
    return args;
}

bool Studio::Start(const StudioOptions& options, std::string* error) {
    options_ = options;
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/celestrova-studio.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        *error = "cannot make a folder for the settings copy under " + common::FolderOf(pattern);
        return false;
    }
    copyDir_ = pattern;
    settings_.Use(options_.play.module.settings, copyDir_);
    if (!settings_.WriteCopy(error)) return false;
    WorkerSetup setup;
    setup.command = options_.worker;
    setup.args = WorkerArgs("--serve");
    setup.timeoutMs = options_.timeoutMs;
    // A worker lost on a request: the page hears of it at once.
    worker_.OnFailure([this] { Changed(); });
    if (!worker_.Start(setup)) {
        nlohmann::json status = worker_.Status();
        std::string why = status["failures"].empty() ? "" : status["failures"][0]["what"].get<std::string>();
        std::string line;
        for (const auto& l : status["failures"][0]["stderr"]) line = l.get<std::string>();
        *error = line.empty() ? "the worker " + why : line;
        return false;
    }
    checker_ = std::thread(&Studio::RunChecks, this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        checkWanted_ = true;
    }
    checkWake_.notify_all();
    std::vector<std::string> files = {options_.play.module.settings + "/Celestrova.SA", options_.play.scenario};
    if (!options_.play.module.dome.empty()) files.push_back(options_.play.module.dome);
    const std::string sky = options_.play.module.files + "/texdb/celestrova";
    watch_.Start({sky}, files, kQuietMs, [this] { Restart("files changed"); });
    return true;
}

void Studio::Stop() {
    watch_.Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    checkWake_.notify_all();
    if (checker_.joinable()) checker_.join();
    worker_.Stop();
    if (!copyDir_.empty()) {
        unlink((copyDir_ + "/Celestrova.SA").c_str());
        rmdir(copyDir_.c_str());
        copyDir_.clear();
    }
}

void Studio::Changed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sequence_++;
    }
    changed_.notify_all();
}

long Studio::sequence() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

bool Studio::WaitForChange(long seen, int timeoutMs, long* now) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stopping_ || sequence_ != seen; });
    *now = sequence_;
    return !stopping_;
}

void Studio::Restart(const std::string& why) {
    std::string error;
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        settings_.Reload();
        settings_.WriteCopy(&error);
    }
    WorkerSetup setup;
    setup.command = options_.worker;
    setup.args = WorkerArgs("--serve");
    setup.timeoutMs = options_.timeoutMs;
    worker_.Start(setup);  // it takes the page's changes first
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastRestart_ = why;
        checkWanted_ = true;
    }
    checkWake_.notify_all();
    Changed();
}

void Studio::RunChecks() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            checkWake_.wait(lock, [this] { return stopping_ || checkWanted_; });
            if (stopping_) return;
            checkWanted_ = false;
            checkRunning_ = true;
        }
        Changed();
        std::vector<std::string> command = options_.worker;
        std::vector<std::string> args = WorkerArgs("--check");
        command.insert(command.end(), args.begin(), args.end());
        std::string out, error;
        nlohmann::json result;
        if (Capture(command, kCheckTimeoutMs, &out, &error)) {
            // The check read the settings copy; its findings name the user's file.
            result = nlohmann::json::parse(Replace(out, copyDir_ + "/Celestrova.SA", settings_.path()), nullptr, false);
            if (!result.is_object()) result = {{"error", "the check's report does not read"}};
        } else {
            result = {{"error", error}};
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            check_ = result;
            checkRunning_ = false;
        }
        Changed();
    }
}

std::string Studio::ChangeLines() const {
    std::vector<Change> sorted = changes_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    std::string lines;
    for (const Change& c : sorted) lines += c.line + "\n";
    return lines;
}

bool Studio::SendChanges(std::string* error) {
    std::string lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines = ChangeLines();
    }
    const nlohmann::json request = {{"op", "edits"}, {"edits", lines}};
    WorkerAnswer answer;
    if (worker_.Ask(request, &answer, error) != WorkerClient::kOk) return false;
    // Every worker started from now on, after a restart or a crash, takes them first.
    worker_.SetFirstRequest(request);
    if (answer.header.contains("error")) {
        *error = answer.header.value("error", "");
        return false;
    }
    return true;
}

bool Studio::AddChange(const Change& change, std::string* error) {
    std::vector<Change> before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = changes_;
        auto same = std::find_if(changes_.begin(), changes_.end(),
                                 [&](const Change& c) { return c.frame == change.frame && c.event == change.event; });
        if (same != changes_.end()) {
            *same = change;
        } else if (changes_.size() >= kMaxChanges) {
            *error = "frame: at most " + std::to_string(kMaxChanges) + " changes; drop them first";
            return false;
        } else {
            changes_.push_back(change);
        }
    }
    if (!SendChanges(error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_ = before;
        return false;
    }
    Changed();
    return true;
}

bool Studio::ClearChanges(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changes_.clear();
    }
    bool ok = SendChanges(error);
    Changed();
    return ok;
}

bool Studio::ChangeSetting(const SettingChange& change, std::string* error) {
    bool known = false;
    for (const auto& k : worker_.hello().value("settings", nlohmann::json::array())) {
        known = known || (k.value("section", "") == change.section && k.value("key", "") == change.key);
    }
    if (!known) {
        *error = "key: [" + change.section + "] " + change.key + " is not a setting the module reads";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        settings_.Change(change.section, change.key, change.value);
    }
    Restart("a setting changed");
    return true;
}

void Studio::DiscardSettings() {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        settings_.Discard();
    }
    Restart("the settings' changes discarded");
}

bool Studio::SaveSettings(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        if (!settings_.Save(error)) return false;
    }
    Restart("the settings saved");
    return true;
}

bool Studio::SaveScenario(std::string* path, std::string* error) {
    WorkerAnswer answer;
    if (worker_.Ask({{"op", "scenario"}}, &answer, error) != WorkerClient::kOk) return false;
    std::string text = answer.header.value("text", "");
    *path = options_.scenarioOut;
    // Its folder, made as needed (a folder that cannot be made shows as the write's error).
    std::string failed;
    common::MakeFolders(common::FolderOf(*path), &failed);
    return common::WriteFileAtomic(*path, text.data(), text.size(), error);
}

long Studio::frames() { return worker_.hello().value("frames", 1L); }

nlohmann::json Studio::State() {
    nlohmann::json hello = worker_.hello();
    nlohmann::json settings = nlohmann::json::array();
    std::lock_guard<std::mutex> settingsLock(settingsMutex_);
    nlohmann::json changed = settings_.Changes();
    for (const auto& k : hello.value("settings", nlohmann::json::array())) {
        nlohmann::json s = k;
        std::string section = k.value("section", ""), key = k.value("key", "");
        s["file"] = settings_.FileValue(section, key);
        s["changed"] = false;
        for (const auto& c : changed)
            s["changed"] = s["changed"].get<bool>() || (c["section"] == section && c["key"] == key);
        settings.push_back(s);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json changes = nlohmann::json::array();
    for (const Change& c : changes_) changes.push_back({{"frame", c.frame}, {"event", c.event}, {"line", c.line}});
    nlohmann::json check = check_;
    check["running"] = checkRunning_;
    return {{"sequence", sequence_},
            {"files",
             {{"files", options_.play.module.files},
              {"sky", options_.play.module.files + "/texdb/celestrova"},
              {"settings", settings_.path()},
              {"scenario", options_.play.scenario},
              {"dome", options_.play.module.dome.empty() ? options_.play.module.files + "/texdb/celestrova/skybox.dff"
                                                         : options_.play.module.dome},
              {"scenarioOut", options_.scenarioOut}}},
            {"run",
             {{"frames", hello.value("frames", 0L)},
              {"fps", hello.value("fps", 30)},
              {"clock", hello.value("clock", nlohmann::json::array())}}},
            {"columns", hello.value("columns", nlohmann::json::array())},
            {"settings", settings},
            {"settingsChanged", settings_.changed()},
            {"slots", hello.value("slots", nlohmann::json::array())},
            {"dome", hello.value("dome", false)},
            {"check", check},
            {"changes", changes},
            {"worker", worker_.Status()},
            {"watch", watch_.how()},
            {"restart", lastRestart_}};
}

}  // namespace studio
