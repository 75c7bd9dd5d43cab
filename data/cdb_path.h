// Settings-tree paths: names separated by "/" or "\", read in Shift-JIS, so
// the second byte of a double-byte character is never a separator.
#pragma once

#include <string_view>

struct CDBPathPiece {
    std::string_view name;
    // Ended by a separator. The last piece of a path that does not end in a
    // separator is not. A separated piece with an empty name (a leading
    // separator, or two in a row) stands for the root.
    bool separated;
};

class CDBPathReader {
public:
    explicit CDBPathReader(std::string_view path) : m_path(path) {}

    // The next piece; false when the path is used up.
    bool Next(CDBPathPiece& piece);

    // A lead byte was the path's last byte: the last piece ends inside a
    // double-byte character.
    bool EndsInsideCharacter() const { return m_endsInsideCharacter; }

private:
    std::string_view m_path;
    std::size_t m_position = 0;
    bool m_endsInsideCharacter = false;
};
