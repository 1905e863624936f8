// The stdio functions of Android's libc that the module calls (API 21, 32-bit ARM).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

typedef struct __sFILE FILE;

FILE* fopen(const char* path, const char* mode);
char* fgets(char* buf, int size, FILE* fp);
int fclose(FILE* fp);
int sscanf(const char* s, const char* fmt, ...) __attribute__((__format__(scanf, 2, 3)));
int snprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((__format__(printf, 3, 4)));
int vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) __attribute__((__format__(printf, 3, 0)));

__END_DECLS
