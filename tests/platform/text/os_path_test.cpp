/*
 * Checks the change from CP932 paths with backslashes to UTF-8 paths with slashes, the way back
 * for names, and the folder reported for the running program.
 */
#include "platform/text/os_path.h"

#include "platform/desktop/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace os_path_test {

std::string Utf8(std::u8string_view text) {
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

TEST(ToOsPath, TurnsBackslashesOutsideDoubleByteCharacters) {
    // In the sixth case the bytes are 83 5C, 5C, 95 5C: only the middle 5C is a separator, the
    // others are trail bytes.
    const struct {
        std::string cp932;
        std::string os;
    } cases[] = {
        {"", ""},
        {"data\\bg\\01.png", "data/bg/01.png"},
        {"data/bg\\01.png", "data/bg/01.png"},
        {"\\\\", "//"},
        {"ソフト\\表\\", Utf8(u8"ソフト/表/")},           // both end in trail byte 0x5C
        {"\x83\x5C\\\x95\x5C", Utf8(u8"ソ/表")},
        {"\x83 \\x", "? /x"},  // a stray lead byte does not hide the separator
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ToOsPath(c.cp932), c.os) << c.os;
}

TEST(FromOsName, ConvertsToCp932) {
    EXPECT_EQ(platform::FromOsName(Utf8(u8"セーブ/表.dat")), "セーブ/表.dat");
    EXPECT_EQ(platform::FromOsName("plain"), "plain");
}

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram) {
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
    // The folder is converted before std::filesystem sees it, and the check relies on the program
    // being named test_platform.
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::ToOsPath(folder) + "test_platform"));
}

}  // namespace os_path_test
