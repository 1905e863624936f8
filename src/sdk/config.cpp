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
    : ready(false), unsaved(false), name(storeName), handle(0),
      service((LoaderConfigInterface*)GetLoaderInterface("QRVConfig"))
{
    if (service == nullptr)
        return;
    handle = service->CreateStore();
    ready = true;
    service->LoadStore(handle, name);
}

void Config::Init()
{
    if (ready || service == nullptr)
        return;
    ready = true;
    service->LoadStore(handle, name);
}

void Config::Save()
{
    if (!ready || !unsaved)
        return;
    unsaved = false;
    service->SaveStore(handle, name);
}

// ---- Binding ----

// The tail of every Bind and Get: writes that marked the store changed reach the file now.
static void SaveIfDirty(Config* store)
{
    store->Save();
}

// A 64-byte bound, always terminated (the last byte is NUL whatever strncpy leaves there).
static void CopyName(char* field, const char* text)
{
    strncpy(field, text, 63);
    field[63] = '\0';
}

// A fresh entry with no value yet; entries are never freed.
static ConfigEntry* NewEntry(Config* store, const char* key, const char* section)
{
    ConfigEntry* entry = new ConfigEntry();  // value-initialised: text and defaultText all NUL
    entry->owner = store;
    entry->hasValue = false;
    CopyName(entry->section, section);
    CopyName(entry->key, key);
    return entry;
}

// Takes the key's value from the service into the entry. Reading a key back is no change, so
// the store's unsaved flag stays as it was. False when the key is missing or empty.
static bool ReadIntoEntry(Config* store, ConfigEntry* entry, const char* key, const char* section)
{
    const char* value = store->service->ReadValue(store->handle, section, key);
    if (value[0] == '\0')
        return false;
    bool wasUnsaved = store->unsaved;
    entry->SetString(value);
    store->unsaved = wasUnsaved;
    return true;
}

static ConfigEntry* FinishBind(Config* store, ConfigEntry* entry)
{
    SaveIfDirty(store);
    Config::pLastEntry = entry;
    return entry;
}

ConfigEntry* Config::Bind(const char* key, const char* defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    strncpy(entry->defaultText, defaultValue, sizeof(entry->defaultText) - 1);
    entry->defaultText[sizeof(entry->defaultText) - 1] = '\0';
    if (!ReadIntoEntry(this, entry, key, section))
        entry->SetString(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, int defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    snprintf(entry->defaultText, sizeof(entry->defaultText), "%d", defaultValue);
    if (!ReadIntoEntry(this, entry, key, section))
        entry->SetInt(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, float defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    snprintf(entry->defaultText, sizeof(entry->defaultText), "%f", (double)defaultValue);
    if (!ReadIntoEntry(this, entry, key, section))
        entry->SetFloat(defaultValue);
    return FinishBind(this, entry);
}

ConfigEntry* Config::Bind(const char* key, bool defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    entry->defaultText[0] = defaultValue ? '1' : '0';
    if (!ReadIntoEntry(this, entry, key, section))
        entry->SetBool(defaultValue);
    return FinishBind(this, entry);
}

// The entry keeps the default as text; its packed colour comes only from a later ParseColor.
ConfigEntry* Config::Bind(const char* key, rgba_t defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    ConfigEntry* entry = NewEntry(this, key, section);
    snprintf(entry->defaultText, sizeof(entry->defaultText), "%d %d %d %d", defaultValue.r,
             defaultValue.g, defaultValue.b, defaultValue.a);
    if (!ReadIntoEntry(this, entry, key, section))
        entry->SetString(entry->defaultText);
    return FinishBind(this, entry);
}

// ---- Reading with a default ----

// A missing key is written with its default's text, and the store marked changed.
static void WriteDefault(Config* store, const char* key, const char* section, const char* text)
{
    store->unsaved = true;
    store->service->WriteValue(store->handle, section, key, text);
}

const char* Config::GetString(const char* key, const char* defaultValue, const char* section)
{
    if (!ready)
        return nullptr;
    const char* value = service->ReadValue(handle, section, key);
    if (value[0] != '\0') {
        SaveIfDirty(this);
        return value;  // the service's own text
    }
    WriteDefault(this, key, section, defaultValue);
    SaveIfDirty(this);
    return defaultValue;
}

int Config::GetInt(const char* key, int defaultValue, const char* section)
{
    if (!ready)
        return 0;
    const char* value = service->ReadValue(handle, section, key);
    if (value[0] != '\0') {
        SaveIfDirty(this);
        return atoi(value);
    }
    char text[16];
    snprintf(text, sizeof(text), "%d", defaultValue);
    WriteDefault(this, key, section, text);
    SaveIfDirty(this);
    return defaultValue;
}

float Config::GetFloat(const char* key, float defaultValue, const char* section)
{
    if (!ready)
        return 0.0f;
    const char* value = service->ReadValue(handle, section, key);
    if (value[0] != '\0') {
        SaveIfDirty(this);
        return (float)atof(value);
    }
    // 23 characters and a terminator: a default of 1e16 or more is written cut.
    char text[24];
    snprintf(text, sizeof(text), "%f", (double)defaultValue);
    WriteDefault(this, key, section, text);
    SaveIfDirty(this);
    return defaultValue;
}

bool Config::GetBool(const char* key, bool defaultValue, const char* section)
{
    if (!ready)
        return false;
    const char* value = service->ReadValue(handle, section, key);
    if (value[0] != '\0') {
        SaveIfDirty(this);
        return atoi(value) != 0;  // "true" and "yes" read as 0: off
    }
    WriteDefault(this, key, section, defaultValue ? "1" : "0");
    SaveIfDirty(this);
    return defaultValue;
}

// The colour passes through a scratch entry on the stack (no allocation): its SetString writes
// the text back to the service, and its ParseColor reads the colour.
rgba_t Config::GetColor(const char* key, rgba_t defaultValue, const char* section)
{
    if (!ready) {
        rgba_t opaqueBlack = {0, 0, 0, 255};
        return opaqueBlack;
    }
    ConfigEntry scratch;
    memset(&scratch, 0, sizeof(scratch));
    scratch.owner = this;
    CopyName(scratch.section, section);
    CopyName(scratch.key, key);

    const char* value = service->ReadValue(handle, section, key);
    if (value[0] != '\0') {
        bool wasUnsaved = unsaved;
        scratch.SetString(value);
        unsaved = wasUnsaved;
    } else {
        char text[32];
        snprintf(text, sizeof(text), "%d %d %d %d", defaultValue.r, defaultValue.g,
                 defaultValue.b, defaultValue.a);
        scratch.SetString(text);  // marks the store changed
    }
    SaveIfDirty(this);
    return scratch.ParseColor();
}
