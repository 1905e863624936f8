// Control and inspection of the stand-in Android log, liblog.so.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// One sequence shared by every stand-in, so that events of the loader, the game and the log can
// be put in the order in which they happened.
int standin_seq_next(void);

struct StandinLogLine {
    int seq;
    int prio;
    char tag[64];
    char text[1024];
};

int standin_log_count(void);
const struct StandinLogLine* standin_log_get(int index);
void standin_log_clear(void);
// Also print each message on stderr as "prio tag: text" (the simulator shows them this way).
void standin_log_set_echo(int on);

#ifdef __cplusplus
}
#endif
