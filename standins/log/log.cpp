// liblog.so: the stand-in Android log. Records each message with its priority and tag, and, for
// the simulator, prints it. Also owns the one sequence counter shared by every stand-in, so that
// events of the loader, the game and the log can be put in the order they happened.
#include "standin/log.h"
#include "common/copy_cut.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

std::atomic<int> g_seq{0};
// A deque keeps the records in place while more are added, so pointers handed out stay valid.
std::deque<StandinLogLine> g_lines;
bool g_echo = false;

}  // namespace

extern "C" {

int standin_seq_next(void) { return ++g_seq; }

__attribute__((visibility("default"))) int __android_log_write(int prio, const char* tag, const char* text) {
    StandinLogLine line{};
    line.seq = standin_seq_next();
    line.prio = prio;
    CopyCut(line.tag, sizeof line.tag, tag);
    CopyCut(line.text, sizeof line.text, text);
    g_lines.push_back(line);
    if (g_echo) fprintf(stderr, "%d %s: %s\n", prio, tag ? tag : "", text ? text : "");
    // Android answers with the number of bytes written; the module ignores it.
    return 1;
}

int standin_log_count(void) { return static_cast<int>(g_lines.size()); }

const StandinLogLine* standin_log_get(int index) {
    if (index < 0 || index >= static_cast<int>(g_lines.size())) return nullptr;
    return &g_lines[static_cast<size_t>(index)];
}

void standin_log_clear(void) { g_lines.clear(); }

void standin_log_set_echo(int on) { g_echo = on != 0; }

}  // extern "C"
