// The logger as the Android log sees it: the tag, the priority and the text of every message,
// and nothing at all while output is off.
#include <string.h>

#include <string>

#include "harness.h"
#include "sdk_calls.h"

namespace {

// The module's logger before OnModPreLoad has run: its start-up has run, the entries have not.
class LoggerTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before its body runs, so the bodies use log without
    // checking it again.
    void SetUp() override {
        ASSERT_TRUE(h.Open());
        log = h.Global<Logger*>("logger");
        ASSERT_NE(log, nullptr);
    }
    // Gives the newest line, or nullptr while the log is empty, so a caller asserts on the result
    // before reading a field.
    const StandinLogLine* Last() {
        int n = standin_log_count();
        return n > 0 ? standin_log_get(n - 1) : nullptr;
    }

    ModuleHarness h;
    Logger* log = nullptr;
};

TEST_F(LoggerTest, GetLoggerIsTheGlobalAndTheInstanceIsReadyAtLoad) {
    EXPECT_EQ(sdk::GetLogger(), log);
    EXPECT_STREQ(log->tag, "QRV Mod");
    EXPECT_TRUE(log->outputEnabled);
}

TEST_F(LoggerTest, TagIsQrvModUntilOnModPreLoadSetsCelestrova) {
    sdk::Info()(log, "before");
    h.PreLoad();
    // Both lines are read after the tag has changed. The first one still showing QRV Mod proves
    // that a new tag does not relabel what was already written.
    sdk::Info()(log, "after");

    auto lines = h.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0]->tag, "QRV Mod");
    EXPECT_STREQ(lines[0]->text, "before");
    EXPECT_STREQ(lines[1]->tag, "Celestrova");
    EXPECT_STREQ(lines[1]->text, "after");
    EXPECT_STREQ(log->tag, "Celestrova");
}

TEST_F(LoggerTest, SetTagKeepsThePointerItIsGiven) {
    // Static, because the logger goes on holding this pointer after the test body returns.
    static char tag[] = "first";
    sdk::SetTag(log, tag);
    // Compares the addresses, not the text: a logger that copied the string would fail here.
    EXPECT_EQ(log->tag, tag);
    // Both words have five letters, so the new text and its terminator fit the array. The next
    // message must carry the changed text although SetTag is not called again.
    strcpy(tag, "later");
    sdk::Info()(log, "x");
    ASSERT_NE(Last(), nullptr);
    EXPECT_STREQ(Last()->tag, "later");
}

struct PrioCase {
    const char* what;
    int expected;
    void (*write)(Logger*);
};

// The number passed must reach the log unchanged, 42 included. The two PrintTag rows pass a null
// tag, for which the test expects the logger's own tag.
const PrioCase prioCases[] = {
    {"Info", 4, [](Logger* l) { sdk::Info()(l, "m%d", 1); }},
    {"InfoV", 4, [](Logger* l) { sdk::InfoV(l, "m%d", 1); }},
    {"Error", 6, [](Logger* l) { sdk::Error()(l, "m%d", 1); }},
    {"ErrorV", 6, [](Logger* l) { sdk::ErrorV(l, "m%d", 1); }},
    {"Print 3", 3, [](Logger* l) { sdk::Print()(l, eLogPrio(3), "m%d", 1); }},
    {"Print 7", 7, [](Logger* l) { sdk::Print()(l, eLogPrio(7), "m%d", 1); }},
    {"Print 42", 42, [](Logger* l) { sdk::Print()(l, static_cast<eLogPrio>(42), "m%d", 1); }},
    {"PrintV 5", 5, [](Logger* l) { sdk::PrintV(l, eLogPrio(5), "m%d", 1); }},
    {"PrintTag 2", 2, [](Logger* l) { sdk::PrintTag()(l, eLogPrio(2), nullptr, "m%d", 1); }},
    {"PrintTagV 8", 8, [](Logger* l) { sdk::PrintTagV(l, eLogPrio(8), nullptr, "m%d", 1); }},
};

TEST_F(LoggerTest, EachOperationWritesAtItsPriorityUnderTheLoggerTag) {
    for (const PrioCase& c : prioCases) {
        SCOPED_TRACE(c.what);
        // Emptied for each row, so that lines[0] is the message of this row and a second line from
        // one call would fail the size check.
        standin_log_clear();
        c.write(log);
        auto lines = h.LogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->prio, c.expected);
        EXPECT_STREQ(lines[0]->tag, "QRV Mod");
        EXPECT_STREQ(lines[0]->text, "m1");  // formatted, nothing added
    }
}

TEST_F(LoggerTest, PrintTagUsesTheTagGivenWithTheMessage) {
    sdk::PrintTag()(log, eLogPrio(4), "Other", "a %s", "b");
    sdk::PrintTagV(log, eLogPrio(6), "Else", "c %d", 7);
    auto lines = h.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0]->tag, "Other");
    EXPECT_STREQ(lines[0]->text, "a b");
    EXPECT_STREQ(lines[1]->tag, "Else");
    EXPECT_STREQ(lines[1]->text, "c 7");
    EXPECT_STREQ(log->tag, "QRV Mod");  // the logger's own tag is not replaced
}

TEST_F(LoggerTest, MessagesAreCutTo767Characters) {
    std::string text(800, 'x');
    // A repeating alphabet shows a shifted or wrongly placed cut, which a run of one letter would
    // hide. The last character kept is at index 766, and 766 % 26 is 12, so it is an 'm'.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    sdk::Info()(log, "%s", text.c_str());
    sdk::ErrorV(log, "%s", text.c_str());
    // The boundary itself: a text of exactly 767 characters must arrive whole.
    std::string exact(767, 'q');
    sdk::Info()(log, "%s", exact.c_str());

    auto lines = h.LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::string(lines[0]->text), text.substr(0, 767));
    EXPECT_EQ(std::string(lines[1]->text), text.substr(0, 767));
    EXPECT_EQ(std::string(lines[2]->text), exact);
}

TEST_F(LoggerTest, OutputOffWritesNothingUntilSwitchedOnAgain) {
    sdk::ToggleOutput(log, false);
    EXPECT_FALSE(log->outputEnabled);
    sdk::Info()(log, "a");
    sdk::InfoV(log, "a");
    sdk::Error()(log, "a");
    sdk::ErrorV(log, "a");
    sdk::Print()(log, eLogPrio(5), "a");
    sdk::PrintV(log, eLogPrio(5), "a");
    sdk::PrintTag()(log, eLogPrio(5), "t", "a");
    sdk::PrintTagV(log, eLogPrio(5), "t", "a");
    // None of the eight writing operations may get through, the ones with a tag of their own
    // included.
    EXPECT_EQ(standin_log_count(), 0);

    sdk::ToggleOutput(log, true);
    sdk::Info()(log, "back");
    // Exactly one line shows that the messages written while output was off are dropped, not held
    // back and written later.
    ASSERT_EQ(standin_log_count(), 1);
    EXPECT_STREQ(standin_log_get(0)->text, "back");
}

TEST_F(LoggerTest, TheConstructorGivesQrvModWithOutputOn) {
    // Scratch storage filled with a pattern, so that every field the constructor sets shows.
    alignas(Logger) unsigned char storage[sizeof(Logger)];
    memset(storage, 0xA5, sizeof storage);
    sdk::ConstructLogger(storage);
    Logger* made = reinterpret_cast<Logger*>(storage);
    EXPECT_STREQ(made->tag, "QRV Mod");
    EXPECT_TRUE(made->outputEnabled);

    // Writes through the new object instead of the module's global, so the constructor alone must
    // leave a logger that works. The count of one also shows that constructing it logs nothing.
    sdk::Error()(made, "own %d", 2);
    ASSERT_EQ(standin_log_count(), 1);
    EXPECT_STREQ(standin_log_get(0)->tag, "QRV Mod");
    EXPECT_EQ(standin_log_get(0)->prio, 6);
    EXPECT_STREQ(standin_log_get(0)->text, "own 2");
}

}  // namespace
