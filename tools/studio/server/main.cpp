// celestrova-studio: the real module live in the browser. Serves a page on which a sky maker
// sees what the module draws, live, while editing the sky folder: a native web server that
// starts a 32-bit worker (celestrova-studio-worker, beside it) to load the module, as
// celestrova-sim does, and never loads the module itself.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <limits.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "framing.h"
#include "front.h"
#include "paths.h"
#include "play_options.h"
#include "routes.h"
#include "studio.h"
#include "subprocess.h"

namespace {

const char* const kWorkerName = "celestrova-studio-worker";

int Usage(const std::string& message) {
    fprintf(stderr, "celestrova-studio: %s (see --help)\n", message.c_str());
    return 2;
}

int BadInput(const std::string& message) {
    fprintf(stderr, "celestrova-studio: %s\n", message.c_str());
    return 2;
}

// The worker: CELESTROVA_STUDIO_WORKER (a command line, e.g. with an emulator before it), else
// beside this program (installed) or one folder up (this build folder).
std::vector<std::string> FindWorker() {
    std::vector<std::string> command;
    if (const char* env = getenv("CELESTROVA_STUDIO_WORKER")) {
        std::istringstream words(env);
        std::string w;
        while (words >> w) command.push_back(w);
        if (!command.empty()) return command;
    }
    const std::string bin = common::ExecutableFolder();
    for (const std::string& dir : {bin, bin + "/.."}) {
        std::string path = dir + "/" + kWorkerName;
        if (access(path.c_str(), X_OK) == 0) return {path};
    }
    return {bin + "/" + kWorkerName};
}

// What the worker says of where the module, the sample data and the page are (within a minute:
// under an emulator too).
bool Locations(const std::vector<std::string>& worker, nlohmann::json* out) {
    std::vector<std::string> command = worker;
    command.push_back("--locations");
    std::string text, error;
    if (!studio::Capture(command, "the worker", 60000, &text, &error)) return false;
    *out = nlohmann::json::parse(text, nullptr, false);
    return out->is_object() && (*out)["data"].is_string() && (*out)["page"].is_string();
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// The sky's name: the folder that holds the files folder (mysky of mysky/files), or the files
// folder's own name when it is not called "files".
std::string SkyName(std::string files) {
    while (files.size() > 1 && files.back() == '/') files.pop_back();
    const size_t slash = files.rfind('/');
    const std::string name = files.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name != "files" || slash == std::string::npos || slash == 0) return name.empty() ? "sky" : name;
    return SkyName(files.substr(0, slash));
}

studio::Front* g_front = nullptr;

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> worker = FindWorker();
    nlohmann::json where;
    if (!Locations(worker, &where)) return BadInput("cannot run the worker " + worker.back());
    const std::string data = where["data"].get<std::string>();
    const std::string page = where["page"].get<std::string>();

    studio::StudioOptions o;
    o.worker = worker;
    o.play = sim::SampleDay(data);
    double timeoutSeconds = 10.0;
    CLI::App app{
        "celestrova-studio: the real Celestrova module live in the browser, while you edit the sky folder.\n"
        "Without options it serves the sample sky in " +
        data + " on http://127.0.0.1 (a free port)."};
    sim::AddPlayOptions(&app, &o.play);
    app.add_option("--port", o.port, "the port to listen on; 0: a free one")
        ->capture_default_str()
        ->check(CLI::Range(0, 65535));
    app.add_option("--host", o.host, "the address to listen on (anything but the loopback lets other machines in)")
        ->capture_default_str();
    app.add_option("--scenario-out", o.scenarioOut,
                   "where the scenario with the page's changes is saved (default: out/studio/NAME-studio.scn)")
        ->type_name("FILE");
    app.add_option("--pack-out", o.packOut,
                   "where the sky pack is exported (default: out/studio/NAME-sky.zip, NAME the folder of the files "
                   "folder)")
        ->type_name("FILE");
    app.add_option("--worker-timeout", timeoutSeconds, "seconds the worker may take to answer before it counts as hung")
        ->capture_default_str()
        ->check(CLI::Range(0.5, 600.0));
    if (int status = sim::ParseCommandLine(&app, argc, argv, Usage); status >= 0) return status;
    o.timeoutMs = (int)(timeoutSeconds * 1000);

    // The inputs, as celestrova-sim checks them; the worker and the files watched get absolute paths.
    sim::ModuleFiles& in = o.play.module;
    if (!common::IsReadableDirectory(in.files)) return BadInput("cannot read the files folder " + in.files);
    if (!common::IsReadableDirectory(in.files + "/texdb/celestrova"))
        return BadInput("the files folder has no readable texdb/celestrova/: " + in.files + "/texdb/celestrova");
    if (!common::IsReadableDirectory(in.settings)) return BadInput("cannot read the settings folder " + in.settings);
    if (!common::IsReadableFile(o.play.scenario)) return BadInput("cannot read the scenario file " + o.play.scenario);
    if (!in.dome.empty() && !common::IsReadableFile(in.dome)) return BadInput("cannot read the dome model " + in.dome);
    in.files = Absolute(in.files);
    in.settings = Absolute(in.settings);
    o.play.scenario = Absolute(o.play.scenario);
    in.dome = Absolute(in.dome);
    if (o.scenarioOut.empty()) {
        std::string name = o.play.scenario.substr(o.play.scenario.rfind('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".scn") == 0) name.resize(name.size() - 4);
        o.scenarioOut = "out/studio/" + name + "-studio.scn";
    }
    o.scenarioOut = Absolute(o.scenarioOut);
    if (o.packOut.empty()) o.packOut = "out/studio/" + SkyName(in.files) + "-sky.zip";
    o.packOut = Absolute(o.packOut);

    signal(SIGPIPE, SIG_IGN);
    // SIGINT and SIGTERM stop the server, which then ends the worker and removes its files. Held
    // back before the first thread starts, as every thread inherits the mask: a thread that took
    // them would end the process where it stands, its folders left behind.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    studio::RoutedServer server;
    const studio::FrontLimits limits;
    // What the answers say of the connection: the front closes it after that long idle.
    server.set_keep_alive_timeout(limits.idleMs / 1000);
    server.set_keep_alive_max_count(100000);
    server.set_payload_max_length(studio::kMaxBody);
    int port = o.port == 0 ? server.bind_to_any_port(o.host) : (server.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) return BadInput("cannot listen on " + o.host + ":" + std::to_string(o.port));
    o.port = port;

    studio::Studio studio;
    std::string error;
    if (!studio.Start(o, &error)) return BadInput(error);
    studio::AddRoutes(&server, &studio, page, port);

    std::string shown = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    printf("celestrova-studio: http://%s:%d/\n", shown.c_str(), port);
    printf("  sky      %s/texdb/celestrova\n  settings %s/Celestrova.SA\n  scenario %s\n", in.files.c_str(),
           in.settings.c_str(), o.play.scenario.c_str());
    if (!studio.databaseNote().empty()) printf("  note: %s\n", studio.databaseNote().c_str());
    fflush(stdout);

    studio::Front front(&server, limits, {"/events"});
    g_front = &front;
    std::thread waiter([stops] {
        int sig;
        sigwait(&stops, &sig);
        g_front->Stop();
    });
    waiter.detach();
    const bool served = front.Serve(&error);
    studio.Stop();
    front.EndStreams();
    if (!served) return BadInput(error);
    return 0;
}
