/*
 * Puts the findings CheckFiles gathers into words on stdout and turns their error count into the
 * exit status, so notes alone still give 0.
 */
#include "check_lines.h"

#include <stdio.h>

#include <string>

#include "check.h"

namespace sim {

int RunCheck(const ModuleFiles& o) {
    CheckResult r;
    std::string error;
    if (!CheckFiles(o, &r, &error)) {
        fprintf(stderr, "celestrova-sim: %s\n", error.c_str());
        return 2;
    }
    for (const CheckFinding& f : r.findings) {
        std::string where = f.line ? f.file + ":" + std::to_string(f.line) : f.file;
        printf("%s: %s: %s\n", where.c_str(), f.error ? "error" : "note", f.text.c_str());
    }
    if (r.errors == 0)
        printf("celestrova-sim: no problems in %s, %s and %s\n", r.manifest.c_str(), r.settings.c_str(),
               r.dome.c_str());
    else
        printf("celestrova-sim: %d problem%s\n", r.errors, r.errors == 1 ? "" : "s");
    return r.errors == 0 ? 0 : 1;
}

}  // namespace sim
