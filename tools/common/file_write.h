// Writing: everything to a descriptor, and files replaced whole. A replaced file is written under
// a temporary name beside its final one and renamed over it when complete, so the final name holds
// the old file or the new one, never half of one.
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#include <string>

namespace common {

// Writes all `size` bytes, retried when a signal interrupts; false on an error.
bool WriteAll(int fd, const void* data, size_t size);

// A file being written under a temporary name beside its final one: dropped unless committed.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, as a new file is made (0666 less the umask); false with a
    // reason (and errno saying why).
    bool Open(const std::string& path, std::string* error);
    int fd() const { return fd_; }
    // The file as a stdio stream, opened at the first call; Commit flushes and closes it.
    FILE* stream();
    const std::string& temp_path() const { return temp_; }
    // Gives the file `mode`, whatever the umask; false with a reason.
    bool SetMode(mode_t mode, std::string* error);
    // Closes the file and renames it over its final name; false with a reason (a write error
    // included), the temporary file removed.
    bool Commit(std::string* error);
    // The same once the file's bytes are on the disk: a file the user keeps.
    bool SyncAndCommit(std::string* error);
    // Closes and removes the temporary file.
    void Abandon();

private:
    bool Finish(bool sync, std::string* error);

    std::string path_, temp_;
    int fd_ = -1;
    FILE* stream_ = nullptr;  // over a copy of fd_
    int slot_ = -1;           // in the table of files to remove on a signal
};

// `data` as the whole of `path`, as a new file is made; a run's outputs and scratch copies, which
// a run writes again (not waited onto the disk). False with a reason.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error);

// `bytes` as the whole of `path`, with `mode` whatever the umask, on the disk before it takes the
// name: a file the user keeps. False with a reason.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode, std::string* error);

// Removes every temporary file still open; safe in a signal handler, before the process ends.
void RemovePendingFiles();

}  // namespace common
