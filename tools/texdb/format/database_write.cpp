// The four files through common::AtomicFile (a temporary name beside each, removed on a signal by
// common::RemovePendingFiles), committed in the order that keeps a mix from reading.
#include "database_write.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "file_write.h"

namespace texdb {

namespace {

void SyncFolder(const std::string& folder) {
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool WriteDatabaseFiles(const std::string& folder, const std::string& name, const DatabaseFiles& files,
                        std::string* why, Sync sync) {
    // Written in this order, committed in it: the txt last.
    const Part parts[4] = {Part::kTmb, Part::kDat, Part::kToc, Part::kTxt};
    const std::string* bytes[4] = {&files.tmb, &files.dat, &files.toc, &files.txt};
    common::AtomicFile out[4];
    for (int i = 0; i < 4; i++) {
        const std::string path = PartPath(folder, name, parts[i]);
        if (!out[i].Open(path, why)) return false;
        if (!common::WriteAll(out[i].fd(), bytes[i]->data(), bytes[i]->size())) {
            *why = path + ": cannot be written: " + strerror(errno);
            return false;
        }
    }
    // The txt first: from then on the folder holds no set that reads. The others go before their
    // new files come, so that no rename replaces a file (which the file system may flush first).
    for (Part part : {Part::kTxt, Part::kTmb, Part::kDat, Part::kToc}) {
        const std::string old = PartPath(folder, name, part);
        if (unlink(old.c_str()) != 0 && errno != ENOENT) {
            *why = old + ": cannot be replaced: " + strerror(errno);
            return false;
        }
    }
    for (common::AtomicFile& file : out) {
        if (!(sync == Sync::kDurable ? file.SyncAndCommit(why) : file.Commit(why))) return false;
    }
    if (sync == Sync::kDurable) SyncFolder(folder);
    return true;
}

bool WriteDatabase(const std::string& folder, const Database& db, std::string* why, Sync sync) {
    DatabaseFiles files;
    if (!SerializeDatabase(db, &files, why)) return false;
    Database check;
    if (!ParseDatabase(files, folder, db.name, &check, why, false)) return false;
    return WriteDatabaseFiles(folder, db.name, files, why, sync);
}

}  // namespace texdb
