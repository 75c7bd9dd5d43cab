// Cursor over a zero-terminated Shift-JIS text for the engine's small text
// languages: tag commands, command-line options, delimited lists, effect
// parameters and command cells.
//
// A character is one byte, or two when the first is a double-byte lead byte
// (platform::IsLeadByte) that is not directly followed by the terminating zero;
// the trail byte goes with its lead whatever its value, so a trail byte equal to
// "\" or "," never acts as a delimiter. A character's code is the byte value, or
// lead * 256 + trail for a double-byte character.
//
// The text must end with a zero byte: the scanner stops there, not earlier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/wintypes.h"

struct IKStream;

class KLibTextScanner {
public:
    KLibTextScanner();  // no text: every position null
    // Scans `text` in place (copy false; the text must outlive the scanner's use)
    // or a copy of it that the scanner keeps (copy true).
    explicit KLibTextScanner(const char* text, bool copy = false);
    virtual ~KLibTextScanner();

    // Copies refer to the same text; an owned copy lives until the last scanner
    // that refers to it lets go of it.
    KLibTextScanner(const KLibTextScanner&) = default;
    KLibTextScanner& operator=(const KLibTextScanner&) = default;

    // Lets go of an owned text and starts over at the first byte of `text`.
    // A null text leaves the scanner without text, as Clear does. Result S_OK.
    HRESULT SetText(const char* text, bool copy = false);
    // Reads the stream's remaining bytes into an owned, zero-terminated text
    // (the text ends at the first zero byte it holds). E_INVALIDARG for a null
    // stream, which leaves the scanner as it was; otherwise S_OK.
    HRESULT SetStream(IKStream* stream);
    // With line mode set, only spaces and tabs are blanks; CR and LF are not.
    HRESULT SetLineMode(bool lineMode);
    // Lets go of an owned text and sets every position to null.
    void Clear();

    bool IsEnd() const;
    int PeekChar() const;          // code at the position; 0 at the end
    std::string GetChar() const;   // one or two bytes; empty at the end
    void GetChar(std::string& out) const;
    void Next();                   // one character forward, never past the end
    void Prev();                   // one character back, never before the start
    KLibTextScanner operator++(int);  // copy at the position, then Next
    KLibTextScanner Begin() const;    // copy positioned at the start
    KLibTextScanner End() const;      // copy positioned at the end

    // S_OK when a character follows the blanks, E_FAIL at the end.
    HRESULT SkipBlanks();
    HRESULT SkipBlanksAndCommas();
    // True when at least one CR or LF was skipped.
    bool SkipNewlines();

    // On a match the position moves past the word. Without `exact`, single-byte
    // letters compare without regard to case; double-byte characters always
    // compare exactly. The empty word matches without moving.
    bool Match(std::string_view word, bool exact = true);
    // Leaves the position at the start of the next occurrence of `word`.
    HRESULT FindWord(std::string_view word, bool exact = true);
    // `out` gets the text up to the next occurrence of `delimiter`; the position
    // stays on the delimiter. On failure the position does not move.
    HRESULT ReadUntil(std::string_view delimiter, std::string& out, bool exact = true);
    std::string ReadUntilString(std::string_view delimiter, bool exact = true);
    // Blanks, an optional sign, then decimal digits with 32-bit wrap-around.
    // E_FAIL at the end (value untouched) or when no digit follows (value 0).
    HRESULT ReadInt(int& value);

    const char* GetPosition() const { return m_current; }
    const char* GetStart() const { return m_start; }
    const char* GetEndPosition() const { return m_end; }
    bool IsLineMode() const { return m_lineMode; }

private:
    bool PointsIntoOwnedText(const char* text) const;
    HRESULT SkipWhile(bool (*isSkipped)(char, bool));
    // Length of the match of `word` at `at`, or -1.
    std::ptrdiff_t MatchLength(const char* at, std::string_view word, bool exact) const;

    const char* m_current = nullptr;
    const char* m_start = nullptr;
    const char* m_end = nullptr;
    bool m_lineMode = false;
    std::shared_ptr<char[]> m_ownedText;
};

// Code of the character at `text` and the start of the character after it,
// by the scanner's double-byte rule. Both treat null as the end.
int GetTextCharCode(const char* text);
const char* NextTextChar(const char* text);
