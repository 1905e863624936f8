/*
 * Turns the text into categories and texture entries, and such structures back into text. ParseTxt
 * cuts the text into lines and hands those of two or more characters to ParseLine, which splits
 * them with Words and passes them to ParseCategoryLine or ParseTextureLine. A texture line needs
 * the categories read so far, so line order matters there. CheckEntries runs once at the end, adds
 * the aliases of long names and settles what concerns several lines: clashing names and
 * affiliates. Parsing stops at the first line it refuses.
 */
#include "txt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "name_hash.h"

namespace texdb {

namespace {

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

// The words of a line as the game splits it; false with the reason for an unclosed quote or text
// the game skips after a closing quote.
bool Words(const std::string& line, std::vector<std::string>* words, std::string* why) {
    size_t pos = 0;
    const size_t n = line.size();
    for (;;) {
        // A quote opens a quoted word just at a word's start; in ab"c it is an ordinary character,
        // which ParseTextureLine later refuses in a name.
        if (pos < n && line[pos] == '"') {
            size_t close = line.find('"', pos + 1);
            if (close == std::string::npos) {
                *why = "a quote without its closing quote (the game crashes on it)";
                return false;
            }
            words->push_back(line.substr(pos + 1, close - pos - 1));
            size_t space = line.find(' ', close + 1);
            size_t skipped = (space == std::string::npos ? n : space) - (close + 1);
            if (skipped) {
                *why = "\"" + line.substr(close + 1, skipped) + "\" right after a closing quote (the game skips it)";
                return false;
            }
            // A quoted word that ends the line adds no empty word after it. A blank behind it
            // does: the next round starts at the line's end and pushes an empty word.
            if (space == std::string::npos) return true;
            pos = space + 1;
            continue;
        }
        size_t space = line.find(' ', pos);
        if (space == std::string::npos) {
            words->push_back(line.substr(pos));
            return true;
        }
        words->push_back(line.substr(pos, space - pos));
        pos = space + 1;
    }
}

bool IsKey(const std::string& word) { return word.find('=') != std::string::npos; }

// The key of a word, "width" for "width=512".
std::string KeyOf(const std::string& word) { return word.substr(0, word.find('=')); }
// Splits at the first equals sign, so name=a=b has the value a=b.
std::string ValueOf(const std::string& word) { return word.substr(word.find('=') + 1); }

// A plain decimal number from 0 to `most`; false with the reason otherwise.
bool Number(const std::string& word, long most, long* value, std::string* why) {
    const std::string text = ValueOf(word);
    // At most nine digits keep the value within a 32-bit long and int, so strtol cannot overflow.
    // A sign, a blank or an empty value fails here too.
    bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        *why = word + " is not a plain number (the game reads " + std::to_string(atoi(text.c_str())) + ")";
        return false;
    }
    *value = strtol(text.c_str(), nullptr, 10);
    if (*value > most) {
        *why = word + " is above " + std::to_string(most) +
               (most == 15 ? " (the game keeps only its low 4 bits)" : " (the game's field cannot hold it)");
        return false;
    }
    return true;
}

// Collects a line's key words and refuses a repeated key whether or not the parsers know it: png=
// twice is an error, though png= once is ignored.
struct LineKeys {
    std::map<std::string, std::string> given;  // key -> the word that gives it
    bool Take(const std::string& word, std::string* why) {
        std::string key = KeyOf(word);
        if (!given.emplace(key, word).second) {
            *why = key + "= given twice";
            return false;
        }
        return true;
    }
};

bool ParseCategoryLine(const std::vector<std::string>& words, Category* c, std::string* why) {
    LineKeys keys;
    for (const std::string& w : words) {
        if (w.empty()) {
            *why = "an empty word (a blank at the start or the end, or two blanks together)";
            return false;
        }
        if (!IsKey(w)) {
            *why = "a category line (cat= comes first) with the word \"" + w + "\", which the game does not read";
            return false;
        }
        if (!keys.Take(w, why)) return false;
        const std::string key = KeyOf(w);
        long v = 0;
        if (key == "name") {
            c->name = ValueOf(w);
        } else if (key == "onfoot" || key == "slow" || key == "fast") {
            if (!Number(w, 999999999, &v, why)) return false;
            (key == "onfoot" ? c->onfoot : key == "slow" ? c->slow : c->fast) = (int)v;
        } else if (key == "defaultformat" || key == "defaultstream") {
            if (!Number(w, 15, &v, why)) return false;
            (key == "defaultformat" ? c->defaultFormat : c->defaultStream) = (uint8_t)v;
        } else if (key == "cat") {
            // A category's number is its position among the category lines, since ParseLine
            // appends it to the list; here the value is just checked for being a number.
            if (!Number(w, 999999999, &v, why)) return false;  // the value is not used
        }
    }
    return true;
}

// Works in two passes: the words are first gathered into a name and a map of keys, then the values
// are applied. The category's defaults wait until the map is done, so cat= may stand before or
// after the other keys of the line.
bool ParseTextureLine(const std::vector<std::string>& words, const std::vector<Category>& categories, TxtEntry* e,
                      std::string* why) {
    LineKeys keys;
    bool leading = true;  // still among the empty words of blanks at the line's start
    for (const std::string& w : words) {
        if (w.empty()) {
            if (leading) continue;  // the name that follows is the one the game keeps
            *why =
                "an empty word (a blank at the end, or two blanks together): the game reads it as a texture "
                "without a name";
            return false;
        }
        leading = false;
        if (!IsKey(w)) {
            if (!e->name.empty()) {
                *why = "two names, \"" + e->name + "\" and \"" + w + "\" (the game takes the last)";
                return false;
            }
            e->name = w;
            continue;
        }
        if (!keys.Take(w, why)) return false;
    }
    if (e->name.empty()) {
        *why = "no texture name";
        return false;
    }
    // A blank can get in through a quoted word. WriteTxt puts the name between quotes, so a quote
    // inside it would end the word early.
    if (e->name.find_first_of(" \"") != std::string::npos) {
        *why = "the name \"" + e->name + "\" holds a blank or a quote";
        return false;
    }
    if (categories.empty()) {
        *why =
            "a texture line before the first category line (the game reads the category's defaults from a table "
            "still empty)";
        return false;
    }
    bool hasFormat = false, hasStream = false;
    // The map yields its keys in sorted order, not the line's, so with two bad values the reason
    // names the key that sorts first.
    for (const auto& [key, w] : keys.given) {
        long v = 0;
        if (key == "affiliate") {
            e->affiliate = ValueOf(w);
            if (e->affiliate.empty()) {
                *why = "affiliate= names no texture";
                return false;
            }
            continue;
        }
        // Stays -1 for a key not listed below. For the others the limit also makes the narrowing
        // casts further down lossless.
        long most = -1;
        if (key == "width" || key == "height") most = 65535;
        if (key == "format" || key == "alphamode" || key == "streammode") most = 15;
        if (key == "cat" || key == "isdetail" || key == "hasdetail" || key == "detailtile") most = 255;
        if (key == "mipmode" || key == "hassibling" || key == "hasbias" || key == "camnorm" || key == "forcez" ||
            key == "decalz" || key == "noalphatest")
            most = 999999999;
        if (most < 0) continue;  // a key the game does not read (png=, img=, ...)
        if (!Number(w, most, &v, why)) return false;
        if (key == "width") e->width = (uint16_t)v;
        if (key == "height") e->height = (uint16_t)v;
        if (key == "format") e->format = (uint8_t)v, hasFormat = true;
        if (key == "streammode") e->streamMode = (uint8_t)v, hasStream = true;
        if (key == "alphamode") e->alphaMode = (uint8_t)v;
        if (key == "cat") e->category = (uint8_t)v;
        if (key == "isdetail") e->isDetail = (uint8_t)v;
        if (key == "hasdetail") e->hasDetail = (uint8_t)v;
        // Zero becomes 80, the value WriteTxt leaves out as plain.
        if (key == "detailtile") e->detailTile = v ? (uint8_t)v : 80;
        if (key == "mipmode") e->mipMode = v != 0;
        if (key == "hassibling") e->hasSibling = v != 0;
        if (key == "hasbias") e->hasBias = v != 0;
        if (key == "camnorm") e->camNorm = v != 0;
        if (key == "forcez") e->forceZ = v != 0;
        if (key == "decalz") e->decalZ = v != 0;
        if (key == "noalphatest") e->noAlphaTest = v != 0;
    }
    // Must come before the lookup below: with two categories above the line, cat=1 is the highest
    // that names one.
    if (e->category >= categories.size()) {
        *why = "cat=" + std::to_string(e->category) + " names a category the lines above do not give";
        return false;
    }
    const Category& c = categories[e->category];
    if (!hasFormat) e->format = c.defaultFormat;
    if (!hasStream) e->streamMode = c.defaultStream;
    // Comes after the defaults so that it overrides both the category and the line: isdetail=1
    // with streammode=3 ends as stream mode 1.
    if (e->isDetail) e->streamMode = 1;
    if (OwnsRecord(*e) && (!keys.given.count("width") || !keys.given.count("height") || !e->width || !e->height)) {
        *why = "\"" + e->name + "\" without a width= and a height= above 0 (the game makes its raster from them)";
        return false;
    }
    return true;
}

bool ParseLine(const std::string& line, int number, Txt* out, std::string* why) {
    if (line.size() >= kMaxLineLength) {
        *why = At(number) + std::to_string(line.size()) + " bytes long: it overruns the game's line buffer of " +
               std::to_string(kMaxLineLength) + " bytes";
        return false;
    }
    std::vector<std::string> words;
    std::string reason;
    if (!Words(line, &words, &reason)) {
        *why = At(number) + reason;
        return false;
    }
    bool category = false;
    // Looks for cat= among the words before the first one without an equals sign. So cat=0 name=x
    // is a category, while foo width=8 cat=1 is a texture in category 1. A blank at the start
    // makes an empty first word, which ends the search and leaves a texture line.
    for (const std::string& w : words) {
        if (!IsKey(w)) break;
        if (w.compare(0, 4, "cat=") == 0) category = true;
    }
    if (category) {
        Category c;
        if (!ParseCategoryLine(words, &c, &reason)) {
            *why = At(number) + reason;
            return false;
        }
        out->categories.push_back(c);
        return true;
    }
    TxtEntry e;
    e.line = number;
    if (!ParseTextureLine(words, out->categories, &e, &reason)) {
        *why = At(number) + reason;
        return false;
    }
    e.hash = NameHash(e.name);
    out->entries.push_back(e);
    return true;
}

// Names and hashes unique, affiliates of textures of their own, the game's aliases added.
bool CheckEntries(Txt* out, std::string* why) {
    // The count is fixed before the loop because aliases are appended to the same vector.
    const size_t lines = out->entries.size();
    for (size_t i = 0; i < lines; i++) {
        const TxtEntry& e = out->entries[i];
        if (e.name.size() > kMaxNameLength) {
            // e refers into the vector that push_back may reallocate, so the alias copies what it
            // needs first and e is not used after the append.
            TxtEntry alias;
            alias.name = e.name.substr(0, kMaxNameLength);
            alias.hash = NameHash(alias.name);
            alias.affiliate = e.name;
            alias.alias = true;
            alias.category = e.category;
            out->entries.push_back(alias);
        }
    }
    std::map<uint32_t, size_t> byHash;
    for (size_t i = 0; i < out->entries.size(); i++) {
        const TxtEntry& e = out->entries[i];
        auto [it, fresh] = byHash.emplace(e.hash, i);
        if (fresh) continue;
        // Aliases sit behind the entries of the lines, so if e is no alias, first is none either
        // and has a line to name.
        const TxtEntry& first = out->entries[it->second];
        if (e.alias) {
            // An alias is given no line number; its line is found through the full name kept in
            // its affiliate.
            auto lineOf = [&](const TxtEntry& x) {
                if (!x.alias) return x.line;
                for (const TxtEntry& o : out->entries)
                    if (!o.alias && o.name == x.affiliate) return o.line;
                return 0;
            };
            *why = At(lineOf(e)) + "the game adds the entry \"" + e.name +
                   "\" (the first 31 characters) for this name, and line " + std::to_string(lineOf(first)) +
                   (first.alias            ? "'s name begins with the same 31 characters"
                    : first.name == e.name ? " has that name"
                                           : " has a name of the same 32-bit hash");
            return false;
        }
        *why = At(e.line) + (first.name == e.name
                                 ? "the name \"" + e.name + "\" again (line " + std::to_string(first.line) + ")"
                                 : "\"" + e.name + "\" has the 32-bit hash of \"" + first.name + "\" (line " +
                                       std::to_string(first.line) + "): the game cannot tell them apart");
        return false;
    }
    // Runs once byHash is complete, so an affiliate may name a texture further down the text.
    for (const TxtEntry& e : out->entries) {
        if (OwnsRecord(e) || e.alias) continue;
        auto it = byHash.find(NameHash(e.affiliate));
        // The hash merely finds a candidate. The names are compared as well, since a name the txt
        // lacks could share its hash with one it holds.
        if (it == byHash.end() || out->entries[it->second].name != e.affiliate) {
            *why = At(e.line) + "\"" + e.name + "\" is an affiliate of \"" + e.affiliate +
                   "\", which the txt does not hold";
            return false;
        }
        // Allows a single step from affiliate to texture; an entry that names itself is refused
        // here as well.
        if (!OwnsRecord(out->entries[it->second])) {
            *why = At(e.line) + "\"" + e.name + "\" is an affiliate of \"" + e.affiliate + "\", itself an affiliate";
            return false;
        }
    }
    return true;
}

}  // namespace

// After a false return, out may still hold the categories and entries read up to then.
bool ParseTxt(const std::string& text, Txt* out, std::string* why) {
    *out = Txt();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *why = "line 1: a byte-order mark (the game reads it as part of the first word, and no category line follows)";
        return false;
    }
    std::string line;
    int number = 1;
    // Runs one step past the end and supplies a newline there, so a last line without one is still
    // parsed. After a final newline this gives an empty line, which is skipped.
    for (size_t i = 0; i <= text.size(); i++) {
        const char c = i < text.size() ? text[i] : '\n';
        // Carriage returns are dropped wherever they stand, so CRLF text reads like LF text and
        // they do not count in a line's length.
        if (c == '\r') continue;
        if (c == '\0') {
            *why = At(number) + "a NUL byte";
            return false;
        }
        if (c == '\t') {
            *why = At(number) + "a tab (the game reads it as part of a word)";
            return false;
        }
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.size() == 1) {
            *why = At(number) + "a line of one character (the game puts it in front of the next line)";
            return false;
        }
        if (line.size() >= 2 && !ParseLine(line, number, out, why)) return false;
        line.clear();
        number++;
    }
    if (out->categories.empty()) {
        *why = "no category line (cat= first on a line)";
        return false;
    }
    return CheckEntries(out, why);
}

std::string WriteTxt(const Txt& txt) {
    std::string out;
    // Each piece brings its own leading blank, so joined pieces leave no double blank and none at
    // the end, which the parser would refuse.
    auto number = [](const char* key, long value) { return std::string(" ") + key + "=" + std::to_string(value); };
    for (size_t i = 0; i < txt.categories.size(); i++) {
        const Category& c = txt.categories[i];
        // A name with a blank is one word only inside quotes.
        const std::string name = "name=" + c.name;
        // The quotes enclose the whole word, key included, as in "name=old town". Words sees a
        // quote just at a word's start, so name="old town" would be split in two.
        out += "cat=" + std::to_string(i) + (c.name.find(' ') != std::string::npos ? " \"" + name + "\"" : " " + name);
        out += number("onfoot", c.onfoot) + number("slow", c.slow) + number("fast", c.fast) +
               number("defaultformat", c.defaultFormat) + number("defaultstream", c.defaultStream) + "\n";
    }
    for (const TxtEntry& e : txt.entries) {
        // ParseTxt makes the aliases again from the long names; a written one would then clash
        // with its remade twin.
        if (e.alias) continue;
        out += "\"" + e.name + "\"";
        if (!OwnsRecord(e)) {
            out += " \"affiliate=" + e.affiliate + "\"";
        } else {
            // Stream mode and format are written even when they equal the category's defaults, so
            // reading them back does not depend on those defaults.
            out += number("width", e.width) + number("height", e.height) + number("mipmode", e.mipMode ? 1 : 0) +
                   number("alphamode", e.alphaMode) + number("streammode", e.streamMode) + number("format", e.format);
        }
        if (e.category) out += number("cat", e.category);
        // plain is the value at which a key is left out: a detailtile of 80 is dropped, one of 40
        // is written as detailtile=40.
        const struct {
            const char* key;
            int value, plain;
        } extra[] = {
            {"hassibling", e.hasSibling, 0}, {"hasbias", e.hasBias, 0},        {"isdetail", e.isDetail, 0},
            {"hasdetail", e.hasDetail, 0},   {"detailtile", e.detailTile, 80}, {"camnorm", e.camNorm, 0},
            {"forcez", e.forceZ, 0},         {"decalz", e.decalZ, 0},          {"noalphatest", e.noAlphaTest, 0}};
        for (const auto& x : extra) {
            if (x.value != x.plain) out += number(x.key, x.value);
        }
        out += "\n";
    }
    return out;
}

}  // namespace texdb
