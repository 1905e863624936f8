// Copies text into a fixed record field, cut to fit and always terminated (null reads as "").
#pragma once

#include <string.h>

inline void CopyCut(char* dst, size_t size, const char* src) {
    if (!src) src = "";
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}
