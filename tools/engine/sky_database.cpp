// The builder runs as a child with its stderr read back: its one line says what it refused.
#include "sky_database.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "database.h"
#include "database_check.h"
#include "file_read.h"
#include "sky_folder.h"

extern char** environ;

namespace sim {

namespace {

std::string g_builder;

}  // namespace

void UseDatabaseBuilder(const std::string& program) { g_builder = program; }
const std::string& DatabaseBuilder() { return g_builder; }

// The database test comes first, so a folder that already has one is never rebuilt. A folder with
// neither a database nor PNGs gives false too: there is nothing to build from.
bool NeedsDatabase(const std::string& files) {
    const std::string sky = SkyFolder(files);
    return !texdb::HasDatabase(sky, texdb::kSkyDatabase) && !texdb::PngFiles(sky).empty();
}

bool BuildSkyDatabase(const std::string& files, const std::string& dir, std::string* error) {
    // Until UseDatabaseBuilder has been called the path is empty and this test fails, so the
    // caller gets a plain message before a pipe or a child exists.
    if (access(g_builder.c_str(), X_OK) != 0) {
        *error = "the texture database builder is not built: " + g_builder;
        return false;
    }
    const std::string from = SkyFolder(files), into = SkyFolder(dir);
    // The array borrows its pointers from g_builder, from and into, which must stay unchanged
    // until posix_spawn returns. The null ends the list.
    const char* argv[] = {g_builder.c_str(), "build", from.c_str(), "--out", into.c_str(), "--scratch", nullptr};
    int err[2];
    if (pipe(err) != 0) {
        *error = "cannot start " + g_builder;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // A caller that holds signals back (the studio's server) does not pass that on.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The empty mask takes effect only with this flag; without it the child would inherit the
    // caller's blocked signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int rc = posix_spawn(&pid, g_builder.c_str(), &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's copy of the write end has to go before the read, or ReadToEnd would wait for an
    // end of file that never comes.
    close(err[1]);
    std::string said;
    // Reading comes before waitpid: a child that filled the pipe would block on its write while
    // the parent waited for its exit.
    common::ReadToEnd(err[0], &said);
    close(err[0]);
    int status = 0;
    // pid is valid only when the spawn succeeded, so rc is tested first.
    if (rc == 0 && waitpid(pid, &status, 0) != pid) rc = -1;
    if (rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    const size_t last = said.rfind('\n');
    *error = said.empty() ? "the texture database builder failed: " + g_builder
                          : said.substr(last == std::string::npos ? 0 : last + 1);
    return false;
}

std::string BuiltDatabaseNote(const std::string& files) {
    const std::string sky = SkyFolder(files);
    return "built the texture database of the " + std::to_string(texdb::PngFiles(sky).size()) + " PNGs in " + sky +
           " into a scratch folder (the folder itself is not written; celestrova-texdb build makes the game's)";
}

std::string CheckedWithBuiltNote(const std::string& files) {
    const std::string sky = SkyFolder(files);
    return "no texture database: checked with the one built from its " + std::to_string(texdb::PngFiles(sky).size()) +
           " PNGs; the game needs it built (celestrova-texdb build " + sky + ")";
}

}  // namespace sim
