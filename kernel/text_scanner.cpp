/*
 * Walks a zero-terminated Shift-JIS text with a start, a current and an end pointer, which are all
 * null while there is no text. SetText and SetStream set all three, and a shared pointer keeps an
 * owned text alive for copied scanners as well. Searches and single steps advance by whole
 * characters through NextTextChar, so they cannot stop on a trail byte. MatchLength does the
 * comparing without moving anything; Match and FindWord turn its answer into a new position, and
 * ReadUntil builds on FindWord.
 */
#include "kernel/text_scanner.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "data/stream.h"
#include "platform/text/cp932.h"

namespace {

// A lead byte directly before the terminating zero stands alone.
bool StartsDoubleByte(const char* text) {
    return platform::IsLeadByte(static_cast<unsigned char>(text[0])) && text[1] != '\0';
}

// Uses no C locale, so codes of 0x80 and up pass unchanged.
int UpperAscii(int code) {
    return (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool IsBlank(char c, bool lineMode) {
    return c == ' ' || c == '\t' || (!lineMode && IsLineEnd(c));
}

bool IsBlankOrComma(char c, bool lineMode) {
    return c == ',' || IsBlank(c, lineMode);
}

// One character of a word that is not zero-terminated: its code and length.
struct WordChar {
    int code;
    std::size_t length;
};

// Applies the text's double-byte rule with the word's size as an extra limit; `index` must be
// below that size. A lead byte at the word's end counts as a character of its own, so it cannot
// match the first half of a pair in the text.
WordChar WordCharAt(std::string_view word, std::size_t index) {
    const auto lead = static_cast<unsigned char>(word[index]);
    if (platform::IsLeadByte(lead) && index + 1 < word.size() && word[index + 1] != '\0') {
        return {lead * 256 + static_cast<unsigned char>(word[index + 1]), 2};
    }
    return {lead, 1};
}

}  // namespace

int GetTextCharCode(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    if (StartsDoubleByte(text)) {
        // The bytes 0x83 0x5C give 131 * 256 + 92 = 33628, which cannot be mistaken for a lone
        // 0x5C (92).
        return lead * 256 + static_cast<unsigned char>(text[1]);
    }
    return lead;
}

// Stays put at the terminating zero, so a loop over the text has to test for the end itself or it
// never finishes.
const char* NextTextChar(const char* text) {
    if (text == nullptr || *text == '\0') {
        return text;
    }
    return text + (StartsDoubleByte(text) ? 2 : 1);
}

KLibTextScanner::KLibTextScanner() = default;

KLibTextScanner::KLibTextScanner(const char* text, bool copy) {
    SetText(text, copy);
}

KLibTextScanner::~KLibTextScanner() = default;

HRESULT KLibTextScanner::SetText(const char* text, bool copy) {
    if (text == nullptr) {
        Clear();
        return S_OK;
    }
    const std::size_t length = std::strlen(text);
    // `text` may point into the text this scanner owns: a copy is made before
    // that text is let go, and a text taken in place keeps it alive.
    std::shared_ptr<char[]> owned;
    if (copy) {
        owned.reset(new char[length + 1]);
        std::memcpy(owned.get(), text, length + 1);
        text = owned.get();
    } else if (PointsIntoOwnedText(text)) {
        owned = m_ownedText;
    }
    m_ownedText = std::move(owned);
    m_start = text;
    m_current = text;
    m_end = text + length;
    return S_OK;
}

// std::less_equal orders pointers into unrelated arrays, which a plain <= does not promise. The
// terminating zero at m_end counts as inside.
bool KLibTextScanner::PointsIntoOwnedText(const char* text) const {
    const std::less_equal<const char*> notAfter;
    return m_ownedText != nullptr && notAfter(m_ownedText.get(), text) && notAfter(text, m_end);
}

HRESULT KLibTextScanner::SetStream(IKStream* stream) {
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    // A position beyond the size counts as nothing left: with size 10 and position 12 the unsigned
    // difference would wrap to 4294967294.
    const std::size_t remaining = size > position ? size - position : 0;
    std::shared_ptr<char[]> owned(new char[remaining + 1]);
    // A short read ends the text where the bytes end.
    const std::size_t got = stream->Read(owned.get(), static_cast<std::uint32_t>(remaining));
    // The buffer holds remaining + 1 bytes, so the limit keeps the zero inside it whatever count
    // Read returns.
    owned[std::min(got, remaining)] = '\0';
    m_ownedText = std::move(owned);
    m_start = m_ownedText.get();
    m_current = m_start;
    // Measured again instead of taken from the byte count: NextTextChar does not pass a zero byte,
    // so an end behind an embedded zero could never be reached.
    m_end = m_start + std::strlen(m_start);
    return S_OK;
}

HRESULT KLibTextScanner::SetLineMode(bool lineMode) {
    m_lineMode = lineMode;
    return S_OK;
}

void KLibTextScanner::Clear() {
    m_ownedText.reset();
    m_current = nullptr;
    m_start = nullptr;
    m_end = nullptr;
}

bool KLibTextScanner::IsEnd() const {
    return m_current == m_end;
}

int KLibTextScanner::PeekChar() const {
    return GetTextCharCode(m_current);
}

std::string KLibTextScanner::GetChar() const {
    std::string character;
    GetChar(character);
    return character;
}

void KLibTextScanner::GetChar(std::string& out) const {
    out.assign(m_current, NextTextChar(m_current));
}

void KLibTextScanner::Next() {
    m_current = NextTextChar(m_current);
}

// Walks from the start: in Shift-JIS a byte on its own cannot tell whether it
// is a lead byte or a trail byte, so only the walk finds the character boundary.
void KLibTextScanner::Prev() {
    if (m_current == m_start) {
        return;
    }
    const char* previous = m_start;
    // With "A", a two-byte character and "B", and the position on "B" at offset 3, the walk visits
    // offsets 0 and 1 and stops at 3, leaving 1. The cost grows with the distance from the start.
    for (const char* at = m_start; at < m_current; at = NextTextChar(at)) {
        previous = at;
    }
    m_current = previous;
}

KLibTextScanner KLibTextScanner::operator++(int) {
    KLibTextScanner before(*this);
    Next();
    return before;
}

KLibTextScanner KLibTextScanner::Begin() const {
    KLibTextScanner copy(*this);
    copy.m_current = m_start;
    return copy;
}

KLibTextScanner KLibTextScanner::End() const {
    KLibTextScanner copy(*this);
    copy.m_current = m_end;
    return copy;
}

// Stepping by single bytes is enough here: both tests accept only one-byte characters, so the loop
// halts in front of a lead byte and never between the halves of a pair.
HRESULT KLibTextScanner::SkipWhile(bool (*isSkipped)(char, bool)) {
    while (m_current != m_end && isSkipped(*m_current, m_lineMode)) {
        ++m_current;
    }
    return m_current != m_end ? S_OK : E_FAIL;
}

HRESULT KLibTextScanner::SkipBlanks() {
    return SkipWhile(IsBlank);
}

HRESULT KLibTextScanner::SkipBlanksAndCommas() {
    return SkipWhile(IsBlankOrComma);
}

bool KLibTextScanner::SkipNewlines() {
    const char* before = m_current;
    while (m_current != m_end && IsLineEnd(*m_current)) {
        ++m_current;
    }
    return m_current != before;
}

std::ptrdiff_t KLibTextScanner::MatchLength(const char* at, std::string_view word, bool exact) const {
    const char* text = at;
    for (std::size_t index = 0; index < word.size();) {
        if (text == m_end) {
            return -1;
        }
        const WordChar wanted = WordCharAt(word, index);
        const int found = GetTextCharCode(text);
        const char* next = NextTextChar(text);
        // Case is folded only between two one-byte characters. Pairs compare by their full code,
        // so 0x83 0x61 and 0x83 0x41 stay different although their trail bytes look like "a" and
        // "A".
        const bool singleBytes = wanted.length == 1 && next - text == 1;
        const bool same = (exact || !singleBytes) ? found == wanted.code
                                                  : UpperAscii(found) == UpperAscii(wanted.code);
        if (!same) {
            return -1;
        }
        index += wanted.length;
        text = next;
    }
    return text - at;
}

bool KLibTextScanner::Match(std::string_view word, bool exact) {
    const std::ptrdiff_t length = MatchLength(m_current, word, exact);
    if (length < 0) {
        return false;
    }
    if (length > 0) {  // the empty word matches even on a scanner without text
        m_current += length;
    }
    return true;
}

// An occurrence at the current position counts, so a repeated search has to move past the word
// first, for example with Match. At the end the loop does not run, so even the empty word is not
// found there.
HRESULT KLibTextScanner::FindWord(std::string_view word, bool exact) {
    for (const char* at = m_current; at != m_end; at = NextTextChar(at)) {
        if (MatchLength(at, word, exact) >= 0) {
            m_current = at;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT KLibTextScanner::ReadUntil(std::string_view delimiter, std::string& out, bool exact) {
    out.clear();
    if (IsEnd()) {
        return E_FAIL;
    }
    const char* from = m_current;
    // Text behind the last delimiter is not delivered: the result is E_FAIL with `out` empty, and
    // the caller has to fetch that rest itself.
    if (FindWord(delimiter, exact) != S_OK) {
        return E_FAIL;
    }
    out.assign(from, m_current);
    return S_OK;
}

// An empty result can mean a delimiter right at the position or a failure; use ReadUntil where the
// two must be told apart.
std::string KLibTextScanner::ReadUntilString(std::string_view delimiter, bool exact) {
    std::string text;
    ReadUntil(delimiter, text, exact);
    return text;
}

HRESULT KLibTextScanner::ReadInt(int& value) {
    // Success also proves that there is a text and a character at the position, so the reads below
    // need no null test.
    if (SkipBlanks() != S_OK) {
        return E_FAIL;
    }
    bool negative = false;
    if (*m_current == '+' || *m_current == '-') {
        negative = *m_current == '-';
        ++m_current;
    }
    std::uint32_t magnitude = 0;  // unsigned: overflow wraps instead of being undefined
    bool anyDigit = false;
    // The terminating zero is no digit and ends the loop. A sign already passed is not given back:
    // "-x" fails with the position on "x".
    while (*m_current >= '0' && *m_current <= '9') {
        magnitude = magnitude * 10 + static_cast<std::uint32_t>(*m_current - '0');
        anyDigit = true;
        ++m_current;
    }
    // Negating while unsigned lets "-2147483648" come out right, since its magnitude does not fit
    // a signed int. "4294967297" wraps to 1.
    value = static_cast<int>(negative ? 0u - magnitude : magnitude);
    return anyDigit ? S_OK : E_FAIL;
}
