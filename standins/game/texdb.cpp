// Texture databases of the game: the folder texdb/<name>/ under the files folder, one texture per
// PNG file, named by the file's stem. A name is found only while its database is registered.

// 64-bit inode numbers and offsets: a 32-bit readdir fails on them (EOVERFLOW) otherwise.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "engine.h"

namespace {

// The filter-and-addressing word a texture starts with (mip-linear filter, wrap in U and V),
// anything but the 2 the module writes, so a test sees it set.
const uint32_t kInitialFilterAddressing = 0x1106;

struct Entry {
    std::string stem;                    // the full file stem; the texture's name may be cut
    std::unique_ptr<RwTexture> texture;  // one object for the database's life
};

struct Database : TextureDatabaseRuntime {
    std::string name;
    std::vector<Entry> entries;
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

bool HasPngExtension(const char* file, size_t* stemLength) {
    size_t length = strlen(file);
    if (length <= 4 || strcasecmp(file + length - 4, ".png") != 0) return false;
    *stemLength = length - 4;
    return true;
}

std::unique_ptr<RwTexture> MakeTexture(const std::string& stem, const std::string& path, Database* database) {
    std::unique_ptr<RwTexture> texture(new RwTexture());
    memset(texture.get(), 0, sizeof(RwTexture));
    texture->dict = database;
    snprintf(texture->name, sizeof(texture->name), "%s", stem.c_str());
    texture->filterAddressing = kInitialFilterAddressing;
    texture->refCount = 1;
    int width = 0, height = 0, channels = 0;
    // A file that does not decode still gives a texture, one without pixels.
    uint8_t* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (pixels) {
        texture->width = width;
        texture->height = height;
        texture->pixels = pixels;  // kept as long as the texture
    }
    return texture;
}

RwTexture* Find(const char* name) {
    if (!name) return nullptr;
    const std::vector<Database*>& registered = Registered();
    for (auto it = registered.rbegin(); it != registered.rend(); ++it) {
        for (const Entry& entry : (*it)->entries) {
            if (strcasecmp(entry.stem.c_str(), name) == 0) return entry.texture.get();
        }
    }
    return nullptr;
}

}  // namespace

RwTexture* game_texture_find(const char* name) { return Find(name); }

TextureDatabaseRuntime* TextureDatabaseRuntime::Load(const char* name, bool fullyLoad, TextureDatabaseFormat format) {
    Database* result = nullptr;
    std::string folder;
    if (name) folder = game_file_path((std::string("texdb/") + name).c_str());
    DIR* dir = name ? opendir(folder.c_str()) : nullptr;
    if (dir) {
        std::vector<std::string> files;
        while (dirent* item = readdir(dir)) files.push_back(item->d_name);
        closedir(dir);
        // Directory order is the file system's; sorted, the same names give the same database.
        std::sort(files.begin(), files.end());
        std::unique_ptr<Database> database(new Database());
        database->name = name;
        for (const std::string& file : files) {
            size_t stemLength = 0;
            if (!HasPngExtension(file.c_str(), &stemLength)) continue;
            std::string stem = file.substr(0, stemLength);
            Entry entry;
            entry.stem = stem;
            entry.texture = MakeTexture(stem, folder + "/" + file, database.get());
            database->entries.push_back(std::move(entry));
        }
        result = database.get();
        Loaded().push_back(std::move(database));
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
    const RwTexture* t = (const RwTexture*)texture;
    const uint8_t* pixels = t ? t->pixels : nullptr;
    if (width) *width = pixels ? t->width : 0;
    if (height) *height = pixels ? t->height : 0;
    return pixels;
}
