// Android's time() (API 21, 32-bit ARM: time_t is a 32-bit long).
#pragma once

#include <stddef.h>
#include <sys/cdefs.h>

__BEGIN_DECLS

typedef long time_t;

time_t time(time_t* t);

__END_DECLS
