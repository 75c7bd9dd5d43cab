/*
 * Splits a picture name into drive, folder, base and extension and finds characters in it, with
 * every search except the drive test going through one walk that skips two-byte characters whole.
 */
#include "image/picture_name.h"

#include "platform/text/cp932.h"

namespace {

// Calls visit(position, byte) for every single-byte character; a lead byte
// takes the byte after it along, whatever that is.
template <class Visit>
void ForEachSingleByte(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The second byte of a pair can equal a backslash, as in 0x83 0x5C, and must not count as
        // a separator. A lead byte at the very end has no partner and is visited as a single byte.
        if (platform::IsLeadByte(byte) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        visit(i, static_cast<char>(byte));
    }
}

}  // namespace

std::size_t PictureFolderLength(std::string_view name) {
    std::size_t length = 0;
    ForEachSingleByte(name, [&](std::size_t i, char c) {
        if (c == '\\' || c == '/') length = i + 1;
    });
    return length;
}

std::size_t FindPictureNameCharacter(std::string_view text, char c) {
    std::size_t found = std::string_view::npos;
    ForEachSingleByte(text, [&](std::size_t i, char byte) {
        // The walk cannot be stopped early, so the npos test keeps the first match.
        if (byte == c && found == std::string_view::npos) found = i;
    });
    return found;
}

PictureNameParts SplitPictureName(std::string_view name) {
    PictureNameParts parts;
    if (name.size() >= 2 && name[1] == ':') {
        parts.drive = std::string(name.substr(0, 2));
        name.remove_prefix(2);
    }
    const std::size_t folderLength = PictureFolderLength(name);
    parts.folder = std::string(name.substr(0, folderLength));
    const std::string_view file = name.substr(folderLength);
    std::size_t dot = std::string_view::npos;
    ForEachSingleByte(file, [&](std::size_t i, char c) {
        // Later dots overwrite earlier ones: "a.b.png" gives base "a.b" and extension ".png".
        // Without a dot, npos makes the base the whole file part.
        if (c == '.') dot = i;
    });
    parts.base = std::string(file.substr(0, dot));
    if (dot != std::string_view::npos) parts.extension = std::string(file.substr(dot));
    return parts;
}
