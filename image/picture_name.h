// Picture names as the load manager reads them: Shift-JIS (CP932) text in
// which a double-byte character is always taken whole, so its trail byte
// (0x5C, the backslash, in many characters) is never a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A name's drive ("X:" when its second byte is ':'), folder (up to and
// including the last "\" or "/"), base name and extension (the last "." of
// the last part and what follows it).
struct PictureNameParts {
    std::string drive;
    std::string folder;
    std::string base;
    std::string extension;
};
PictureNameParts SplitPictureName(std::string_view name);

// The length of the folder part: up to and including the last "\" or "/"
// (0 when there is none).
std::size_t PictureFolderLength(std::string_view name);

// The position of the first single-byte character c, or npos.
std::size_t FindPictureNameCharacter(std::string_view text, char c);
