#include "database_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace texdb {

namespace {

// Temporary names being written, for removal when the process is interrupted: fixed storage, so
// that a signal handler reads it without allocating.
const int kPending = 4;
char g_pending[kPending][1024];

void SetPending(int i, const std::string& path) { snprintf(g_pending[i], sizeof g_pending[i], "%s", path.c_str()); }

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// Writes the file under its temporary name, synced to disk with `sync`.
bool WriteTemporary(const std::string& temp, const void* data, size_t size, bool sync, std::string* why,
                    const std::string& shown) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        *why = shown + ": cannot be written: " + strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, data, size) && (!sync || fsync(fd) == 0);
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) *why = shown + ": cannot be written: " + strerror(saved ? saved : errno);
    return ok;
}

void SyncFolder(const std::string& folder) {
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool WriteDatabaseFiles(const std::string& folder, const std::string& name, const DatabaseFiles& files,
                        std::string* why, Sync sync) {
    const bool durable = sync == Sync::kDurable;
    const Part order[kPending] = {Part::kTmb, Part::kDat, Part::kToc, Part::kTxt};
    std::string finals[kPending], temps[kPending];
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    bool ok = true;
    for (int i = 0; i < kPending && ok; i++) {
        finals[i] = PartPath(folder, name, order[i]);
        temps[i] = dir + "." + finals[i].substr(dir.size()) + ".tmp" + std::to_string((long)getpid());
        SetPending(i, temps[i]);
        const void* data = order[i] == Part::kTxt   ? (const void*)files.txt.data()
                           : order[i] == Part::kTmb ? (const void*)files.tmb.data()
                           : order[i] == Part::kDat ? (const void*)files.dat.data()
                                                    : (const void*)files.toc.data();
        size_t size = order[i] == Part::kTxt   ? files.txt.size()
                      : order[i] == Part::kTmb ? files.tmb.size()
                      : order[i] == Part::kDat ? files.dat.size()
                                               : files.toc.size();
        ok = WriteTemporary(temps[i], data, size, durable, why, finals[i]);
    }
    // The txt first: from then on the folder holds no set that reads. The others go before their
    // new files come, so that no rename replaces a file (which the file system may flush first).
    const int removal[kPending] = {3, 0, 1, 2};
    for (int r = 0; r < kPending && ok; r++) {
        const std::string& old = finals[removal[r]];
        if (unlink(old.c_str()) != 0 && errno != ENOENT) {
            *why = old + ": cannot be replaced: " + strerror(errno);
            ok = false;
        }
    }
    for (int i = 0; i < kPending && ok; i++) {
        if (rename(temps[i].c_str(), finals[i].c_str()) != 0) {
            *why = finals[i] + ": cannot be written: " + strerror(errno);
            ok = false;
        } else {
            g_pending[i][0] = 0;
        }
    }
    for (int i = 0; i < kPending; i++) {
        if (g_pending[i][0]) unlink(g_pending[i]);
        g_pending[i][0] = 0;
    }
    if (ok && durable) SyncFolder(folder);
    return ok;
}

bool WriteDatabase(const std::string& folder, const Database& db, std::string* why, Sync sync) {
    DatabaseFiles files;
    if (!SerializeDatabase(db, &files, why)) return false;
    Database check;
    if (!ParseDatabase(files, folder, db.name, &check, why, false)) return false;
    return WriteDatabaseFiles(folder, db.name, files, why, sync);
}

void RemovePendingTemporaries() {
    for (int i = 0; i < kPending; i++) {
        if (g_pending[i][0]) unlink(g_pending[i]);
    }
}

}  // namespace texdb
