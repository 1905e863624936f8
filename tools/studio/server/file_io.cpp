// stdio for reading; open, write, fsync and rename for the replacing.
#include "file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace studio {

// A slash at index 0 is its own case, as cutting there would leave an empty string: "/a" gives
// "/", "a/b" gives "a".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadWholeFile(const std::string& path, std::string* text) {
    struct stat st;
    // A folder or a pipe, whose opening could block, is refused here with *text untouched.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart. After an error
    // *text holds what was read before it.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode, std::string* error) {
    std::string temp = path + ".studio-" + std::to_string((long)getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may take only part of the text, so `done` moves on by what it took. Empty text
        // skips the loop and gives an empty file.
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += (size_t)n;
    }
    // The data is synced before the rename gives it the name. fsync and close stand left of && so
    // that they run after a failed write too.
    if (fd >= 0) ok = (fsync(fd) == 0) && ok;
    if (fd >= 0) ok = (close(fd) == 0) && ok;
    if (ok) chmod(temp.c_str(), mode);  // the mode the file had, whatever the umask
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace studio
