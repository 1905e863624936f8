// celestrova-studio-worker: the studio's 32-bit worker, started by celestrova-studio. It loads the
// real module through the stand-in loader into the stand-in game, as celestrova-sim does, and
// serves the server's requests over stdin and stdout:
//   celestrova-studio-worker --serve --files DIR --settings DIR --scenario FILE [--dome FILE]
//                            [--calendar-time SECONDS]
//   celestrova-studio-worker --check --files DIR --settings DIR [--dome FILE]   the check's findings, JSON
//   celestrova-studio-worker --locations      where its parts are (module, sample data, page, texdb), JSON
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "check.h"
#include "conductor.h"
#include "locations.h"
#include "module_loader.h"
#include "play_options.h"
#include "reports.h"
#include "sky_database.h"

#if !defined(CELESTROVA_PROGRAM_BUILD_DIR) || !defined(CELESTROVA_STUDIO_BUILD_PAGE) || \
    !defined(CELESTROVA_STUDIO_INSTALLED_PAGE)
#error "the worker's build folder and the page's build and installed places must be given"
#endif

namespace {

int Usage(const std::string& message) {
    fprintf(stderr, "celestrova-studio-worker: %s\n", message.c_str());
    fprintf(stderr,
            "usage: celestrova-studio-worker --serve --files DIR --settings DIR --scenario FILE [--dome FILE] "
            "[--calendar-time SECONDS]\n"
            "       celestrova-studio-worker --check --files DIR --settings DIR [--dome FILE]\n"
            "       celestrova-studio-worker --locations\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::Locations where = sim::FindLocations(CELESTROVA_PROGRAM_BUILD_DIR);
    sim::UseModule(where.module);
    sim::UseDatabaseBuilder(where.databaseBuilder);
    studio::WorkerOptions o;
    bool serve = false, check = false, locations = false;
    CLI::App app{"celestrova-studio-worker: the studio's 32-bit worker, started by celestrova-studio."};
    auto* serveFlag = app.add_flag("--serve", serve, "serve the server's requests on stdin and stdout");
    auto* checkFlag = app.add_flag("--check", check, "print the check's findings as JSON");
    auto* locationsFlag =
        app.add_flag("--locations", locations, "print where the module, the sample data and the page are, as JSON");
    serveFlag->excludes(checkFlag)->excludes(locationsFlag);
    checkFlag->excludes(serveFlag)->excludes(locationsFlag);
    locationsFlag->excludes(serveFlag)->excludes(checkFlag);
    sim::AddPlayOptions(&app, &o.play);
    app.add_option("--picture-fd", o.pictureFd, "memory shared with the server that raw pictures are written into")
        ->type_name("FD");
    if (int status = sim::ParseCommandLine(&app, argc, argv, Usage); status >= 0) return status;
    if (locations) {
        nlohmann::json l = {{"data", where.data},
                            {"module", where.module},
                            {"texdb", where.databaseBuilder},
                            {"page", where.Part(CELESTROVA_STUDIO_INSTALLED_PAGE, CELESTROVA_STUDIO_BUILD_PAGE)}};
        printf("%s\n", l.dump().c_str());
        return 0;
    }
    const sim::ModuleFiles& in = o.play.module;
    if (in.files.empty() || in.settings.empty()) return Usage("--files and --settings are needed");
    if (check) {
        sim::CheckResult result;
        std::string error;
        if (!sim::CheckFiles(in, &result, &error)) {
            fprintf(stderr, "celestrova-studio-worker: %s\n", error.c_str());
            return 2;
        }
        printf("%s\n", studio::CheckReport(result).dump().c_str());
        return 0;
    }
    if (!serve) return Usage("--serve, --check or --locations");
    if (o.play.scenario.empty()) return Usage("--scenario is needed");
    return studio::RunConductor(o);
}
