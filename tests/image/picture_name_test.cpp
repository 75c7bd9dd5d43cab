// Picture names split by Shift-JIS characters: a trail byte 0x5C is never a
// separator.
#include "image/picture_name.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureNameTest, SplitsLikeTheSystemPathSplitter) {
    struct Case {
        const char* name;
        PictureNameParts parts;
    };
    const Case cases[] = {
        {"bg01.png", {"", "", "bg01", ".png"}},
        {"pic/bg/bg01", {"", "pic/bg/", "bg01", ""}},
        {"C:\\data\\a.b.jpg", {"C:", "\\data\\", "a.b", ".jpg"}},
        {"dir.v2/name", {"", "dir.v2/", "name", ""}},
        {".png", {"", "", "", ".png"}},
        {"folder/", {"", "folder/", "", ""}},
        // "ソ" is 83 5C, "表" 95 5C: neither ends a folder.
        {"ev/ソ\\表.png", {"", "ev/ソ\\", "表", ".png"}},
        {"ソ.jpg", {"", "", "ソ", ".jpg"}},
        // A lead byte at the very end stands alone.
        {"a/b\x83", {"", "a/", "b\x83", ""}},
    };
    for (const Case& c : cases) {
        const PictureNameParts parts = SplitPictureName(c.name);
        EXPECT_EQ(parts.drive, c.parts.drive) << c.name;
        EXPECT_EQ(parts.folder, c.parts.folder) << c.name;
        EXPECT_EQ(parts.base, c.parts.base) << c.name;
        EXPECT_EQ(parts.extension, c.parts.extension) << c.name;
    }
    // No length limit on any part.
    const std::string longName = std::string(300, 'f') + "/" + std::string(400, 'n') + "." + std::string(260, 'e');
    const PictureNameParts parts = SplitPictureName(longName);
    EXPECT_EQ(parts.folder.size(), 301u);
    EXPECT_EQ(parts.base.size(), 400u);
    EXPECT_EQ(parts.extension.size(), 261u);
}

TEST(PictureNameTest, FindsSeparatorsAndCompositeMarksOutsideDoubleByteCharacters) {
    EXPECT_EQ(PictureFolderLength("a/b\\c"), 4u);
    EXPECT_EQ(PictureFolderLength("ソ"), 0u);
    EXPECT_EQ(PictureFolderLength("bg/ソ"), 3u);
    EXPECT_EQ(FindPictureNameCharacter("a+b+c", '+'), 1u);
    EXPECT_EQ(FindPictureNameCharacter("ソ+b", '+'), 2u);
    // 0x81 0x2B is not a valid pair, but a lead byte takes the next byte.
    EXPECT_EQ(FindPictureNameCharacter("\x81+b", '+'), std::string::npos);
    EXPECT_EQ(FindPictureNameCharacter("abc", '*'), std::string::npos);
}

}  // namespace
