// NAME.txt, the list of a database's textures: read as the game reads it, and written so that the
// game reads it as meant.
//
// The game's reader: the file is read whole; '\r' bytes are dropped wherever they are; '\n' ends a
// line; a line of fewer than two characters is not parsed (one of one character is joined to the
// next). Words are separated by single spaces; a word starting with '"' runs to the next '"'. A
// word with '=' is a key (matched by its prefix up to and including the '='; values read as
// decimal numbers), a word without one is the texture's name. A line where `cat=` comes before any
// name is a category line. Every texture line is an entry, in file order; entries that are not
// affiliates own one record each in the .tmb and the .dat, in the same order.
//
// ParseTxt refuses, with one line, whatever the game would read otherwise than it looks: a blank
// at the end or two blanks together (an empty name), a byte-order mark, a tab, a NUL byte, a line
// of one character, an unclosed quote, a line of 512 bytes or more, a texture line before the first
// category line or naming a category not yet given, two names on one line, a value that is not a
// plain number, a key given twice, a texture without width= and height=, a name with a blank, '='
// or '"', two names with the same 32-bit hash, an affiliate of no texture.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace texdb {

struct Category {
    std::string name;
    int onfoot = 5, slow = 5, fast = 5;
    uint8_t defaultFormat = 2;  // low 4 bits used
    uint8_t defaultStream = 0;  // low 4 bits used
};

struct TxtEntry {
    std::string name;
    uint32_t hash = 0;  // NameHash(name)
    int line = 0;       // where the txt gives it (1-based); 0 for an entry the game adds itself
    uint16_t width = 0, height = 0;
    uint8_t category = 0;
    uint8_t format = 2;      // the value in effect: the line's, or the category's default
    uint8_t streamMode = 0;  // likewise
    uint8_t alphaMode = 0;
    bool mipMode = true;
    std::string affiliate;  // the texture this entry stands for; empty: an entry of its own
    bool hasSibling = false, hasBias = false, camNorm = false, forceZ = false, decalZ = false;
    bool noAlphaTest = false;
    uint8_t isDetail = 0, hasDetail = 0;
    uint8_t detailTile = 80;
    // For a name of 32 or more characters the game adds an entry of its first 31 characters that
    // finds the same texture: such an entry has line 0 and `affiliate` the long name.
    bool alias = false;
};

struct Txt {
    std::vector<Category> categories;
    std::vector<TxtEntry> entries;  // the txt's lines in order, then the aliases the game adds
};

// The longest name a RenderWare texture holds.
const size_t kMaxNameLength = 31;
// Lines this long or longer overrun the game's line buffer.
const size_t kMaxLineLength = 512;

// Parses the file's bytes; false with the reason ("line 3: ...") when the game would misread it.
bool ParseTxt(const std::string& text, Txt* out, std::string* why);
// The file's bytes: the categories' lines first, then one line per entry of its own (not the
// game's aliases), single spaces, LF line ends, every value the entry holds that the game would
// not take by default.
std::string WriteTxt(const Txt& txt);
// Whether the entry owns a record in the .tmb and the .dat.
inline bool OwnsRecord(const TxtEntry& e) { return e.affiliate.empty(); }

}  // namespace texdb
