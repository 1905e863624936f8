// The string functions of Android's libc that the module calls (API 21, 32-bit ARM).
#pragma once

#include <stddef.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

char* strncpy(char* dst, const char* src, size_t n);
int strcmp(const char* a, const char* b);
size_t strlen(const char* s);
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
void* memmove(void* dst, const void* src, size_t n);

__END_DECLS
