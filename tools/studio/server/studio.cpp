// A change of any file restarts the worker (the module reads its files at its start only, as on
// the phone) and the check; the page's changes to the scenario go to the running worker, which
// plays them from the frame they change on.
#include "studio.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "file_write.h"
#include "paths.h"
#include "setting_notes.h"
#include "sky_database.h"
#include "sky_folder.h"
#include "sky_pack.h"
#include "subprocess.h"

namespace studio {

namespace {

const int kQuietMs = 150;   // a burst of file changes is over after this much quiet
const int kSettledMs = 10;  // or after this much, when it ended with a PNG written whole
const int kCheckTimeoutMs = 120000;
const size_t kMaxChanges = 1000;  // scenario lines the page may add

// The search goes on behind the text put in, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as that would match at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

Studio::~Studio() { Stop(); }

// Shared by the serving worker and the check, so that both get the same files, settings and dome.
// The scenario and the calendar time go to the serving worker alone.
std::vector<std::string> Studio::WorkerArgs(const std::string& mode, const std::string& settings,
                                            const std::string& files) const {
    std::vector<std::string> args = {mode, "--files", files, "--settings", settings};
    if (!options_.play.module.dome.empty()) args.insert(args.end(), {"--dome", options_.play.module.dome});
    if (mode == "--serve") {
        args.insert(args.end(), {"--scenario", options_.play.scenario});
        if (options_.play.calendarTime >= 0)
            args.insert(args.end(), {"--calendar-time", std::to_string(options_.play.calendarTime)});
    }
    return args;
}

// Reads the folder being played at the moment of the call, so each restart picks up the latest
// build. The sky must have been laid out once before, or there is no folder to take the path from.
WorkerSetup Studio::ServingSetup(const std::string& settings) const {
    WorkerSetup setup;
    setup.command = options_.worker;
    setup.args = WorkerArgs("--serve", settings, sky_.playing()->path);
    setup.timeoutMs = options_.timeoutMs;
    setup.scratchRoot = workDir_;
    return setup;
}

// The order matters: the scratch folders come first, then the settings copy and the sky, which the
// worker's arguments name, then the worker, the check thread and last the file watch, whose
// callback uses all of them. A false return leaves the later steps undone; Stop copes with that.
bool Studio::Start(const StudioOptions& options, std::string* error) {
    options_ = options;
    const char* tmp = getenv("TMPDIR");
    const std::string top = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = top + "/celestrova-studio.XXXXXX";
    // mkdtemp replaces the X's in the string itself, so pattern holds the real folder's name
    // afterwards.
    if (!mkdtemp(&pattern[0])) {
        *error = "cannot make a folder for the settings copy under " + common::FolderOf(pattern);
        return false;
    }
    copyDir_ = pattern;
    // The workers' and checks' scratch, all of it removed when the studio stops.
    pattern = top + "/celestrova-studio-work.XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        *error = "cannot make a folder for the workers' scratch under " + top;
        return false;
    }
    workDir_ = pattern;
    settings_.Use(options_.play.module.settings, copyDir_);
    if (!settings_.WriteCopy(error)) return false;
    sky_.Use(options_.play.module.files, workDir_);
    // With no database held yet, the empty set makes a folder of PNGs build whole. A refusal here
    // ends the start, since there is no earlier sky to fall back on.
    if (!PrepareSky({}, error)) return false;
    databaseNote_ = sky_.playing()->built ? sim::BuiltDatabaseNote(options_.play.module.files) : "";
    const WorkerSetup setup = ServingSetup(copyDir_);
    // A worker lost on a request: the page hears of it at once.
    worker_.OnFailure([this] { Changed(); });
    if (!worker_.Start(setup)) {
        nlohmann::json status = worker_.Status();
        std::string why = status["failures"].empty() ? "" : status["failures"][0]["what"].get<std::string>();
        std::string line;
        // The loop keeps the last line of the worker's error output, which is reported in place of
        // the general reason when it is not empty.
        for (const auto& l : status["failures"][0]["stderr"]) line = l.get<std::string>();
        *error = line.empty() ? "the worker " + why : line;
        return false;
    }
    checker_ = std::thread(&Studio::RunChecks, this);
    {
        // The thread may or may not be waiting already; it tests the flag before it sleeps, so the
        // first check is run either way.
        std::lock_guard<std::mutex> lock(mutex_);
        checkWanted_ = true;
    }
    checkWake_.notify_all();
    std::vector<std::string> files = {options_.play.module.settings + "/Celestrova.SA", options_.play.scenario};
    if (!options_.play.module.dome.empty()) files.push_back(options_.play.module.dome);
    const std::string sky = sim::SkyFolder(options_.play.module.files);
    // The sky is watched as a folder, the others as single files. All of them end in FilesChanged,
    // which sorts the paths out again.
    watch_.Start({sky}, files, kQuietMs, kSettledMs, [this](const FileWatch::Paths& paths) { FilesChanged(paths); });
    return true;
}

bool Studio::PrepareSky(const std::set<std::string>& changed, std::string* error) {
    return sky_.Update(changed, error);
}

void Studio::FilesChanged(const FileWatch::Paths& paths) {
    const std::string sky = sim::SkyFolder(options_.play.module.files);
    std::set<std::string> inSky;
    for (const std::string& p : paths) {
        // The slash is part of the comparison, so a neighbour whose name merely begins alike does
        // not count: with a sky folder /a/sky, /a/sky/x.png is inside and /a/sky2/x.png is not.
        if (p == sky || p.compare(0, sky.size() + 1, sky + "/") == 0) inSky.insert(p);
    }
    // A change of only the settings, the scenario or the dome skips the build and goes straight to
    // the restart.
    if (!inSky.empty()) {
        std::string error;
        // A PNG the builder refuses keeps the last database; the check says what is wrong.
        if (!PrepareSky(inSky, &error))
            fprintf(stderr, "celestrova-studio: %s (files changed)\n", error.c_str());
        else if (!sky_.last().empty())
            printf("celestrova-studio: %s\n", sky_.last().c_str());
        // Output to a pipe or a file is buffered, so without this the line could appear much
        // later.
        fflush(stdout);
        // The new database in place: the page hears of it before the module is restarted on it.
        Changed();
    }
    // Done even after a refused build, as other files may have changed in the same burst; the
    // worker then starts on the sky played before. No error is asked for: Restart prints it and
    // keeps it for the page.
    Restart("files changed");
}

// The watch goes first so that no file change starts a new worker during the teardown. The check
// thread is joined before the sky and the folders go, as it reads from them. A check already
// running is waited for, since the thread looks at stopping_ only between checks.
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
    {
        std::lock_guard<std::mutex> lock(beforeMutex_);
        before_.Stop();
        beforeUp_ = false;
    }
    sky_.Stop();
    if (!copyDir_.empty()) {
        // rmdir takes only an empty folder, so the files go before their folders, and the inner
        // folder before the outer. Clearing copyDir_ makes a second Stop, as from the destructor,
        // skip this part.
        unlink((copyDir_ + "/Celestrova.SA").c_str());
        unlink((BeforeFolder() + "/Celestrova.SA").c_str());
        rmdir(BeforeFolder().c_str());
        rmdir(copyDir_.c_str());
        copyDir_.clear();
    }
    common::RemoveTree(workDir_);
    workDir_.clear();
}

// Takes mutex_ itself, so a caller must have released it first; a std::mutex locked twice by one
// thread hangs. The number grows under the lock, so a waiter cannot test it and then miss the
// wake.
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

// Returns at once when the number has already moved on from the one the caller saw. Changes in
// between are merged: with seen 4 and the number at 7, one call returns with 7. A timeout returns
// true with the number unchanged; false means only that the studio is stopping.
bool Studio::WaitForChange(long seen, int timeoutMs, long* now) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stopping_ || sequence_ != seen; });
    *now = sequence_;
    return !stopping_;
}

// filesAsBefore says that only the page's settings changed, not the files. The worker that plays
// without the changes is then still right and is kept; otherwise it is stopped, to be started
// again by WorkerBefore.
bool Studio::Restart(const std::string& why, std::string* error, bool filesAsBefore) {
    if (!filesAsBefore) {
        // Started again, on the files as they are now, when it is next asked for.
        std::lock_guard<std::mutex> lock(beforeMutex_);
        before_.Stop();
        beforeUp_ = false;
    }
    std::string copyError;
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        // Reading the file again also drops changes it now holds, so the copy written next and the
        // list on the page agree.
        settings_.Reload();
        // The module reads the copy at its start: one it could not be given is never played.
        copyError_.clear();
        if (!settings_.WriteCopy(&copyError)) copyError_ = "the module was not restarted: " + copyError;
        // The local text lets the printing and Changed run without settingsMutex_, while
        // copyError_ stays for State until a later restart writes the copy.
        copyError = copyError_;
    }
    if (!copyError.empty()) {
        fprintf(stderr, "celestrova-studio: %s (%s)\n", copyError.c_str(), why.c_str());
        if (error) *error = copyError;
        Changed();
        return false;
    }
    // The result is not passed on: a worker that fails to start still gives true here, and the
    // page learns of it from the worker's status.
    worker_.Start(ServingSetup(copyDir_));  // it takes the page's changes first
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastRestart_ = why;
        // A flag, not a count: three restarts during one check lead to one more check, on the
        // files as they are then.
        checkWanted_ = true;
    }
    checkWake_.notify_all();
    Changed();
    return true;
}

// The body of the check thread: it sleeps until a check is wanted, runs it as a process of its own
// without holding the lock, and stores the report for State.
void Studio::RunChecks() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            checkWake_.wait(lock, [this] { return stopping_ || checkWanted_; });
            if (stopping_) return;
            // Cleared before the check begins, so that a restart while it runs sets the flag again
            // and the outdated report is followed by a new one.
            checkWanted_ = false;
            checkRunning_ = true;
        }
        Changed();
        // The check judges the worker's files too (held while it reads them), unless the last
        // build was refused: then the user's, where it builds a database of its own and names
        // what the builder refuses.
        const std::shared_ptr<const PlayedFiles> played = sky_.playing();
        const std::string checked = sky_.refused() ? options_.play.module.files : played->path;
        std::vector<std::string> command = options_.worker;
        std::vector<std::string> args = WorkerArgs("--check", copyDir_, checked);
        command.insert(command.end(), args.begin(), args.end());
        std::string out, error;
        nlohmann::json result;
        if (Capture(command, "the check", kCheckTimeoutMs, &out, &error, workDir_)) {
            // The check read the settings copy and the worker's files; its findings name the
            // user's, and say when the studio built the database it checked with.
            const std::string& user = options_.play.module.files;
            out = Replace(out, copyDir_ + "/Celestrova.SA", settings_.path());
            if (checked != user) {
                // The report is still JSON text at this point, so the path put in must be escaped
                // as JSON. The dump does that and the substr takes off its outer quotes: a quote
                // mark in a folder's name goes in as backslash and quote, and the report still
                // parses.
                const std::string quoted = nlohmann::json(user + "/").dump();  // as the report's text has it
                out = Replace(out, checked + "/", quoted.substr(1, quoted.size() - 2));
            }
            // With exceptions off, a text that does not parse gives a discarded value, which is no
            // object and so ends in the error below.
            result = nlohmann::json::parse(out, nullptr, false);
            if (!result.is_object()) {
                result = {{"error", "the check's report does not read"}};
            } else if (checked != user && result["findings"].is_array()) {
                const nlohmann::json note = {{"file", user + "/texdb/celestrova"},
                                             {"line", 0},
                                             {"kind", "note"},
                                             {"text", sim::CheckedWithBuiltNote(user)},
                                             {"slots", nlohmann::json::array()}};
                // Put at the front so that the page has it before the findings it explains.
                result["findings"].insert(result["findings"].begin(), note);
            }
        } else {
            result = {{"error", error}};
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The report is replaced whole. Until this line the page keeps seeing the one before,
            // marked as running.
            check_ = result;
            checkRunning_ = false;
        }
        Changed();
    }
}

// The caller must hold mutex_. The stable sort orders the lines by frame and keeps those of one
// frame in the order they were added: frames 300, 100, 300 become 100, then the two of 300 as they
// came.
std::string Studio::ChangeLines() const {
    std::vector<Change> sorted = changes_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    std::string lines;
    for (const Change& c : sorted) lines += c.line + "\n";
    return lines;
}

// Sends the whole list each time, not the difference, so the worker needs no memory of earlier
// requests. The lock is released before the request, so that State and the waiting pages are not
// held up by a busy worker.
bool Studio::SendChanges(std::string* error) {
    std::string lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines = ChangeLines();
    }
    protocol::EditsRequest edits;
    edits.edits = lines;
    const nlohmann::json request = protocol::Encode(edits);
    WorkerAnswer answer;
    if (worker_.Ask(request, &answer, error) != WorkerClient::kOk) return false;
    // Every worker started from now on, after a restart or a crash, takes them first.
    worker_.SetFirstRequest(request);
    return !protocol::IsError(answer.header, error);
}

bool Studio::AddChange(const Change& change, std::string* error) {
    std::vector<Change> before;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        before = changes_;
        auto same = std::find_if(changes_.begin(), changes_.end(),
                                 [&](const Change& c) { return c.frame == change.frame && c.event == change.event; });
        // A second change of the same event on the same frame takes the first one's place, so the
        // list does not grow and the limit does not apply: with 1000 changes one can still be
        // altered, but a new one is refused.
        if (same != changes_.end()) {
            *same = change;
        } else if (changes_.size() >= kMaxChanges) {
            *error = "frame: at most " + std::to_string(kMaxChanges) + " changes; drop them first";
            return false;
        } else {
            changes_.push_back(change);
        }
    }
    // The list from before is put back, so that the page does not show a change whose request
    // failed.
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
    // The empty list becomes an empty text of edits. The page is told whatever the answer, as the
    // list has already been emptied.
    bool ok = SendChanges(error);
    Changed();
    return ok;
}

// To be asked before ChangeSetting, which tests nothing itself. The key must be both reported by
// the running worker and described in the notes.
bool Studio::ReadsSetting(const SettingChange& change, std::string* error) {
    bool read = false;
    for (const auto& k : worker_.hello().settings)
        read = read || (k.value("section", "") == change.section && k.value("key", "") == change.key);
    const sim::SettingNote* note = sim::FindSettingNote(change.section, change.key);
    if (!read || !note) {
        *error = "key: [" + change.section + "] " + change.key + " is not a setting the module reads";
        return false;
    }
    // Nothing is restarted on a value the module would read otherwise than it is written.
    const sim::SettingReading reading = sim::ReadSettingText(*note, change.value);
    // The user's insistence lifts only this test of the value; an unknown key is refused above in
    // any case.
    if (!reading.problem.empty() && !change.anyway) {
        *error = "value: \"" + change.value + "\" " + reading.problem;
        return false;
    }
    return true;
}

bool Studio::ChangeSetting(const SettingChange& change, std::string* error) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        settings_.Change(change.section, change.key, change.value);
    }
    // Called after the block above has released settingsMutex_, since Restart locks it again. The
    // true keeps the worker without the changes, whose settings file is still the same.
    return Restart("a setting changed", error, true);
}

bool Studio::DiscardSettings(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        settings_.Discard();
    }
    return Restart("the settings' changes discarded", error, true);
}

bool Studio::DefaultSettings(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        for (const auto& k : worker_.hello().settings) {
            const sim::SettingNote* note = sim::FindSettingNote(k.value("section", ""), k.value("key", ""));
            // The defaults become changes like any typed on the page, so the user's file keeps its
            // values until a save. Where the file already holds the same text no change is
            // recorded, and a setting without a note is left alone.
            if (note) settings_.Change(note->section, note->key, sim::ModuleText(*note, note->byDefault));
        }
    }
    return Restart("the settings set to their defaults", error, true);
}

// The two locks are taken one after the other, never together, so the answer holds only for the
// moment it was asked.
bool Studio::HasChanges() {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        if (settings_.changed()) return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return !changes_.empty();
}

// Gives the worker that plays the run without the page's changes. With no changes that is the main
// worker itself; otherwise a second one, started at the first need and kept. It reads the settings
// file's own values and is not sent the scenario's changes here. Null comes with a line in error.
WorkerClient* Studio::WorkerBefore(std::string* error) {
    if (!HasChanges()) return &worker_;
    std::lock_guard<std::mutex> lock(beforeMutex_);
    // The process is looked at too, so one that has died since is started again rather than handed
    // out.
    if (beforeUp_ && before_.pid() > 0) return &before_;
    const std::string folder = BeforeFolder();
    bool copied = false;
    {
        std::lock_guard<std::mutex> settingsLock(settingsMutex_);
        // The folder remains from an earlier start, so one that exists is no failure. The settings
        // in it are written anew each time, from the file as last read.
        copied = (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && settings_.WriteFileCopy(folder, error);
    }
    if (!copied) {
        if (error->empty()) *error = "cannot make " + folder + ": " + strerror(errno);
        return nullptr;
    }
    if (!before_.Start(ServingSetup(folder))) {
        nlohmann::json status = before_.Status();
        *error = "the module before the changes did not start: " +
                 (status["failures"].empty() ? std::string("?") : status["failures"][0]["what"].get<std::string>());
        return nullptr;
    }
    beforeUp_ = true;
    return &before_;
}

bool Studio::SaveSettings(std::string* error) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        // A failed save returns before the restart, with the changes still held, so the user can
        // try again.
        if (!settings_.Save(error)) return false;
    }
    return Restart("the settings saved", error);
}

bool Studio::SaveScenario(std::string* path, std::string* error) {
    WorkerAnswer answer;
    protocol::ScenarioAnswer scenario;
    // The three tests run in this order and stop at the first failure: the request must come
    // through, the answer must not be an error, and only then is it read as a scenario.
    if (worker_.Ask(protocol::Encode(protocol::ScenarioRequest()), &answer, error) != WorkerClient::kOk ||
        protocol::IsError(answer.header, error) || !protocol::Decode(answer.header, &scenario, error))
        return false;
    // The text is the worker's own, not put together here from the list of changes.
    const std::string& text = scenario.text;
    *path = options_.scenarioOut;
    // Its folder, made as needed (a folder that cannot be made shows as the write's error).
    std::string failed;
    common::MakeFolders(common::FolderOf(*path), &failed);
    return common::WriteFileAtomic(*path, text.data(), text.size(), error);
}

// Two kinds of failure are told apart: refused true means the pack was turned down for what is in
// it, refused false with a false return means it failed otherwise. It starts as true for the early
// return below.
bool Studio::ExportPack(std::string* path, std::string* line, bool* refused) {
    *path = options_.packOut;
    *refused = true;
    std::string why;
    // After a refused build the sky being played is older than the user's folder, and a pack would
    // mix the two.
    if (sky_.refused(&why)) {
        *line = "the sky's database is not built: " + why;
        return false;
    }
    // Held while it is packed: a build meanwhile does not take it away.
    const std::shared_ptr<const PlayedFiles> played = sky_.playing();
    const std::string user = sim::SkyFolder(options_.play.module.files);
    texdb::PackSources in = texdb::FolderPack(user);
    // Only the database comes from the folder being played; the other files are taken from the
    // user's own sky folder.
    in.database = sim::SkyFolder(played->path);
    if (!options_.play.module.dome.empty()) in.dome = options_.play.module.dome;
    if (played->built) in.build = "the studio builds it once it has seen the change";
    std::string failed;
    common::MakeFolders(common::FolderOf(*path), &failed);
    const texdb::PackResult result = texdb::WritePack(in, *path, line);
    *refused = result == texdb::PackResult::kRefused;
    return result == texdb::PackResult::kWritten;
}

// Never below 1, even while the worker reports no frames, so the last frame's number, one less, is
// never negative.
long Studio::frames() {
    const long frames = worker_.frames();
    return frames > 0 ? frames : 1;
}

nlohmann::json Studio::State() {
    const protocol::Hello hello = worker_.hello();
    nlohmann::json settings = nlohmann::json::array();
    // settingsMutex_ is taken before mutex_ here, and WorkerBefore takes beforeMutex_ before
    // settingsMutex_. Code that needs two of them must keep this order, or two threads can wait
    // for each other.
    std::lock_guard<std::mutex> settingsLock(settingsMutex_);
    for (const auto& k : hello.settings) {
        nlohmann::json s = k;
        std::string section = k.value("section", ""), key = k.value("key", "");
        s["file"] = settings_.FileValue(section, key);
        s["changed"] = settings_.changed(section, key);
        // What it does, its kind and default, and what the module makes of its value.
        if (const sim::SettingNote* n = sim::FindSettingNote(section, key)) {
            const sim::SettingReading r =
                sim::ReadSettingText(*n, s.value("missing", false) ? "" : k.value("value", ""));
            s["note"] = {{"line", n->line},
                         {"kind", sim::KindName(n->kind)},
                         {"default", sim::ModuleText(*n, n->byDefault)},
                         {"defaultText", sim::ShortText(*n, n->byDefault)},
                         {"min", n->least},
                         {"max", n->most}};
            s["reading"] = {{"value", r.value}, {"text", sim::ShortText(*n, r.value)}, {"problem", r.problem}};
        }
        settings.push_back(s);
    }
    // Held up to the return, so the sequence number, the changes and the check in one answer
    // belong together.
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json changes = nlohmann::json::array();
    for (const Change& c : changes_) changes.push_back({{"frame", c.frame}, {"event", c.event}, {"line", c.line}});
    nlohmann::json check = check_;
    check["running"] = checkRunning_;
    // Each slot's texture as the database the worker plays stores it.
    std::shared_ptr<const SkyTextures> textures = sky_.textures();
    if (!textures) textures = std::make_shared<SkyTextures>();
    nlohmann::json slots = hello.slots;
    for (nlohmann::json& slot : slots) {
        const SkyTexture* t =
            slot["texture"].is_string() ? textures->Find(slot["texture"].get<std::string>()) : nullptr;
        if (t)
            slot["stored"] = {{"name", t->name},
                              {"encoding", t->encoding},
                              {"width", t->width},
                              {"height", t->height},
                              {"levels", t->levels},
                              {"bytes", t->bytes},
                              {"thumbnail", !t->thumbnail.empty()}};
    }
    std::string refusal;
    // Leaves the text empty when the last build was not refused, which is how the page tells the
    // two apart.
    sky_.refused(&refusal);
    return {{"sequence", sequence_},
            {"files",
             {{"files", options_.play.module.files},
              {"sky", sim::SkyFolder(options_.play.module.files)},
              {"settings", settings_.path()},
              {"scenario", options_.play.scenario},
              {"dome", options_.play.module.dome.empty() ? options_.play.module.files + "/texdb/celestrova/skybox.dff"
                                                         : options_.play.module.dome},
              {"scenarioOut", options_.scenarioOut},
              {"packOut", options_.packOut}}},
            {"sky",
             {{"database", textures->database},
              {"built", sky_.playing()->built},
              {"textures", textures->textures.size()},
              {"last", sky_.last()},
              {"refused", refusal}}},
            {"run", {{"frames", hello.frames}, {"fps", hello.fps}, {"clock", hello.clock}}},
            {"columns", hello.columns},
            {"settings", settings},
            {"settingsChanged", settings_.changed()},
            {"settingsError", copyError_},
            {"slots", slots},
            {"dome", hello.dome},
            {"check", check},
            {"changes", changes},
            {"worker", worker_.Status()},
            {"watch", watch_.how()},
            {"restart", lastRestart_},
            {"limits", PageLimits()}};
}

}  // namespace studio
