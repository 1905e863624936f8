// The stdlib functions of Android's libc that the module calls (API 21, 32-bit ARM).
#pragma once

#include <stddef.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

#define RAND_MAX 0x7fffffff

int atoi(const char* s);
double atof(const char* s);
void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void free(void* p);
void srand(unsigned int seed);
int rand(void);

__END_DECLS
