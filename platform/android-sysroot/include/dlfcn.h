// Android's dynamic linker interface as libdl.so gives it at API 21 on 32-bit ARM. The mode values
// are bionic's, not glibc's: on 32-bit bionic RTLD_NOW is 0 and RTLD_GLOBAL is 2.
#pragma once

#include <sys/cdefs.h>

__BEGIN_DECLS

#define RTLD_NOW 0
#define RTLD_LAZY 1
#define RTLD_LOCAL 0
#define RTLD_GLOBAL 2
#define RTLD_NOLOAD 4
#define RTLD_NODELETE 0x01000

#define RTLD_DEFAULT ((void*)0xffffffff)
#define RTLD_NEXT ((void*)0xfffffffe)

void* dlopen(const char* filename, int flag);
void* dlsym(void* handle, const char* symbol);

__END_DECLS
