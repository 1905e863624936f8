// write(2) in loops; temporary files named ".NAME.tmpPID-N" beside their final names, kept in a
// fixed table for a signal handler to remove.
#include "file_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace common {

namespace {

// The temporary names of files being written, for removal when the process is interrupted:
// fixed storage, so that the signal handler reads it without allocating. A slot is claimed
// (busy), then filled and published (ready).
const int kMaxPending = 32;
struct Pending {
    std::atomic<bool> busy{false}, ready{false};
    char path[1024];
};
Pending g_pending[kMaxPending];

int AddPending(const std::string& temp) {
    if (temp.size() >= sizeof g_pending[0].path) return -1;
    for (int i = 0; i < kMaxPending; i++) {
        bool expected = false;
        if (!g_pending[i].busy.compare_exchange_strong(expected, true)) continue;
        memcpy(g_pending[i].path, temp.c_str(), temp.size() + 1);
        g_pending[i].ready = true;
        return i;
    }
    return -1;  // more at once than the table holds: those are left if the process is interrupted
}

void DropPending(int slot) {
    if (slot < 0) return;
    g_pending[slot].ready = false;
    g_pending[slot].busy = false;
}

// Unique in the process (threads may write the same file at once) and among processes.
std::string TempNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".tmp" + std::to_string((long)getpid()) + "-" + std::to_string(counter++);
}

std::string CannotWrite(const std::string& path, int error) { return "cannot write " + path + ": " + strerror(error); }

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& path, std::string* error) {
    Abandon();
    path_ = path;
    // A name left by an earlier process of the same number is passed over.
    for (int attempt = 0; attempt < 100 && fd_ < 0; attempt++) {
        temp_ = TempNameFor(path);
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int saved = errno;
        *error = CannotWrite(path, saved);
        errno = saved;
        return false;
    }
    slot_ = AddPending(temp_);
    return true;
}

bool AtomicFile::SetMode(mode_t mode, std::string* error) {
    if (fd_ >= 0 && fchmod(fd_, mode) == 0) return true;
    *error = CannotWrite(path_, fd_ >= 0 ? errno : EBADF);
    return false;
}

FILE* AtomicFile::stream() {
    if (!stream_ && fd_ >= 0) {
        const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        stream_ = copy >= 0 ? fdopen(copy, "wb") : nullptr;
        if (copy >= 0 && !stream_) close(copy);
    }
    return stream_;
}

bool AtomicFile::Commit(std::string* error) { return Finish(false, error); }

bool AtomicFile::SyncAndCommit(std::string* error) { return Finish(true, error); }

bool AtomicFile::Finish(bool sync, std::string* error) {
    if (fd_ < 0) {
        *error = CannotWrite(path_, EBADF);
        return false;
    }
    bool ok = true;
    int saved = 0;
    if (stream_) {
        ok = fflush(stream_) == 0 && !ferror(stream_);
        saved = errno;
        if (fclose(stream_) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        stream_ = nullptr;
    }
    if (ok && sync && fsync(fd_) != 0) {
        ok = false;
        saved = errno;
    }
    if (close(fd_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    fd_ = -1;
    if (ok && rename(temp_.c_str(), path_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        unlink(temp_.c_str());
        *error = CannotWrite(path_, saved);
    }
    DropPending(slot_);
    slot_ = -1;
    return ok;
}

void AtomicFile::Abandon() {
    if (stream_) fclose(stream_);
    stream_ = nullptr;
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
    DropPending(slot_);
    slot_ = -1;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) return false;
    if (!WriteAll(file.fd(), data, size)) {
        *error = CannotWrite(path, errno);
        return false;
    }
    return file.Commit(error);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error) || !file.SetMode(mode, error)) return false;
    if (!WriteAll(file.fd(), bytes.data(), bytes.size())) {
        *error = CannotWrite(path, errno);
        return false;
    }
    return file.SyncAndCommit(error);
}

void RemovePendingFiles() {
    for (Pending& p : g_pending) {
        if (p.ready) unlink(p.path);
    }
}

}  // namespace common
