// celestrova-texdb check FOLDER: one line per finding, "FILE: error: ..." or "FILE: note: ...",
// then a summary; exit status 1 when there is an error, 2 when the folder holds no database.
#include <stdio.h>

#include "commands.h"
#include "database_check.h"

namespace tool {

int Check(const std::string& folder, const std::string& name) {
    if (!texdb::HasDatabase(folder, name))
        return Refuse(folder + ": holds no database " + name + " (no " +
                      texdb::PartPath(folder, name, texdb::Part::kTxt) + ")");
    texdb::Database db;
    const std::vector<texdb::Finding> findings = texdb::CheckFolder(folder, name, &db);
    int errors = 0;
    for (const texdb::Finding& f : findings) {
        const std::string where = f.line ? f.file + ":" + std::to_string(f.line) : f.file;
        printf("%s: %s: %s\n", where.c_str(), f.error ? "error" : "note", f.text.c_str());
        errors += f.error;
    }
    if (errors)
        printf("celestrova-texdb: %d problem%s\n", errors, errors == 1 ? "" : "s");
    else
        printf("celestrova-texdb: no problems in %s: %zu textures\n",
               texdb::PartPath(folder, name, texdb::Part::kTxt).c_str(), db.full.size());
    return errors ? 1 : 0;
}

}  // namespace tool
