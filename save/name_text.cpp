/*
 * Walks Shift-JIS text one whole character at a time, so that both cutting functions stop before a
 * character that would not fit.
 */
#include "save/name_text.h"

#include "platform/text/cp932.h"

namespace {

bool IsShownSingleByte(unsigned char byte) { return (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF); }

// Bytes of the character at `at`: 2 for a lead byte with its trail, else 1.
std::size_t CharacterBytes(const std::string& text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A lead byte at the very end has no trail and counts as one byte, which keeps the walk inside
    // the text.
    return platform::IsLeadByte(byte) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

std::string CutAtCharacter(const std::string& text, std::size_t bytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + CharacterBytes(text, at);
        if (next > bytes) break;
        at = next;
    }
    return text.substr(0, at);
}

std::string LimitSaveNameWidth(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = CharacterBytes(text, at);
        const bool shown = size == 2 || IsShownSingleByte(static_cast<unsigned char>(text[at]));
        if (shown) {
            // Dropped bytes cost no width. At width 23 a double-byte character ends the text, even
            // if a narrower one follows.
            if (out.size() + size > kSaveNameWidth) break;
            out.append(text, at, size);
        }
        at += size;
    }
    return out;
}
