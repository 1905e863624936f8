// Texture databases of the game, in its own format: texdb/<name>/<name>.txt and the .dxt.tmb,
// .dxt.dat and .dxt.toc beside it, read by the game's rules (tools/texdb/format/). A database
// that the reader refuses does not load; its reason is kept for the simulator to say. Lookups
// hash the name (32 bits, exact bytes, no case folding) and search the registered databases,
// the last registered one that holds the hash winning; an affiliate finds its target. A texture's
// pixels are level 0 of its full record, decoded on first use, as the rasterizer samples them.

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database.h"
#include "engine.h"
#include "name_hash.h"
#include "pixels.h"

namespace {

// The filter-and-addressing word a texture starts with (mip-linear filter, wrap in U and V),
// anything but the 2 the module writes, so a test sees it set.
const uint32_t kInitialFilterAddressing = 0x1106;

struct Texture {
    std::unique_ptr<RwTexture> texture;  // one object for the database's life
    const texdb::Record* record = nullptr;
    std::once_flag decoded;
    std::vector<uint8_t> rgba;
};

struct Database : TextureDatabaseRuntime {
    std::string name;
    texdb::Database data;
    std::map<uint32_t, size_t> byHash;  // entry hash -> the texture of its own it finds
    std::vector<std::unique_ptr<Texture>> textures;
};

// Every database loaded lives until the process ends, as the game's do.
std::vector<std::unique_ptr<Database>>& Loaded() {
    static auto* loaded = new std::vector<std::unique_ptr<Database>>();
    return *loaded;
}

// Registered databases, the most recently registered last.
std::vector<Database*>& Registered() {
    static auto* registered = new std::vector<Database*>();
    return *registered;
}

// Why each database name last failed to load.
std::map<std::string, std::string>& Refusals() {
    static auto* refusals = new std::map<std::string, std::string>();
    return *refusals;
}

std::mutex& TextureMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::unique_ptr<Database> Open(const char* name, TextureDatabaseFormat format, std::string* why) {
    if (format != DF_DXT && format != DF_Default) {
        *why = "format " + std::to_string((int)format) + ": the stand-in reads only the DXT files";
        return nullptr;
    }
    const std::string folder = game_file_path((std::string("texdb/") + name).c_str());
    std::unique_ptr<Database> db(new Database());
    db->name = name;
    if (!texdb::ReadDatabase(folder, name, &db->data, why)) return nullptr;
    const std::vector<texdb::TxtEntry>& entries = db->data.txt.entries;
    // One texture per record, in the records' order.
    for (size_t i = 0; i < entries.size(); i++) {
        const int k = db->data.RecordOf(i);
        if (k < 0) continue;
        std::unique_ptr<Texture> t(new Texture());
        t->record = &db->data.full[(size_t)k];
        t->texture.reset(new RwTexture());
        RwTexture* texture = t->texture.get();
        memset(texture, 0, sizeof(RwTexture));
        texture->dict = db.get();
        snprintf(texture->name, sizeof(texture->name), "%s", entries[i].name.c_str());
        texture->filterAddressing = kInitialFilterAddressing;
        texture->refCount = 1;
        db->textures.push_back(std::move(t));
    }
    // Affiliates (and the game's entries for long names) find their target's texture.
    db->byHash = texdb::RecordsByHash(db->data);
    return db;
}

RwTexture* Find(const char* name) {
    if (!name) return nullptr;
    const uint32_t hash = texdb::NameHash(name);
    RwTexture* found = nullptr;
    for (Database* db : Registered()) {
        auto it = db->byHash.find(hash);
        if (it != db->byHash.end()) found = db->textures[it->second]->texture.get();
    }
    return found;
}

Texture* TextureOf(const RwTexture* texture) {
    if (!texture) return nullptr;
    for (const auto& db : Loaded()) {
        for (const auto& t : db->textures)
            if (t->texture.get() == texture) return t.get();
    }
    return nullptr;
}

}  // namespace

RwTexture* game_texture_find(const char* name) { return Find(name); }

TextureDatabaseRuntime* TextureDatabaseRuntime::Load(const char* name, bool fullyLoad, TextureDatabaseFormat format) {
    Database* result = nullptr;
    if (name) {
        // A database of the same name already loaded is handed back, not read again.
        for (const auto& db : Loaded())
            if (db->name == name) result = db.get();
        if (!result) {
            std::string why;
            std::unique_ptr<Database> db = Open(name, format, &why);
            Refusals()[name] = why;
            if (db) {
                result = db.get();
                Loaded().push_back(std::move(db));
            }
        }
    }
    GtasaEvent* event = game_record(GE_TEXDB, "load");
    snprintf(event->text, sizeof(event->text), "%s", name ? name : "");
    event->a = (intptr_t)result;
    event->b = fullyLoad ? 1 : 0;
    event->c = (intptr_t)format;
    return result;
}

void TextureDatabaseRuntime::Register(TextureDatabaseRuntime* database) {
    GtasaEvent* event = game_record(GE_TEXDB, "register");
    event->a = (intptr_t)database;
    if (!database) return;
    std::vector<Database*>& registered = Registered();
    // Registering again makes it the most recent.
    registered.erase(std::remove(registered.begin(), registered.end(), database), registered.end());
    registered.push_back(static_cast<Database*>(database));
}

void TextureDatabaseRuntime::Unregister(TextureDatabaseRuntime* database) {
    GtasaEvent* event = game_record(GE_TEXDB, "unregister");
    event->a = (intptr_t)database;
    std::vector<Database*>& registered = Registered();
    registered.erase(std::remove(registered.begin(), registered.end(), database), registered.end());
}

RwTexture* TextureDatabaseRuntime::GetTexture(const char* name) {
    RwTexture* texture = Find(name);
    GtasaEvent* event = game_record(GE_TEXDB, "gettexture");
    snprintf(event->text, sizeof(event->text), "%s", name ? name : "");
    event->a = (intptr_t)texture;
    return texture;
}

const char* gtasa_texture_name(const void* texture) { return texture ? ((const RwTexture*)texture)->name : ""; }

const uint8_t* gtasa_texture_pixels(const void* texture, int* width, int* height) {
    Texture* t = nullptr;
    {
        std::lock_guard<std::mutex> lock(TextureMutex());
        t = TextureOf((const RwTexture*)texture);
    }
    const uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    if (t) {
        std::call_once(t->decoded, [t] {
            int dw = 0, dh = 0;
            if (texdb::DecodeLevel(*t->record, 0, &t->rgba, &dw, &dh)) {
                t->texture->width = dw;
                t->texture->height = dh;
                t->texture->pixels = t->rgba.data();
            }
        });
        pixels = t->texture->pixels;
        w = pixels ? t->texture->width : 0;
        h = pixels ? t->texture->height : 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

const char* gtasa_texdb_refusal(const char* name) {
    auto it = name ? Refusals().find(name) : Refusals().end();
    return it == Refusals().end() ? "" : it->second.c_str();
}
