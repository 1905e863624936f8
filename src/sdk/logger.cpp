// The tagged log over Android's log: each message is formatted into a fixed stack buffer and
// handed to __android_log_write with the logger's tag.
//
// The one instance is constant-initialised, so it is usable before any start-up code has run.
#include <stdarg.h>
#include <stdio.h>

#include "sdk/sdk.h"

extern "C" int __android_log_write(int prio, const char* tag, const char* text);

static Logger loggerInstance("QRV Mod", true);
Logger* logger = &loggerInstance;  // the module's one logger

Logger::Logger() : tag("QRV Mod"), outputEnabled(true) {}

Logger* Logger::GetLogger() { return logger; }

void Logger::ToggleOutput(bool enable) { outputEnabled = enable; }

void Logger::SetTag(const char* newTag) { tag = newTag; }

// The one writer every operation ends in: 767 characters and a terminator, so longer messages
// are cut and nothing is allocated. With output off nothing is formatted.
static void WriteMessage(const Logger* source, eLogPrio prio, const char* tag, const char* fmt, va_list args) {
    if (!source->outputEnabled) return;
    char buffer[768];
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    __android_log_write(prio, tag, buffer);
}

void Logger::PrintV(eLogPrio prio, const char* fmt, va_list args) { WriteMessage(this, prio, tag, fmt, args); }

// The message goes out under the tag given with it; a null tag falls back to the logger's own.
void Logger::PrintTagV(eLogPrio prio, const char* messageTag, const char* fmt, va_list args) {
    WriteMessage(this, prio, messageTag != nullptr ? messageTag : tag, fmt, args);
}

void Logger::InfoV(const char* fmt, va_list args) { WriteMessage(this, LOGP_INFO, tag, fmt, args); }

void Logger::ErrorV(const char* fmt, va_list args) { WriteMessage(this, LOGP_ERROR, tag, fmt, args); }

void Logger::Print(eLogPrio prio, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    PrintV(prio, fmt, args);
    va_end(args);
}

void Logger::PrintTag(eLogPrio prio, const char* messageTag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    PrintTagV(prio, messageTag, fmt, args);
    va_end(args);
}

void Logger::Info(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    InfoV(fmt, args);
    va_end(args);
}

void Logger::Error(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ErrorV(fmt, args);
    va_end(args);
}
