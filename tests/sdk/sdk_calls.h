// Calls into the loaded module's SDK classes through their exported names. The suites do not
// link the module: the stand-in loader opens it at run time, so every member is looked up by its
// mangled name and called with the object as its first argument, as the C++ ABI passes it.
// The class layouts are the suites' own (module_layouts.h).
#pragma once

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "module_layouts.h"
#include "standin/qrv.h"

namespace sdk {

// va_list is mangled per target ABI.
#if defined(__arm__)
#define SDK_VA "St9__va_list"
#else
#define SDK_VA "Pc"
#endif

// The module's exported function of that name. Going on without it would only crash later, so
// its absence ends the test process with the name on stderr.
template <class F>
F* Fn(const char* mangled) {
    void* p = qrv_module_symbol(mangled);
    if (!p) {
        fprintf(stderr, "the module exports no %s\n", mangled);
        abort();
    }
    return reinterpret_cast<F*>(p);
}

// ---- ModInfo ----

// Runs the record's constructor on 176 bytes of the caller's.
inline void ConstructModInfo(void* record, const char* id, const char* name, const char* version, const char* author) {
    Fn<void(void*, const char*, const char*, const char*, const char*)>("_ZN7ModInfoC1EPKcS1_S1_S1_")(record, id, name,
                                                                                                      version, author);
}

// ---- Logger ----

inline void ConstructLogger(void* at) { Fn<void(void*)>("_ZN6LoggerC1Ev")(at); }
inline Logger* GetLogger() { return Fn<Logger*()>("_ZN6Logger9GetLoggerEv")(); }
inline void ToggleOutput(Logger* l, bool on) { Fn<void(Logger*, bool)>("_ZN6Logger12ToggleOutputEb")(l, on); }
inline void SetTag(Logger* l, const char* tag) { Fn<void(Logger*, const char*)>("_ZN6Logger6SetTagEPKc")(l, tag); }

// The variadic members, called directly: auto print = sdk::Print(); print(l, eLogPrio(5), "%d", 1).
inline auto Print() { return Fn<void(Logger*, eLogPrio, const char*, ...)>("_ZN6Logger5PrintE8eLogPrioPKcz"); }
inline auto PrintTag() {
    return Fn<void(Logger*, eLogPrio, const char*, const char*, ...)>("_ZN6Logger8PrintTagE8eLogPrioPKcS2_z");
}
inline auto Info() { return Fn<void(Logger*, const char*, ...)>("_ZN6Logger4InfoEPKcz"); }
inline auto Error() { return Fn<void(Logger*, const char*, ...)>("_ZN6Logger5ErrorEPKcz"); }

// The va_list members, reached through a variadic helper that makes the list.
inline void PrintV(Logger* l, eLogPrio prio, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Fn<void(Logger*, eLogPrio, const char*, va_list)>("_ZN6Logger6PrintVE8eLogPrioPKc" SDK_VA)(l, prio, fmt, args);
    va_end(args);
}
inline void PrintTagV(Logger* l, eLogPrio prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Fn<void(Logger*, eLogPrio, const char*, const char*, va_list)>("_ZN6Logger9PrintTagVE8eLogPrioPKcS2_" SDK_VA)(
        l, prio, tag, fmt, args);
    va_end(args);
}
inline void InfoV(Logger* l, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Fn<void(Logger*, const char*, va_list)>("_ZN6Logger5InfoVEPKc" SDK_VA)(l, fmt, args);
    va_end(args);
}
inline void ErrorV(Logger* l, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Fn<void(Logger*, const char*, va_list)>("_ZN6Logger6ErrorVEPKc" SDK_VA)(l, fmt, args);
    va_end(args);
}

// ---- Config ----

inline void ConstructConfig(Config* at, const char* name) {
    Fn<void(Config*, const char*)>("_ZN6ConfigC1EPKc")(at, name);
}
inline void Init(Config* c) { Fn<void(Config*)>("_ZN6Config4InitEv")(c); }
inline void Save(Config* c) { Fn<void(Config*)>("_ZN6Config4SaveEv")(c); }

// Entries live for the life of the module and the store keeps no list of them; the suites keep
// each one reachable, so that a leak check at exit does not count them as lost.
inline ConfigEntry* Keep(ConfigEntry* e) {
    static ConfigEntry* kept[256];
    static unsigned count;
    if (e && count < sizeof kept / sizeof kept[0]) kept[count++] = e;
    return e;
}

inline ConfigEntry* BindString(Config* c, const char* key, const char* def, const char* section) {
    return Keep(Fn<ConfigEntry*(Config*, const char*, const char*, const char*)>("_ZN6Config4BindEPKcS1_S1_")(
        c, key, def, section));
}
inline ConfigEntry* BindInt(Config* c, const char* key, int def, const char* section) {
    return Keep(
        Fn<ConfigEntry*(Config*, const char*, int, const char*)>("_ZN6Config4BindEPKciS1_")(c, key, def, section));
}
inline ConfigEntry* BindFloat(Config* c, const char* key, float def, const char* section) {
    return Keep(
        Fn<ConfigEntry*(Config*, const char*, float, const char*)>("_ZN6Config4BindEPKcfS1_")(c, key, def, section));
}
inline ConfigEntry* BindBool(Config* c, const char* key, bool def, const char* section) {
    return Keep(
        Fn<ConfigEntry*(Config*, const char*, bool, const char*)>("_ZN6Config4BindEPKcbS1_")(c, key, def, section));
}
inline ConfigEntry* BindColor(Config* c, const char* key, rgba_t def, const char* section) {
    return Keep(Fn<ConfigEntry*(Config*, const char*, rgba_t, const char*)>("_ZN6Config4BindEPKc6rgba_tS1_")(
        c, key, def, section));
}

inline const char* GetString(Config* c, const char* key, const char* def, const char* section) {
    return Fn<const char*(Config*, const char*, const char*, const char*)>("_ZN6Config9GetStringEPKcS1_S1_")(
        c, key, def, section);
}
inline int GetInt(Config* c, const char* key, int def, const char* section) {
    return Fn<int(Config*, const char*, int, const char*)>("_ZN6Config6GetIntEPKciS1_")(c, key, def, section);
}
inline float GetFloat(Config* c, const char* key, float def, const char* section) {
    return Fn<float(Config*, const char*, float, const char*)>("_ZN6Config8GetFloatEPKcfS1_")(c, key, def, section);
}
inline bool GetBool(Config* c, const char* key, bool def, const char* section) {
    return Fn<bool(Config*, const char*, bool, const char*)>("_ZN6Config7GetBoolEPKcbS1_")(c, key, def, section);
}
inline rgba_t GetColor(Config* c, const char* key, rgba_t def, const char* section) {
    return Fn<rgba_t(Config*, const char*, rgba_t, const char*)>("_ZN6Config8GetColorEPKc6rgba_tS1_")(c, key, def,
                                                                                                      section);
}

inline ConfigEntry*& LastEntry() {
    void* p = qrv_module_symbol("_ZN6Config10pLastEntryE");
    if (!p) {
        fprintf(stderr, "the module exports no Config::pLastEntry\n");
        abort();
    }
    return *static_cast<ConfigEntry**>(p);
}

// ---- ConfigEntry ----

inline void SetString(ConfigEntry* e, const char* v) {
    Fn<void(ConfigEntry*, const char*)>("_ZN11ConfigEntry9SetStringEPKc")(e, v);
}
inline void SetInt(ConfigEntry* e, int v) { Fn<void(ConfigEntry*, int)>("_ZN11ConfigEntry6SetIntEi")(e, v); }
inline void SetFloat(ConfigEntry* e, float v) { Fn<void(ConfigEntry*, float)>("_ZN11ConfigEntry8SetFloatEf")(e, v); }
inline void SetBool(ConfigEntry* e, bool v) { Fn<void(ConfigEntry*, bool)>("_ZN11ConfigEntry7SetBoolEb")(e, v); }
inline void SetColor(ConfigEntry* e, rgba_t v, bool fraction) {
    Fn<void(ConfigEntry*, rgba_t, bool)>("_ZN11ConfigEntry8SetColorE6rgba_tb")(e, v, fraction);
}
inline rgba_t ParseColor(ConfigEntry* e) { return Fn<rgba_t(ConfigEntry*)>("_ZN11ConfigEntry10ParseColorEv")(e); }
inline void GetString(ConfigEntry* e, char* buffer, unsigned size) {
    Fn<void(ConfigEntry*, char*, unsigned)>("_ZN11ConfigEntry9GetStringEPcj")(e, buffer, size);
}

// ---- What the settings service saw ----

// Each write as "section/key=value", in order.
inline std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (int i = 0; i < qrv_call_count(); ++i) {
        const QrvCall* call = qrv_call_get(i);
        if (std::string(call->op) == "WriteValue")
            writes.push_back(std::string(call->str[0]) + "/" + call->str[1] + "=" + call->str[2]);
    }
    return writes;
}

inline int CallsOf(const char* op) {
    int n = 0;
    for (int i = 0; i < qrv_call_count(); ++i)
        if (std::string(qrv_call_get(i)->op) == op) ++n;
    return n;
}

}  // namespace sdk

inline bool operator==(rgba_t a, rgba_t b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// gtest prints a colour as its four components.
inline void PrintTo(rgba_t c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
