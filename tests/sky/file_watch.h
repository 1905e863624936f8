// Watching the module's file opening from inside the test executable: fopen and fclose are
// defined here (the module binds to them through -rdynamic) and record the manifest's opening
// and closing, stamped from the stand-ins' shared sequence.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

struct WatchedOpen {
    int seq;
    std::string path;
    std::string mode;
    FILE* file;  // null when the open failed
    bool closed;
};

struct WatchedClose {
    int seq;
    FILE* file;
};

// Opens and closes of files whose path ends with `suffix`, since the last WatchFiles call.
void WatchFiles(const char* suffix);
const std::vector<WatchedOpen>& WatchedOpens();
const std::vector<WatchedClose>& WatchedCloses();
