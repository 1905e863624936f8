// The settings store over the loader's settings service: values live there as text by section
// and key; reads fill in missing keys with their defaults, and the file is saved at once.
//
// Without the service (no loader library, no GetInterface, or a null "QRVConfig") the store stays
// not ready: every read and bind gives its not-ready result and nothing calls the service.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader/loader.h"
#include "sdk/sdk.h"

ConfigEntry* Config::pLastEntry = nullptr;  // the latest entry Bind made

Config::Config(const char* storeName)
    : ready(false),
      unsaved(false),
      name(storeName),
      handle(0),
      service((LoaderConfigInterface*)GetLoaderInterface("QRVConfig")) {
    if (service == nullptr) return;
    handle = service->CreateStore();
    ready = true;
    service->LoadStore(handle, name);
}

void Config::Init() {
    if (ready || service == nullptr) return;
    ready = true;
    service->LoadStore(handle, name);
}

void Config::Save() {
    if (!ready || !unsaved) return;
    unsaved = false;
    service->SaveStore(handle, name);
}

// ---- Values as text ----

// A default value as text, for a bind's defaultText and a read's missing key; `buffer` holds it
// when the value must be formatted.
typedef const char* (*DefaultText)(char* buffer, size_t size, const void* value);

static const char* StringText(char*, size_t, const void* value) {
    return (const char*)value;  // the caller's own string, written as it is
}

static const char* IntText(char* buffer, size_t size, const void* value) {
    snprintf(buffer, size, "%d", *(const int*)value);
    return buffer;
}

static const char* FloatText(char* buffer, size_t size, const void* value) {
    snprintf(buffer, size, "%f", (double)*(const float*)value);
    return buffer;
}

static const char* BoolText(char*, size_t, const void* value) { return *(const bool*)value ? "1" : "0"; }

static const char* ColorText(char* buffer, size_t size, const void* value) {
    const rgba_t* colour = (const rgba_t*)value;
    snprintf(buffer, size, "%d %d %d %d", colour->r, colour->g, colour->b, colour->a);
    return buffer;
}

// ---- Binding ----

// The tail of every Bind and Get: writes that marked the store changed reach the file now.
static void SaveIfDirty(Config* store) { store->Save(); }

// A 64-byte bound, always terminated (the last byte is NUL whatever strncpy leaves there).
static void CopyName(char* field, const char* text) {
    strncpy(field, text, 63);
    field[63] = '\0';
}

// A fresh entry with no value yet; entries are never freed.
static ConfigEntry* NewEntry(Config* store, const char* key, const char* section) {
    ConfigEntry* entry = new ConfigEntry();  // value-initialised: text and defaultText all NUL
    entry->owner = store;
    entry->hasValue = false;
    CopyName(entry->section, section);
    CopyName(entry->key, key);
    return entry;
}

// Takes a value read from the service into the entry. Reading a key back is no change, so the
// store's unsaved flag stays as it was.
static void TakeReadValue(Config* store, ConfigEntry* entry, const char* value) {
    bool wasUnsaved = store->unsaved;
    entry->SetString(value);
    store->unsaved = wasUnsaved;
}

// The key's value from the service into the entry; false when the key is missing or empty.
static bool ReadIntoEntry(Config* store, ConfigEntry* entry, const char* key, const char* section) {
    const char* value = store->service->ReadValue(store->handle, section, key);
    if (value[0] == '\0') return false;
    TakeReadValue(store, entry, value);
    return true;
}

static ConfigEntry* FinishBind(Config* store, ConfigEntry* entry) {
    SaveIfDirty(store);
    Config::pLastEntry = entry;
    return entry;
}

ConfigEntry* Config::Bind(const char* key, const char* defaultValue, const char* section) {
    if (!ready) return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    strncpy(entry->defaultText, defaultValue, sizeof(entry->defaultText) - 1);
    entry->defaultText[sizeof(entry->defaultText) - 1] = '\0';
    if (!ReadIntoEntry(this, entry, key, section)) entry->SetString(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, int defaultValue, const char* section) {
    if (!ready) return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    IntText(entry->defaultText, sizeof(entry->defaultText), &defaultValue);
    if (!ReadIntoEntry(this, entry, key, section)) entry->SetInt(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, float defaultValue, const char* section) {
    if (!ready) return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    FloatText(entry->defaultText, sizeof(entry->defaultText), &defaultValue);
    if (!ReadIntoEntry(this, entry, key, section)) entry->SetFloat(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, bool defaultValue, const char* section) {
    if (!ready) return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    entry->defaultText[0] = defaultValue ? '1' : '0';
    if (!ReadIntoEntry(this, entry, key, section)) entry->SetBool(defaultValue);
    return FinishBind(this, entry);
}

// The entry keeps the default as text; its packed colour comes only from a later ParseColor.
ConfigEntry* Config::Bind(const char* key, rgba_t defaultValue, const char* section) {
    if (!ready) return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    ColorText(entry->defaultText, sizeof(entry->defaultText), &defaultValue);
    if (!ReadIntoEntry(this, entry, key, section)) entry->SetString(entry->defaultText);
    return FinishBind(this, entry);
}

// ---- Reading with a default ----

// What every Get... shares: the key's text from the service, or, when the key is missing or
// empty, its default written back as text (formatted only then) with the store marked changed;
// then the store saved if dirty. Null when the default was written.
//
// GetColor hands in its scratch entry: the text then goes through the entry's SetString, which
// writes it back under the entry's names; reading a value back is no change.
static const char* ReadOrWriteDefault(Config* store, const char* key, const char* section, DefaultText text,
                                      const void* defaultValue, ConfigEntry* scratch) {
    const char* value = store->service->ReadValue(store->handle, section, key);
    if (value[0] != '\0') {
        if (scratch != nullptr) TakeReadValue(store, scratch, value);
    } else {
        // 23 characters and a terminator: a float default of 1e16 or more is written cut.
        char buffer[24];
        const char* written = text(buffer, sizeof(buffer), defaultValue);
        if (scratch != nullptr) {
            scratch->SetString(written);  // marks the store changed
        } else {
            store->unsaved = true;
            store->service->WriteValue(store->handle, section, key, written);
        }
        value = nullptr;
    }
    SaveIfDirty(store);
    return value;
}

const char* Config::GetString(const char* key, const char* defaultValue, const char* section) {
    if (!ready) return nullptr;
    const char* value = ReadOrWriteDefault(this, key, section, StringText, defaultValue, nullptr);
    return value != nullptr ? value : defaultValue;  // the service's own text, or the default
}

int Config::GetInt(const char* key, int defaultValue, const char* section) {
    if (!ready) return 0;
    const char* value = ReadOrWriteDefault(this, key, section, IntText, &defaultValue, nullptr);
    return value != nullptr ? atoi(value) : defaultValue;
}

float Config::GetFloat(const char* key, float defaultValue, const char* section) {
    if (!ready) return 0.0f;
    const char* value = ReadOrWriteDefault(this, key, section, FloatText, &defaultValue, nullptr);
    return value != nullptr ? (float)atof(value) : defaultValue;
}

bool Config::GetBool(const char* key, bool defaultValue, const char* section) {
    if (!ready) return false;
    const char* value = ReadOrWriteDefault(this, key, section, BoolText, &defaultValue, nullptr);
    return value != nullptr ? atoi(value) != 0 : defaultValue;  // "true" and "yes" read as 0: off
}

// The colour passes through a scratch entry on the stack (no allocation), whose ParseColor reads
// the text read or the default's.
rgba_t Config::GetColor(const char* key, rgba_t defaultValue, const char* section) {
    if (!ready) {
        rgba_t opaqueBlack = {0, 0, 0, 255};
        return opaqueBlack;
    }
    ConfigEntry scratch;
    memset(&scratch, 0, sizeof(scratch));
    scratch.owner = this;
    CopyName(scratch.section, section);
    CopyName(scratch.key, key);
    ReadOrWriteDefault(this, key, section, ColorText, &defaultValue, &scratch);
    return scratch.ParseColor();
}
