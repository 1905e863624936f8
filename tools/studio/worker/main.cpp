// celestrova-studio-worker: the studio's 32-bit worker, started by celestrova-studio. It loads the
// real module through the stand-in loader into the stand-in game, as celestrova-sim does, and
// serves the server's requests over stdin and stdout:
//   celestrova-studio-worker --serve --files DIR --settings DIR --scenario FILE [--dome FILE]
//                            [--calendar-time SECONDS]
//   celestrova-studio-worker --check --files DIR --settings DIR [--dome FILE]   the check's findings, JSON
//   celestrova-studio-worker --locations                                         where its parts are, JSON
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>
#include <string>

#include "check.h"
#include "conductor.h"
#include "files.h"
#include "locations.h"
#include "reports.h"
#include "session.h"

#if !defined(CELESTROVA_STUDIO_BUILD_PAGE) || !defined(CELESTROVA_STUDIO_INSTALLED_PAGE)
#error "the page's build and installed places must be given"
#endif

namespace {

// Reads the command line and does one of three jobs: prints where the parts are, checks the files,
// or hands over to RunConductor, whose result becomes the exit status. The module's place is set
// before any of them. Each mode is settled before the arguments it does not need are asked for, so
// the order of the tests in main matters. Wrong usage ends with status 2 and leaves stdout empty
// for whoever reads the JSON.
int Usage(const char* message) {
    fprintf(stderr, "celestrova-studio-worker: %s\n", message);
    fprintf(stderr,
            "usage: celestrova-studio-worker --serve --files DIR --settings DIR --scenario FILE [--dome FILE] "
            "[--calendar-time SECONDS]\n"
            "       celestrova-studio-worker --check --files DIR --settings DIR [--dome FILE]\n"
            "       celestrova-studio-worker --locations\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::Locations where = sim::FindLocations();
    sim::UseModule(where.module);
    std::string mode;
    studio::WorkerOptions o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument and steps over it. It is called only once the option's name has
        // matched, so no other option loses its argument. At the end of the line it returns false
        // and the option falls through to the last branch: a closing --files is reported as an
        // unknown argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string calendar, fd;
        if (a == "--serve" || a == "--check" || a == "--locations") {
            mode = a;
        } else if ((a == "--files" && value(&o.files)) || (a == "--settings" && value(&o.settings)) ||
                   (a == "--scenario" && value(&o.scenario)) || (a == "--dome" && value(&o.dome))) {
        } else if (a == "--picture-fd" && value(&fd)) {
            o.pictureFd = atoi(fd.c_str());
        } else if (a == "--calendar-time" && value(&calendar)) {
            char* end = nullptr;
            o.calendarTime = strtoll(calendar.c_str(), &end, 10);
            // The number must reach the end of the text, so 12x is refused. Empty text needs its
            // own test because it leaves *end at the terminator too. Negative values are refused,
            // as -1 already means the real clock.
            if (calendar.empty() || *end || o.calendarTime < 0)
                return Usage("--calendar-time: a whole number of seconds");
        } else {
            return Usage(("unknown argument " + a).c_str());
        }
    }
    // Answered before the folders are asked for, so it works with no other argument.
    if (mode == "--locations") {
        // An installed worker looks for the page from its own folder, and one in the build tree
        // uses the place fixed when it was built.
        nlohmann::json l = {
            {"data", where.data},
            {"module", where.module},
            {"page", where.installed ? sim::JoinPath(sim::ExecutableFolder(), CELESTROVA_STUDIO_INSTALLED_PAGE)
                                     : std::string(CELESTROVA_STUDIO_BUILD_PAGE)}};
        printf("%s\n", l.dump().c_str());
        return 0;
    }
    if (o.files.empty() || o.settings.empty()) return Usage("--files and --settings are needed");
    if (mode == "--check") {
        sim::CheckResult result;
        std::string error;
        // False means that the check could not be made. Errors found in the files are part of the
        // report and still end with status 0, so a caller has to read the JSON to learn of them.
        if (!sim::CheckFiles({o.files, o.settings, o.dome}, &result, &error)) {
            fprintf(stderr, "celestrova-studio-worker: %s\n", error.c_str());
            return 2;
        }
        printf("%s\n", studio::CheckReport(result).dump().c_str());
        return 0;
    }
    // A command line that names no mode but gives both folders ends here.
    if (mode != "--serve") return Usage("--serve, --check or --locations");
    if (o.scenario.empty()) return Usage("--scenario is needed");
    return studio::RunConductor(o);
}
