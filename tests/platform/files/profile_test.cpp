// The INI profile functions: reading with the Windows semantics, and writes
// that change one line and keep every other byte.
#include "platform/files/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/data/temp_folder.h"

namespace profile_test {

// Files are written and read back as raw bytes, so the expected strings pin down every line ending
// and blank. gtest builds a new fixture for each test, so no test sees another's file.
class ProfileTest : public ::testing::Test {
protected:
    std::string Path() const { return folder.File("test.ini"); }

    void Write(const std::string& content) const {
        TempFolder::WriteAll(Path(), std::vector<std::uint8_t>(content.begin(), content.end()));
    }
    std::string Content() const {
        const std::vector<std::uint8_t> bytes = TempFolder::ReadAll(Path());
        return std::string(bytes.begin(), bytes.end());
    }
    // The marker default tells a key that was not found from one whose value is empty.
    std::string Get(const std::string& section, const std::string& key) const {
        return platform::GetPrivateProfileStringA(section, key, "<default>", Path());
    }

    TempFolder folder;
};

TEST_F(ProfileTest, Reading) {
    // Blanks around key and value go, as does one matching pair of quotes, whose inner blanks
    // stay; a lone quote is kept. The first "dup" wins. "[SETTING]" names the same section as
    // "[Setting]" but is not joined to it, so "later" is not found, and "top" stands before any
    // section.
    Write("top=ignored\r\n"
          "[Setting]\r\n"
          "  Screen  =  full32  \r\n"
          "quoted=\"  spaced  \"\r\n"
          "single='x'\r\n"
          "halfquoted=\"x\r\n"
          "empty=\r\n"
          "; key=comment\r\n"
          "noequals\r\n"
          "dup=first\r\n"
          "dup=second\r\n"
          "[other]\n"
          "only=other\n"
          "[SETTING]\n"
          "later=ignored\n"
          "[last]\n"
          "end=no newline");
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    };
    const Row rows[] = {
        {"setting", "screen", "full32"},      {"SETTING", "SCREEN", "full32"},
        {"setting", "quoted", "  spaced  "},  {"setting", "single", "x"},
        {"setting", "halfquoted", "\"x"},     {"setting", "empty", ""},
        {"setting", "dup", "first"},          {"setting", "only", "<default>"},
        {"setting", "later", "<default>"},    {"setting", "top", "<default>"},
        {"setting", "; key", "<default>"},    {"other", "only", "other"},
        {"last", "end", "no newline"},        {"missing", "screen", "<default>"},
        {"setting", "missing", "<default>"},
    };
    for (const Row& row : rows) EXPECT_EQ(Get(row.section, row.key), row.value) << row.section << "/" << row.key;
    // A file that does not exist gives the default too, not an error.
    EXPECT_EQ(platform::GetPrivateProfileStringA("a", "b", "fallback", folder.File("none.ini")), "fallback");
}

// The second byte of a double-byte character may look like an ASCII letter
// (0x83 0x41 is "ア"); it is never folded, so it matches only itself.
TEST_F(ProfileTest, DoubleByteNamesCompareExactly) {
    // 0x41 and 0x61 are "A" and "a" in ASCII, so folding case byte by byte would make these two
    // section names equal, and the second lookup would return "upper".
    Write("[\x83\x41]\nkey=upper\n[\x83\x61]\nkey=lower\n");
    EXPECT_EQ(Get("\x83\x41", "key"), "upper");
    EXPECT_EQ(Get("\x83\x61", "key"), "lower");
    Write("[s]\n\x83\x41=dbcs\nA=ascii\n");
    EXPECT_EQ(Get("s", "\x83\x41"), "dbcs");
    EXPECT_EQ(Get("s", "\x83\x61"), "<default>");
    // Here the 0x41 is a character of its own and does fold, so "a" finds "A" and not the tail of
    // the key above it.
    EXPECT_EQ(Get("s", "a"), "ascii");
}

TEST_F(ProfileTest, BadBytesAndLongValuesAreBounded) {
    const std::string longValue(5000, 'v');
    // The zero byte is added with push_back because one inside the literal would end the string
    // there. The value is cut at it, giving "ab".
    std::string content = "[s]\nlong=" + longValue + "\nnul=ab";
    content.push_back('\0');
    content += "cd\n";
    // 1022 bytes plus a two-byte character make 1024, one more than the 1023 a value may have.
    // Cutting at 1023 would leave half a character, so the result stops at 1022.
    content += "sjis=" + std::string(1022, 'x') + "\x83\x41" + "\n";
    // A very long line that opens a section header and does not close it; the keys before it must
    // stay readable.
    content += std::string(100000, '[') + "\n";
    Write(content);
    EXPECT_EQ(Get("s", "long"), std::string(1023, 'v'));
    EXPECT_EQ(Get("s", "nul"), "ab");
    // A double-byte character that would cross the limit is left out whole.
    EXPECT_EQ(Get("s", "sjis"), std::string(1022, 'x'));
}

TEST_F(ProfileTest, WritingReplacesInPlace) {
    Write("; comment\n[setting]\n  Screen = window ; kept?\r\nsize=1,1\n[config]\nx=1\n");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("SETTING", "screen", "full32", Path()));
    // Everything up to and including "=" keeps its spelling and blanks, and so does the line
    // ending. All that followed the "=" is replaced, the trailing "; kept?" included, because it
    // is part of the value and not a comment.
    EXPECT_EQ(Content(), "; comment\n[setting]\n  Screen =full32\r\nsize=1,1\n[config]\nx=1\n");
}

TEST_F(ProfileTest, WritingAppendsAKeyAtTheEndOfItsSection) {
    Write("[setting]\nscreen=window\n\n\n[config]\nx=1");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("setting", "pos", "1,2", Path()));
    // The new key goes after the section's last line with text, ahead of the blank lines that
    // separate it from the next section. It ends in CR LF even though the file's other lines end
    // in LF.
    EXPECT_EQ(Content(), "[setting]\nscreen=window\npos=1,2\r\n\n\n[config]\nx=1");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("config", "y", "2", Path()));
    // "x=1" had no line ending, so one is added first; otherwise the new key would run on into its
    // value.
    EXPECT_EQ(Content(), "[setting]\nscreen=window\npos=1,2\r\n\n\n[config]\nx=1\r\ny=2\r\n");
}

TEST_F(ProfileTest, WritingAppendsASectionAndCreatesTheFile) {
    ASSERT_TRUE(platform::WritePrivateProfileStringA("setting", "screen", "window", Path()));
    EXPECT_EQ(Content(), "[setting]\r\nscreen=window\r\n");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("config", "thread_num", "auto", Path()));
    EXPECT_EQ(Content(), "[setting]\r\nscreen=window\r\n[config]\r\nthread_num=auto\r\n");
    // Again no final newline, this time with a new section to append.
    Write("[a]\nk=v");
    // The value ends in 5C, a backslash, after a double-byte character; the bytes must go out and
    // come back unchanged.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("b", "k", "\x83\x41\x5C", Path()));
    EXPECT_EQ(Content(), "[a]\nk=v\r\n[b]\r\nk=\x83\x41\x5C\r\n");
    EXPECT_EQ(Get("b", "k"), "\x83\x41\x5C");
}

TEST_F(ProfileTest, WritingRefusesWhatCannotBeOneLine) {
    Write("[s]\nk=v\n");
    // Each refused call would write something that reads back differently: a line break starts a
    // second entry, "=" ends the key early, "]" ends the section name early, and a leading blank
    // is trimmed on reading.
    EXPECT_FALSE(platform::WritePrivateProfileStringA("s", "k", "a\r\nb=c", Path()));
    EXPECT_FALSE(platform::WritePrivateProfileStringA("s", "k=x", "v", Path()));
    EXPECT_FALSE(platform::WritePrivateProfileStringA("s]", "k", "v", Path()));
    EXPECT_FALSE(platform::WritePrivateProfileStringA("", "k", "v", Path()));
    EXPECT_FALSE(platform::WritePrivateProfileStringA("s", " k", "v", Path()));
    // The parent folder is missing and is not created for the write.
    EXPECT_FALSE(platform::WritePrivateProfileStringA("s", "k", "v", folder.File("missing/dir.ini")));
    EXPECT_EQ(Content(), "[s]\nk=v\n");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace profile_test
