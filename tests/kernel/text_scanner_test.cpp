/*
 * Exercises a cursor that moves over zero-terminated Shift-JIS text by whole characters of one or
 * two bytes. Many tests run one operation and check its result together with the byte offset it
 * leaves, since the next read starts from there. The text is either the caller's own memory or a
 * copy that stays valid for scanners copied from it. Line mode is a setting kept in the scanner
 * that changes which blanks SkipBlanks and ReadInt pass over.
 */
#include "kernel/text_scanner.h"

#include "data/stream.h"
#include "kernel/unknown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Note: a hex escape runs on over following hex letters, so "\x83\x5C" "b" is
// written as two literals.
constexpr const char* kSo = "\x83\x5C";  // a double-byte character whose trail byte is "\"

std::ptrdiff_t Offset(const KLibTextScanner& scanner) {
    return scanner.GetPosition() - scanner.GetStart();
}

// Steps with Next, so it stops on a character boundary; an offset inside a double-byte character
// ends up behind it. The offset must not exceed the text length, because Next does not move at the
// end and the loop would not finish. The text is used in place and must outlive the returned
// scanner.
KLibTextScanner ScannerAt(const char* text, std::ptrdiff_t offset) {
    KLibTextScanner scanner(text);
    while (Offset(scanner) < offset) {
        scanner.Next();
    }
    return scanner;
}

// --- characters --------------------------------------------------------------

TEST(TextScannerCharacters, NextTakesDoubleByteCharacterWhole) {
    const std::string text = std::string("a") + kSo;
    KLibTextScanner scanner(text.c_str());
    EXPECT_EQ(scanner.PeekChar(), 'a');
    EXPECT_EQ(scanner.GetChar(), "a");

    scanner.Next();
    EXPECT_EQ(Offset(scanner), 1);
    // The lead byte is the high half of the code: 0x83 * 256 + 0x5C = 0x835C.
    EXPECT_EQ(scanner.PeekChar(), 0x835C);
    EXPECT_EQ(scanner.GetChar(), kSo);
    EXPECT_FALSE(scanner.IsEnd());

    scanner.Next();
    EXPECT_EQ(Offset(scanner), 3);
    EXPECT_TRUE(scanner.IsEnd());
    EXPECT_EQ(scanner.PeekChar(), 0);
    EXPECT_EQ(scanner.GetChar(), "");

    scanner.Next();  // never beyond the end
    EXPECT_EQ(Offset(scanner), 3);
}

TEST(TextScannerCharacters, LeadByteBeforeTerminatingZeroStandsAlone) {
    // Pairing 0x83 with the zero after it would carry the scanner past the end of the text, so it
    // counts as one byte.
    KLibTextScanner scanner("a\x83");
    scanner.Next();
    EXPECT_EQ(scanner.PeekChar(), 0x83);
    EXPECT_EQ(scanner.GetChar(), "\x83");
    scanner.Next();
    EXPECT_TRUE(scanner.IsEnd());
    EXPECT_EQ(Offset(scanner), 2);
}

TEST(TextScannerCharacters, JapaneseLiteralIsShiftJis) {
    // The tables further down write Japanese text directly and count two bytes per character. That
    // holds only if the compiler stores literals as Shift-JIS, which these codes show.
    KLibTextScanner scanner("ソあ");
    EXPECT_EQ(scanner.PeekChar(), 0x835C);
    scanner.Next();
    EXPECT_EQ(scanner.PeekChar(), 0x82A0);
    std::string character;
    scanner.GetChar(character);
    EXPECT_EQ(character, "\x82\xA0");
}

TEST(TextScannerCharacters, FreeFunctionsFollowTheSameRule) {
    const char* text = "\x83\x5C" "a\x83";
    EXPECT_EQ(GetTextCharCode(text), 0x835C);
    EXPECT_EQ(NextTextChar(text), text + 2);
    EXPECT_EQ(GetTextCharCode(text + 3), 0x83);
    EXPECT_EQ(NextTextChar(text + 3), text + 4);
    EXPECT_EQ(NextTextChar(text + 4), text + 4);
    EXPECT_EQ(GetTextCharCode(nullptr), 0);
    EXPECT_EQ(NextTextChar(nullptr), nullptr);
}

TEST(TextScannerCharacters, PrevStepsBackOneWholeCharacter) {
    struct Case {
        const char* text;
        std::ptrdiff_t from;
        std::ptrdiff_t expected;
    };
    // The nearest bytes alone cannot tell how far to step back. In 88 81 61 62 from offset 3, the
    // 0x81 at offset 1 could pair with the "a" at 2, which would give 1. Read from the start, 88
    // 81 is one character and "a" the next, so the answer is 2. At offset 0 the scanner stays.
    const Case cases[] = {
        {"abc", 2, 1},
        {"abc", 1, 0},
        {"abc", 0, 0},
        {"a\x83\x5C" "b", 3, 1},
        {"\x83\x5C" "b", 2, 0},
        // the byte two back is 0x81, a trail byte here that looks like a lead byte
        {"\x88\x81" "ab", 3, 2},
        {"\x88\x81\x88\x81", 4, 2},
        {"ab", 2, 1},
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner = ScannerAt(c.text, c.from);
        scanner.Prev();
        EXPECT_EQ(Offset(scanner), c.expected) << c.text << " from " << c.from;
    }
}

TEST(TextScannerCharacters, PostIncrementReturnsCopyBeforeTheStep) {
    KLibTextScanner scanner("ab");
    KLibTextScanner before = scanner++;
    EXPECT_EQ(before.PeekChar(), 'a');
    EXPECT_EQ(scanner.PeekChar(), 'b');
    EXPECT_EQ(before.GetStart(), scanner.GetStart());
}

TEST(TextScannerCharacters, BeginAndEndAreCopiesOverTheSameText) {
    KLibTextScanner scanner = ScannerAt("abc", 1);
    const KLibTextScanner begin = scanner.Begin();
    const KLibTextScanner end = scanner.End();
    EXPECT_EQ(Offset(begin), 0);
    EXPECT_TRUE(end.IsEnd());
    EXPECT_EQ(end.GetPosition(), scanner.GetEndPosition());
    EXPECT_EQ(Offset(scanner), 1);
}

// --- text ownership -------------------------------------------------------------

TEST(TextScannerText, CopiedTextIsIndependentOfTheCaller) {
    std::vector<char> buffer = {'a', 'b', '\0'};
    KLibTextScanner scanner(buffer.data(), true);
    buffer[0] = 'x';
    buffer.clear();
    buffer.shrink_to_fit();
    EXPECT_EQ(scanner.GetChar(), "a");
}

TEST(TextScannerText, TextInPlaceIsTheCallersText) {
    char buffer[] = "ab";
    KLibTextScanner scanner(buffer);
    EXPECT_EQ(scanner.GetStart(), buffer);
    buffer[0] = 'x';
    EXPECT_EQ(scanner.GetChar(), "x");
}

TEST(TextScannerText, CopiesKeepAnOwnedTextAlive) {
    KLibTextScanner copy;
    {
        std::string text = "owned";
        KLibTextScanner original(text.c_str(), true);
        original.Next();
        copy = original;
        original.SetText("other");  // lets go of the owned text; the copy keeps it
        EXPECT_EQ(original.GetChar(), "o");
        text.assign(100, 'z');
    }
    EXPECT_EQ(copy.GetChar(), "w");
    EXPECT_EQ(copy.Begin().GetChar(), "o");
    // The returned scanner must hold the text by itself, since Clear makes the other one let go of
    // it right after.
    KLibTextScanner later = copy++;
    copy.Clear();
    EXPECT_EQ(later.GetChar(), "w");
}

TEST(TextScannerText, CopyingFromItsOwnOwnedText) {
    KLibTextScanner scanner("abc", true);
    scanner.Next();
    // The argument points into the text this call replaces. The new copy has to be made before the
    // old text is released, or it would be read from freed memory.
    scanner.SetText(scanner.GetPosition(), true);
    EXPECT_EQ(scanner.GetChar(), "b");
    EXPECT_EQ(scanner.GetEndPosition() - scanner.GetStart(), 2);
}

TEST(TextScannerText, TakingItsOwnOwnedTextInPlace) {
    KLibTextScanner scanner(std::string("abc").c_str(), true);
    scanner.Next();
    // No copy is made, yet the pointer leads into text the scanner owns, so the scanner must keep
    // that text. The string it was copied from was gone after the constructor line.
    scanner.SetText(scanner.GetPosition());
    EXPECT_EQ(scanner.GetChar(), "b");
    scanner.Next();
    EXPECT_EQ(scanner.GetChar(), "c");
}

TEST(TextScannerText, ScannerWithoutTextIsSafe) {
    // Round 0 uses a scanner that never had text, round 1 one that lost it through Clear. Both
    // must behave alike.
    for (int round = 0; round < 2; ++round) {
        KLibTextScanner scanner;
        if (round == 1) {
            scanner.SetText("abc", true);
            scanner.Clear();
        }
        EXPECT_TRUE(scanner.IsEnd());
        EXPECT_EQ(scanner.GetPosition(), nullptr);
        EXPECT_EQ(scanner.PeekChar(), 0);
        EXPECT_EQ(scanner.GetChar(), "");
        scanner.Next();
        scanner.Prev();
        EXPECT_EQ(scanner.SkipBlanks(), E_FAIL);
        EXPECT_FALSE(scanner.SkipNewlines());
        EXPECT_TRUE(scanner.Match(""));
        EXPECT_FALSE(scanner.Match("a"));
        EXPECT_EQ(scanner.FindWord("a"), E_FAIL);
        std::string out = "junk";
        EXPECT_EQ(scanner.ReadUntil(",", out), E_FAIL);
        EXPECT_EQ(out, "");
        // The two readers treat their output differently here: ReadUntil empties its string on
        // failure, while ReadInt leaves the number alone when nothing is left to read.
        int value = 7;
        EXPECT_EQ(scanner.ReadInt(value), E_FAIL);
        EXPECT_EQ(value, 7);
        EXPECT_TRUE(scanner.End().IsEnd());
    }
}

TEST(TextScannerText, NullTextLeavesNoText) {
    KLibTextScanner scanner("abc");
    EXPECT_EQ(scanner.SetText(nullptr), S_OK);
    EXPECT_EQ(scanner.GetStart(), nullptr);
    EXPECT_TRUE(scanner.IsEnd());
}

// A stream over a string that can be told to deliver fewer bytes than asked.
class StringStream : public KLibCounted<IKStream> {
public:
    explicit StringStream(std::string bytes, std::uint32_t position = 0, std::uint32_t readLimit = UINT32_MAX)
        : m_bytes(std::move(bytes)), m_position(position), m_readLimit(readLimit) {}
    ~StringStream() override = default;

    std::uint32_t Read(void* destination, std::uint32_t n) override {
        // A position past the end has to give 0, because the unsigned subtraction would wrap to a
        // huge count.
        const std::uint32_t available = m_position < GetSize() ? GetSize() - m_position : 0;
        const std::uint32_t count = std::min({n, available, m_readLimit});
        std::memcpy(destination, m_bytes.data() + m_position, count);
        m_position += count;
        return count;
    }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    std::uint32_t Seek(std::uint32_t position) override {
        m_position = position;
        return 0;
    }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(m_bytes.size()); }
    std::uint32_t Tell() override { return m_position; }

private:
    std::string m_bytes;
    std::uint32_t m_position;
    std::uint32_t m_readLimit;
};

TEST(TextScannerText, SetStreamTakesTheRemainingBytes) {
    struct Case {
        std::string bytes;
        std::uint32_t position;
        std::uint32_t readLimit;
        std::string expected;
    };
    // The text ends at the first zero byte even with more bytes behind it, hence "ab". That row
    // passes the length 5 because a std::string built from the literal alone would stop at the
    // zero as well.
    const Case cases[] = {
        {"key,value", 0, UINT32_MAX, "key,value"},
        {"key,value", 4, UINT32_MAX, "value"},
        {"key,value", 9, UINT32_MAX, ""},
        {"key,value", 20, UINT32_MAX, ""},  // a position past the end reads nothing
        {std::string("ab\0cd", 5), 0, UINT32_MAX, "ab"},
        {"key,value", 0, 3, "key"},  // a short read ends the text early
        {std::string(5000, 's'), 0, UINT32_MAX, std::string(5000, 's')},
    };
    for (const Case& c : cases) {
        StringStream stream(c.bytes, c.position, c.readLimit);
        KLibTextScanner scanner("old");
        EXPECT_EQ(scanner.SetStream(&stream), S_OK);
        EXPECT_EQ(std::string(scanner.GetStart(), scanner.GetEndPosition()), c.expected);
        EXPECT_EQ(scanner.GetPosition(), scanner.GetStart());
        // The end must point at a zero after a short read too, since the text handling stops
        // there.
        EXPECT_EQ(*scanner.GetEndPosition(), '\0');
    }
}

TEST(TextScannerText, SetStreamTextOutlivesTheStream) {
    KLibTextScanner scanner;
    {
        StringStream stream("a\x83\x5C");
        scanner.SetStream(&stream);
    }
    KLibTextScanner copy = scanner;
    scanner.Clear();
    copy.Next();
    EXPECT_EQ(copy.PeekChar(), 0x835C);
}

TEST(TextScannerText, SetStreamWithoutStreamKeepsTheText) {
    KLibTextScanner scanner("abc");
    scanner.Next();
    // A null stream is refused and changes nothing, unlike a null text, which SetText accepts and
    // which leaves the scanner empty.
    EXPECT_EQ(scanner.SetStream(nullptr), E_INVALIDARG);
    EXPECT_EQ(scanner.GetChar(), "b");
}

// --- blanks and line ends ---------------------------------------------------------

TEST(TextScannerBlanks, SkipBlanks) {
    struct Case {
        const char* text;
        bool lineMode;
        HRESULT result;
        std::ptrdiff_t offset;
    };
    // S_OK means that a character is left to read, not that blanks were skipped, so "x " succeeds
    // at offset 0. Running into the end fails, but the blanks stay skipped. In line mode CR and LF
    // stop the skipping, which gives 2 instead of 4 for the first text.
    const Case cases[] = {
        {" \t\r\nx", false, S_OK, 4},
        {" \t\r\nx", true, S_OK, 2},
        {"   ", false, E_FAIL, 3},
        {" \t \r\n", false, E_FAIL, 5},
        {"", false, E_FAIL, 0},
        {"x ", false, S_OK, 0},
        {" \v", false, S_OK, 1},             // vertical tab is no blank
        {"\x81\x40" "a", false, S_OK, 0},   // nor the full-width space
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner(c.text);
        scanner.SetLineMode(c.lineMode);
        EXPECT_EQ(scanner.SkipBlanks(), c.result) << '"' << c.text << '"';
        EXPECT_EQ(Offset(scanner), c.offset) << '"' << c.text << '"';
    }
}

TEST(TextScannerBlanks, SkipBlanksAndCommas) {
    KLibTextScanner scanner(" , ,\t,x,");
    EXPECT_EQ(scanner.SkipBlanksAndCommas(), S_OK);
    EXPECT_EQ(scanner.PeekChar(), 'x');
    scanner.Next();
    EXPECT_EQ(scanner.SkipBlanksAndCommas(), E_FAIL);
    EXPECT_TRUE(scanner.IsEnd());
}

TEST(TextScannerBlanks, SkipNewlines) {
    struct Case {
        const char* text;
        bool skipped;
        std::ptrdiff_t offset;
    };
    // CR and LF are taken in any mix as one run. The result tells whether at least one was
    // skipped, and a blank in front already prevents that.
    const Case cases[] = {
        {"\r\n\rx", true, 3},
        {"\n\n", true, 2},
        {"x\n", false, 0},
        {" \n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner(c.text);
        EXPECT_EQ(scanner.SkipNewlines(), c.skipped) << '"' << c.text << '"';
        EXPECT_EQ(Offset(scanner), c.offset) << '"' << c.text << '"';
    }
}

// --- words and delimiters ---------------------------------------------------------

TEST(TextScannerWords, Match) {
    struct Case {
        const char* text;
        const char* word;
        bool exact;
        bool matched;
        std::ptrdiff_t offset;
    };
    // A match moves the scanner behind the word, a mismatch leaves it in place. "@" (0x40) and the
    // backquote (0x60) differ by 0x20 just as "A" and "a" do, so folding by that bit alone would
    // match them. In the 0x61 against 0x41 row the bytes have the values of letters but belong to
    // double-byte characters, so they are compared unchanged.
    const Case cases[] = {
        {"ABCdef", "abc", false, true, 3},
        {"ABCdef", "abc", true, false, 0},
        {"abcdef", "abc", true, true, 3},
        {"abc", "", true, true, 0},
        {"", "", false, true, 0},
        {"ab", "abc", false, false, 0},
        {"", "a", false, false, 0},
        {"[x", "[", false, true, 1},
        {"@", "`", false, false, 0},          // only a to z fold
        {"\x83\x5C", "\x83", true, false, 0},  // a lone lead byte is not the character
        {"\x83\x5C", "\\", false, false, 0},   // a trail byte is no character of its own
        {"\x83\x61", "\x83\x41", false, false, 0},  // trail bytes never fold
        {"Ａ", "ａ", false, false, 0},          // full-width letters never fold
        {"あいう", "あい", false, true, 4},
        {"あいう", "あい", true, true, 4},
        {"Xあ", "xあ", false, true, 3},
        {"\x83", "\x83", true, true, 1},  // lone lead bytes at the end on both sides
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner(c.text);
        EXPECT_EQ(scanner.Match(c.word, c.exact), c.matched) << c.text << " / " << c.word << " exact " << c.exact;
        EXPECT_EQ(Offset(scanner), c.offset) << c.text << " / " << c.word << " exact " << c.exact;
    }
}

TEST(TextScannerWords, FindWord) {
    struct Case {
        const char* text;
        const char* word;
        bool exact;
        HRESULT result;
        std::ptrdiff_t offset;
    };
    // A hit leaves the scanner on the word, not behind it, and a miss leaves it where it began.
    // The empty word is not found in empty text, although Match accepts it there.
    const Case cases[] = {
        {"key,value", ",", true, S_OK, 3},
        {"key", ",", true, E_FAIL, 0},
        {"say HELLO", "hello", false, S_OK, 4},
        {"say HELLO", "hello", true, E_FAIL, 0},
        {"\x83\x5C" "a\\b", "\\", true, S_OK, 3},  // the trail byte 0x5C is skipped
        {"\x83\x5C", "\\", true, E_FAIL, 0},
        {"", "", true, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner(c.text);
        EXPECT_EQ(scanner.FindWord(c.word, c.exact), c.result) << c.text << " / " << c.word;
        EXPECT_EQ(Offset(scanner), c.offset) << c.text << " / " << c.word;
    }
}

TEST(TextScannerWords, ReadUntil) {
    struct Case {
        const char* text;
        const char* delimiter;
        std::ptrdiff_t from;
        HRESULT result;
        const char* out;
        std::ptrdiff_t offset;
    };
    // The delimiter is not consumed, so reading again without stepping over it succeeds with an
    // empty string. The row with "＝" stops at 4, after two characters of two bytes each.
    const Case cases[] = {
        {"key,value", ",", 0, S_OK, "key", 3},
        {"key,value", ",", 3, S_OK, "", 3},  // already on the delimiter
        {"key", ",", 0, E_FAIL, "", 0},
        {"key", ",", 3, E_FAIL, "", 3},
        {"", ",", 0, E_FAIL, "", 0},
        {"\x83\x5C" "a\\b", "\\", 0, S_OK, "\x83\x5C" "a", 3},
        {"名前＝値", "＝", 0, S_OK, "名前", 4},
        {"ab--cd", "--", 0, S_OK, "ab", 2},
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner = ScannerAt(c.text, c.from);
        std::string out = "junk";
        EXPECT_EQ(scanner.ReadUntil(c.delimiter, out), c.result) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(Offset(scanner), c.offset) << c.text;
    }
}

TEST(TextScannerWords, ReadUntilWithoutExactIgnoresLetterCase) {
    KLibTextScanner scanner("left AND right");
    std::string out;
    EXPECT_EQ(scanner.ReadUntil(" and ", out, true), E_FAIL);
    EXPECT_EQ(Offset(scanner), 0);
    EXPECT_EQ(scanner.ReadUntil(" and ", out, false), S_OK);
    EXPECT_EQ(out, "left");
    EXPECT_EQ(Offset(scanner), 4);
    EXPECT_EQ(scanner.ReadUntil(" AND ", out, true), S_OK);  // already on it
    EXPECT_EQ(out, "");
}

TEST(TextScannerWords, ReadUntilString) {
    KLibTextScanner scanner("a:b");
    EXPECT_EQ(scanner.ReadUntilString(":"), "a");
    EXPECT_EQ(scanner.PeekChar(), ':');
    // An empty result can mean a missing delimiter or an empty piece before it; only the HRESULT
    // of ReadUntil tells them apart.
    EXPECT_EQ(scanner.ReadUntilString(";"), "");
    EXPECT_EQ(scanner.PeekChar(), ':');
}

TEST(TextScannerWords, LongWordsAreWhole) {
    const std::string word(5000, 'w');
    const std::string text = word + "," + word;
    KLibTextScanner scanner(text.c_str());
    EXPECT_EQ(scanner.ReadUntilString(","), word);
    EXPECT_TRUE(scanner.Match(","));
    EXPECT_TRUE(scanner.Match(word));
    EXPECT_TRUE(scanner.IsEnd());
}

// --- numbers ----------------------------------------------------------------

TEST(TextScannerNumbers, ReadInt) {
    struct Case {
        const char* text;
        bool lineMode;
        HRESULT result;
        int value;
        std::ptrdiff_t offset;
    };
    // No row reads the number 7, so finding it afterwards means that ReadInt did not write to its
    // output.
    constexpr int kUntouched = 7;
    // If nothing but blanks is left, the value is not written; if something other than a number
    // follows, it becomes 0. Blanks and one sign stay consumed on failure, so "-x" ends at 1. "
    // -42x" ends at 5: two blanks, the sign and two digits. Numbers that are too large wrap modulo
    // 2^32 instead of clamping: 4294967297 is 2^32 + 1 and gives 1.
    const Case cases[] = {
        {"  -42x", false, S_OK, -42, 5},
        {"-x", false, E_FAIL, 0, 1},
        {"", false, E_FAIL, kUntouched, 0},
        {" \t ", false, E_FAIL, kUntouched, 3},
        {"x", false, E_FAIL, 0, 0},
        {"+15", false, S_OK, 15, 3},
        {"0012 3", false, S_OK, 12, 4},
        {"\r\n12", false, S_OK, 12, 4},
        {"\n12", true, E_FAIL, 0, 0},
        {"--1", false, E_FAIL, 0, 1},         // one sign only
        {"\x82\x50", false, E_FAIL, 0, 0},    // a full-width digit is no digit
        {"2147483647", false, S_OK, INT_MAX, 10},
        {"-2147483648", false, S_OK, INT_MIN, 11},
        {"2147483648", false, S_OK, INT_MIN, 10},  // 32-bit wrap-around
        {"4294967297", false, S_OK, 1, 10},
    };
    for (const Case& c : cases) {
        KLibTextScanner scanner(c.text);
        scanner.SetLineMode(c.lineMode);
        int value = kUntouched;
        EXPECT_EQ(scanner.ReadInt(value), c.result) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(Offset(scanner), c.offset) << '"' << c.text << '"';
    }
}

TEST(TextScannerNumbers, ReadIntSequence) {
    KLibTextScanner scanner("10, -20,30");
    std::vector<int> values;
    int value = 0;
    while (scanner.ReadInt(value) == S_OK) {
        values.push_back(value);
        // The comma is optional. After 30 nothing matches, the scanner stays at the end and the
        // next ReadInt fails, which ends the loop.
        scanner.Match(",");
    }
    EXPECT_EQ(values, (std::vector<int>{10, -20, 30}));
}

}  // namespace
