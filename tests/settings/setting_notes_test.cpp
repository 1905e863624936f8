// The settings' notes against the module: the keys it reads, in its order, with its defaults; and
// what it makes of a value's text, as the notes say it does: texts of every kind are written into a
// settings file, the module is loaded on it, and the value each tunable holds is the value the
// notes read from the same text. Besides, the README's table and the players' README's list are
// the ones the notes make.
#include <stdint.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"
#include "setting_notes.h"
#include "tunables.h"

namespace {

const char* const kTweaks[4] = {"NoLowClouds", "NoHorizonClouds", "NoVolumetricClouds", "NoVanillaStars"};

TEST(SettingNotes, HoldEveryKeyTheModuleReadsInItsOrderWithItsDefault) {
    const std::vector<sim::SettingNote>& notes = sim::SettingNotes();
    ASSERT_EQ(notes.size(), 19u);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(kTweaks[i]);
        EXPECT_STREQ(notes[i].section, "Game tweaks");
        EXPECT_STREQ(notes[i].key, kTweaks[i]);
        EXPECT_EQ(notes[i].kind, sim::SettingKind::Switch);
        EXPECT_EQ(sim::ModuleText(notes[i], notes[i].byDefault), "0");
    }
    for (int i = 0; i < 15; i++) {
        const Tunable& t = kTunables[i];
        const sim::SettingNote& n = notes[4 + i];
        SCOPED_TRACE(t.key);
        EXPECT_STREQ(n.section, "Skybox");
        EXPECT_STREQ(n.key, t.key);
        sim::SettingKind kind = t.kind == TunableKind::kBool  ? sim::SettingKind::Switch
                                : t.kind == TunableKind::kInt ? sim::SettingKind::Whole
                                                              : sim::SettingKind::Number;
        EXPECT_EQ(n.kind, kind);
        EXPECT_EQ(Bits((float)n.byDefault), Bits(t.builtIn));
        EXPECT_EQ(sim::ModuleText(n, n.byDefault), t.defaultText);
    }
    for (const sim::SettingNote& n : notes) {
        SCOPED_TRACE(n.key);
        EXPECT_GT(strlen(n.line), 20u);
        EXPECT_LT(n.least, n.most);
        sim::SettingReading d = sim::ReadSettingText(n, sim::ModuleText(n, n.byDefault));
        EXPECT_TRUE(d.asWritten && d.inRange) << d.problem;
    }
}

// A text for each of the fifteen tunables, and whether it says the value the module reads.
struct Round {
    const char* name;
    const char* texts[15];
    bool asWritten[15];
};
void PrintTo(const Round& r, std::ostream* os) { *os << r.name; }

class SettingTexts : public testing::TestWithParam<Round> {};

TEST_P(SettingTexts, AreReadByTheModuleAsTheNotesSay) {
    const Round& round = GetParam();
    std::string file = "[Skybox]\n";
    for (int i = 0; i < 15; i++) file += std::string(kTunables[i].key) + " = " + round.texts[i] + "\n";
    ModuleHarness h;
    h.WriteSettings(file);
    ASSERT_TRUE(h.LoadAll());
    for (int i = 0; i < 15; i++) {
        const sim::SettingNote* note = sim::FindSettingNote("Skybox", kTunables[i].key);
        ASSERT_NE(note, nullptr);
        SCOPED_TRACE(std::string(kTunables[i].key) + " = \"" + round.texts[i] + "\"");
        sim::SettingReading r = sim::ReadSettingText(*note, round.texts[i]);
        EXPECT_EQ(Bits((float)r.value), Bits(TunableValue(h, kTunables[i])));
        EXPECT_EQ(r.asWritten, round.asWritten[i]) << r.problem;
        EXPECT_EQ(r.problem.empty(), r.asWritten && r.inRange) << r.problem;
    }
}

// In each round: two switches (the first and the fourteenth), a whole number, twelve numbers.
const bool Y = true, N = false;
INSTANTIATE_TEST_SUITE_P(
    Module, SettingTexts,
    testing::Values(Round{"words",
                          {"true", "far", "0,5", "1e999", "-1e999", "nan", "inf", "0.002abc", "1e-50", ".5", "5.",
                           "0x1p-2", "1e3", "yes", "+0.25"},
                          {N, N, N, N, N, N, N, N, N, Y, Y, Y, Y, N, Y}},
                    Round{"numbers for switches",
                          {"2", "2.5", "-0", "0.0012", "1E-3", "  7", "12abc", "0x10", "-3.5e2", "3.4e38", "3.5e38",
                           "1e-45", "0.1", "1.5", "abc"},
                          {N, N, Y, Y, Y, Y, N, Y, Y, Y, N, Y, Y, N, N}},
                    Round{"whole numbers",
                          {"-1", "99999999999", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "0", "12"},
                          {N, N, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}},
                    Round{"the least whole number and one past it",
                          {"0x1", "-2147483648", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "1", "12"},
                          {N, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}},
                    Round{"past the least",
                          {"1", "-2147483649", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "+1", "1"},
                          {Y, N, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}}));

TEST(SettingNotes, TellAWordForASwitchAndANumberPastTheSense) {
    const sim::SettingNote* drawAfter = sim::FindSettingNote("Skybox", "SkyboxDrawAfter");
    const sim::SettingNote* fog = sim::FindSettingNote("Skybox", "SkyboxFogType");
    const sim::SettingNote* size = sim::FindSettingNote("Skybox", "SkyboxSizeXY");
    ASSERT_TRUE(drawAfter && fog && size);
    EXPECT_EQ(sim::ReadSettingText(*drawAfter, "true").problem, "is not 0 or 1: the module reads it as off");
    EXPECT_EQ(sim::ReadSettingText(*drawAfter, "2").problem, "is not 0 or 1: the module reads it as on");
    EXPECT_EQ(sim::ReadSettingText(*fog, "2.5").problem, "is not a whole number (the module reads 2)");
    EXPECT_EQ(sim::ReadSettingText(*fog, "7").problem,
              "is outside 1 to 3, the values that make sense (the module uses it as it is)");
    EXPECT_EQ(sim::ReadSettingText(*size, "far").problem, "is not a number (the module reads 0)");
    sim::SettingReading empty = sim::ReadSettingText(*size, "");
    EXPECT_TRUE(empty.missing && empty.problem.empty());
    EXPECT_EQ(Bits((float)empty.value), Bits(0.4f));
    // The ends of the sense are inside it, as the float holds them.
    EXPECT_TRUE(sim::ReadSettingText(*size, "0.1").inRange);
    EXPECT_TRUE(sim::ReadSettingText(*size, "0.5").inRange);
    EXPECT_FALSE(sim::ReadSettingText(*size, "0.51").inRange);
}

TEST(SettingNotes, AreTheReadmesTable) {
    std::ifstream in(std::string(CELESTROVA_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    const std::string from = "<!-- the settings' notes (src/settings/setting_notes.h) -->\n", to = "<!-- end -->";
    size_t a = readme.find(from), b = readme.find(to, a);
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << "the README marks its settings table";
    EXPECT_EQ(readme.substr(a + from.size(), b - a - from.size()), sim::SettingsTable())
        << "the README's table, as the notes make it:\n"
        << sim::SettingsTable();
}

// The players' README lists every key as the notes make the list.
TEST(SettingNotes, AreThePlayersReadmesList) {
    std::ifstream in(std::string(CELESTROVA_SOURCE_DIR) + "/release/README.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\n\n" + sim::SettingsList() + "\n"), std::string::npos)
        << "release/README.txt lists the settings as the notes make the list:\n"
        << sim::SettingsList();
}

}  // namespace
