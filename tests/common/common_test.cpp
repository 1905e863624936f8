// The tools' common layer: whole-file reads refuse what is not a regular file (without waiting on
// a pipe), replaced files appear whole with their mode and leave no temporary file, an interrupted
// write can be cleaned up, and INI lines read as the stand-in loader's settings service reads them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_read.h"
#include "file_write.h"
#include "ini_text.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace {

// Every test gets a newly made folder of its own, and TearDown removes it with its contents.
// WholeFile, Replace and Folders are aliases of this class, so a change here reaches all three
// groups.
class Folder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "celestrova-common-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer, and
        // dir_ can only be set afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    // Leftover temporary files show up here too.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened reads as empty text.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The mask drops the file type and keeps the permission bits; 0 means stat failed.
    static mode_t Mode(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    fs::path dir_;
};

using WholeFile = Folder;

TEST_F(WholeFile, ReadsEveryByteOfARegularFile) {
    // The length is passed because the text holds a NUL; without it the string would end after
    // "a".
    const std::string bytes("a\0b\r\nc", 6);
    std::ofstream(Path("f"), std::ios::binary) << bytes;
    // Old text in the target shows that ReadWholeFile replaces it, where ReadToEnd below appends.
    std::string read = "left over";
    ASSERT_TRUE(common::ReadWholeFile(Path("f"), &read));
    EXPECT_EQ(read, bytes);
}

TEST_F(WholeFile, RefusesAFolderAPipeAndNothing) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    std::string read;
    // A pipe with no writer: refused at once, not waited on.
    EXPECT_FALSE(common::ReadWholeFile(Path("pipe"), &read));
    EXPECT_FALSE(common::ReadWholeFile(Path("folder"), &read));
    EXPECT_FALSE(common::ReadWholeFile(Path("missing"), &read));
}

TEST(Descriptor, ReadsToTheEndOfAPipeAndShortAtItsEnd) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(common::WriteAll(fds[1], "0123456789", 10));
    char head[4];
    ASSERT_EQ(common::ReadFull(fds[0], head, sizeof head), 4u);
    EXPECT_EQ(std::string(head, 4), "0123");
    // A pipe ends only when its last writer is closed; with this end open, ReadToEnd would wait
    // for more.
    close(fds[1]);
    // Four of the ten bytes are already taken, so the remaining six follow the "<" that was there.
    std::string rest = "<";
    ASSERT_TRUE(common::ReadToEnd(fds[0], &rest));
    EXPECT_EQ(rest, "<456789");
    char more[4];
    EXPECT_EQ(common::ReadFull(fds[0], more, sizeof more), 0u);
    close(fds[0]);
}

using Replace = Folder;

TEST_F(Replace, GivesTheWholeFileItsModeAndLeavesNothingElse) {
    std::ofstream(Path("Celestrova.SA")) << "old text that is longer than the new";
    // This umask would cut 0644 down to 0600, so finding 0644 shows that the requested mode does
    // not depend on it. The umask belongs to the whole process and is put back before the
    // assertion, which leaves the test on failure.
    const mode_t umaskWas = umask(077);
    std::string error;
    const bool ok = common::ReplaceFile(Path("Celestrova.SA"), "new", 0644, &error);
    umask(umaskWas);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Contents(Path("Celestrova.SA")), "new");
    EXPECT_EQ(Mode(Path("Celestrova.SA")), 0644u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Celestrova.SA"});
}

TEST_F(Replace, AnOutputIsMadeAsANewFileIs) {
    // With no mode given, the usual 0666 less the umask 027 leaves 0640.
    const mode_t umaskWas = umask(027);
    std::string error;
    const bool ok = common::WriteFileAtomic(Path("out.png"), "png", 3, &error);
    umask(umaskWas);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Contents(Path("out.png")), "png");
    EXPECT_EQ(Mode(Path("out.png")), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

TEST_F(Replace, IntoAMissingFolderSaysSoAndWritesNothing) {
    std::string error;
    EXPECT_FALSE(common::ReplaceFile(Path("nowhere/f"), "x", 0644, &error));
    // The message names the path asked for, not that of a temporary file.
    EXPECT_EQ(error, "cannot write " + Path("nowhere/f") + ": No such file or directory");
    EXPECT_TRUE(Names().empty());
}

TEST_F(Replace, AnInterruptedWriteLeavesNeitherTheFileNorItsTemporary) {
    std::ofstream(Path("kept")) << "kept";
    // Both objects stay in scope through the checks: one is committed, the other still pending
    // when the clean-up runs, which must remove only the pending one's file.
    common::AtomicFile done, open;
    std::string error;
    ASSERT_TRUE(done.Open(Path("kept"), &error)) << error;
    ASSERT_TRUE(common::WriteAll(done.fd(), "new", 3));
    ASSERT_TRUE(done.Commit(&error)) << error;
    ASSERT_TRUE(open.Open(Path("half"), &error)) << error;
    ASSERT_TRUE(common::WriteAll(open.fd(), "ha", 2));
    EXPECT_EQ(Names().size(), 2u) << "the temporary file beside the committed one";
    common::RemovePendingFiles();  // as the signal handler does
    EXPECT_EQ(Names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(Contents(Path("kept")), "new");
}

using Folders = Folder;

TEST_F(Folders, AreMadeWithTheirParentsOrNameThePartThatCannotBe) {
    std::string failed;
    ASSERT_TRUE(common::MakeFolders(Path("a/b/c"), &failed));
    EXPECT_TRUE(common::IsReadableDirectory(Path("a/b/c")));
    std::ofstream(Path("file")) << "x";
    EXPECT_FALSE(common::MakeFolders(Path("file/d/e"), &failed));
    // "file" exists but is no folder, so the first part that cannot be made is "file/d", not the
    // full path.
    EXPECT_EQ(failed, Path("file/d"));
}

struct IniCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    std::vector<common::IniLine> lines;  // number, kind, section, key, value; text as given
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in IniCase's namespace;
// failures then show the case's name.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

common::IniLine Key(int number, const char* section, const char* key, const char* value) {
    common::IniLine l;
    l.number = number;
    l.kind = common::IniLine::kKey;
    l.section = section;
    l.key = key;
    l.value = value;
    return l;
}
common::IniLine Section(int number, const char* name) {
    common::IniLine l;
    l.number = number;
    l.kind = common::IniLine::kSection;
    l.section = name;
    return l;
}
// Kind, section, key and value keep IniLine's defaults, and the test compares those as well.
common::IniLine Other(int number) {
    common::IniLine l;
    l.number = number;
    return l;
}

class IniLines : public testing::TestWithParam<IniCase> {};

TEST_P(IniLines, ReadAsTheLoaderReadsThem) {
    const IniCase& c = GetParam();
    const std::vector<common::IniLine> got = common::ReadIniLines(c.text);
    // Stops at a differing count, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), c.lines.size()) << c.text;
    for (size_t i = 0; i < got.size(); i++) {
        const common::IniLine& e = c.lines[i];
        EXPECT_EQ(got[i].number, e.number) << i;
        EXPECT_EQ(got[i].kind, e.kind) << i;
        EXPECT_EQ(got[i].section, e.section) << i;
        EXPECT_EQ(got[i].key, e.key) << i;
        EXPECT_EQ(got[i].value, e.value) << i;
    }
}

// Each case pairs a text with the lines expected from it. In the last one, "[A]" keeps a carriage
// return after its bracket and so is no section header, which leaves "k" in the empty section; its
// value keeps the extra return, as trimming does not remove it. "= 5" has no key and counts as
// neither kind.
INSTANTIATE_TEST_SUITE_P(
    Common, IniLines,
    testing::Values(
        IniCase{"sections_and_keys_trimmed",
                "Top = 1\n[ Sky ]\n\tSpeed =  1.5 \nEmpty =\n",
                {Key(1, "", "Top", "1"), Section(2, "Sky"), Key(3, "Sky", "Speed", "1.5"), Key(4, "Sky", "Empty", "")}},
        IniCase{"crlf_ends_and_no_last_end",
                "[A]\r\nk = v\r\nlast = 2",
                {Section(1, "A"), Key(2, "A", "k", "v"), Key(3, "A", "last", "2")}},
        IniCase{"comments_blanks_and_lines_that_are_neither",
                "; c\n  # c\n\n   \nno equals\n= 5\n[A]",
                {Other(1), Other(2), Other(3), Other(4), Other(5), Other(6), Section(7, "A")}},
        IniCase{"the_first_equals_sign_divides", "k = a = b\n", {Key(1, "", "k", "a = b")}},
        // Only one carriage return belongs to a line end: another is part of the line.
        IniCase{"a_second_carriage_return_is_text", "[A]\r\r\nk = v\r\r\n", {Other(1), Key(2, "", "k", "v\r")}}),
    [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

}  // namespace
