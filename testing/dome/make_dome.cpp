// make-dome OUT.dff [SEGMENTS] [TEXTURE]: writes the sky's dome model.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dome_writer.h"

// Checks the arguments, then builds the model twice: once in memory to learn whether the segment
// count fits, and again inside WriteDomeModel. A failure of the second can thus be put down to the
// file. Exit code 2 means bad arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: make-dome OUT.dff [SEGMENTS (default 32)] [TEXTURE (default skybox)]\n");
        return 2;
    }
    const char* out = argv[1];
    int segments = 32;
    const char* texture = argc > 3 ? argv[3] : "skybox";
    if (argc > 2) {
        char* end = nullptr;
        // strtol leaves errno alone on success, so an old value would look like an overflow.
        errno = 0;
        long value = strtol(argv[2], &end, 10);
        if (errno != 0 || end == argv[2] || *end != '\0' || value < 4 || value > 100000) {
            fprintf(stderr, "make-dome: SEGMENTS must be a whole number from 4 up, not \"%s\"\n", argv[2]);
            return 2;
        }
        segments = (int)value;
    }
    if (texture[0] == '\0' || strlen(texture) > 31) {
        fprintf(stderr, "make-dome: TEXTURE must have 1 to 31 characters\n");
        return 2;
    }
    // The count is (segments / 2 + 1) * (segments + 1): 361 gives 181 * 362 = 65522 and fits, 362
    // gives 66066 and does not.
    if (BuildDomeModel(segments, texture).empty()) {
        fprintf(stderr, "make-dome: %d segments give more vertices than 16-bit indices reach\n", segments);
        return 2;
    }
    if (!WriteDomeModel(out, segments, texture)) {
        fprintf(stderr, "make-dome: cannot write %s: %s\n", out, strerror(errno));
        return 1;
    }
    return 0;
}
