/*
 * Splits a page flag text at its commas and turns the fields into skip, wait and flush settings.
 * The first field picks the mode and the later ones are its arguments, in the order the splitting
 * leaves them. The flags passed in are changed in place, so whatever a mode does not set keeps its
 * earlier value.
 */
#include "director/engine/page_flags.h"

#include <algorithm>

#include "kernel/string_util.h"

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The first `limit` bytes of the field or fewer, never half a double-byte
// character.
std::string CutField(const std::string& field, std::size_t limit) {
    if (field.size() <= limit) return field;
    std::size_t end = 0;
    // Walks from the start by whole characters, since a trail byte can look like a lead byte and
    // the cut point alone cannot tell. With a limit of 127, a double-byte character at offset 126
    // is dropped and 126 bytes remain.
    while (end < limit) {
        const std::size_t width = IsLeadByte(static_cast<unsigned char>(field[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return field.substr(0, end);
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A cap that is already lower stays, so this can only tighten the page's limit.
void LowerCap(PageFlags& flags, std::int32_t cap) { flags.skipCap = std::min(flags.skipCap, cap); }

// Wait time and auto wait from an argument field: "auto" asks for the auto
// wait, a number is the time, no field leaves the time 0.
void ApplyWaitArgument(const std::vector<std::string>& fields, std::size_t i, PageFlags& flags) {
    if (i >= fields.size()) return;
    if (fields[i] == "auto") {
        flags.useAutoWait = true;
        return;
    }
    flags.waitTime = DecimalValue(fields[i]);
}

}  // namespace

std::vector<std::string> SplitPageFlagFields(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (fields.size() + 1 < kPageFlagFieldCount) {
        const std::size_t comma = text.find(',', pos);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        // Also reached by a comma at the end of the text. "p,,500" yields only "p", so the 500 is
        // never seen.
        if (end == pos) return fields;
        fields.push_back(CutField(text.substr(pos, end - pos), kPageFlagFieldMax));
        if (comma == std::string::npos) return fields;
        pos = comma + 1;
    }
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    if (end > pos) fields.push_back(CutField(text.substr(pos, end - pos), kPageFlagFieldMax));
    return fields;
}

bool ApplyPageFlagFields(const std::vector<std::string>& fields, PageFlags& flags) {
    if (fields.empty()) return false;
    const std::string& mode = fields[0];
    const bool hasArgument = fields.size() > 1;
    if (mode == "page") {
        LowerCap(flags, 6);
        ApplyWaitArgument(fields, 1, flags);
    } else if (mode == "s" || mode == "stop") {
        LowerCap(flags, 1);
        ApplyWaitArgument(fields, 1, flags);
    } else if (mode == "p" || mode == "pause") {
        // The second field is the flush switch here, which moves the wait to the third:
        // "p,false,500" forbids the flush, caps the skip level at 1 and waits 500 ms.
        const bool noFlush = hasArgument && fields[1] == "false";
        flags.flushAllowed = !noFlush;
        LowerCap(flags, noFlush ? 1 : 6);
        ApplyWaitArgument(fields, 2, flags);
        flags.closeTextAtEnd = false;
    } else if (mode == "w" || mode == "wait") {
        flags.flushAllowed = false;
        flags.skipCap = 0;
        flags.acceptInput = false;
        flags.waitTime = 700;
        if (hasArgument) {
            // The 700 ms hold only for the bare word. Clearing them first means "w,auto" asks for
            // the auto wait with no fixed time left beside it.
            flags.waitTime = 0;
            ApplyWaitArgument(fields, 1, flags);
        }
        return true;
    } else if (mode == "a" || mode == "auto") {
        const bool flush = hasArgument && fields[1] == "true";
        flags.flushAllowed = flush;
        if (flush) {
            LowerCap(flags, 6);
        } else {
            flags.skipCap = 0;
        }
        flags.useAutoWait = true;
        flags.acceptInput = false;
        return true;
    }
    return false;
}
