#include "dome_writer.h"
