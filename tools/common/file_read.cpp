// read(2) in loops; a path is opened without blocking and looked at before it is read.
#include "file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    // O_NONBLOCK: opening a pipe with no writer would wait for one. A regular file ignores it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes->clear();
        bytes->reserve((size_t)st.st_size);
        ok = ReadToEnd(fd, bytes);
    }
    close(fd);
    return ok;
}

size_t ReadFull(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    return done;
}

bool ReadToEnd(int fd, std::string* bytes) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->append(buf, (size_t)n);
    }
}

}  // namespace common
