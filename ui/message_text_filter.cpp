#include "ui/message_text_filter.h"

#include <utility>

#include "kernel/text_scanner.h"
#include "sprite/text/text_sprite.h"
#include "ui/protagonist_names.h"

namespace {

// Codes from the first level-1 kanji of Shift-JIS on (the private glyph
// codes included) gather into one pending word.
constexpr int kFirstKanji = 0x889F;
// A sprite with this user value or more shows no ruby (the backlog).
constexpr std::int32_t kNoRubyUserValue = 3;

struct EmotionMark {
    const char* rest;  // what follows "（"
    int code;
};
constexpr EmotionMark kEmotionMarks[] = {
    {"驚）", kEmotionGlyphFirst + 0}, {"怒）", kEmotionGlyphFirst + 1}, {"汗）", kEmotionGlyphFirst + 2},
    {"泣）", kEmotionGlyphFirst + 3}, {"照）", kEmotionGlyphFirst + 4}, {"笑）", kEmotionGlyphFirst + 5},
    {"俯）", kEmotionGlyphFirst + 6},
};

// High byte first; a code below 256 is one byte.
void AppendCode(std::string& out, int code) {
    if (code >= 0x100) out += static_cast<char>((code >> 8) & 0xFF);
    out += static_cast<char>(code & 0xFF);
}

// The runs of one text: the plain text and the pending word before the
// position, and what the family-name fixing needs.
class RunBuilder {
public:
    RunBuilder(const ProtagonistNames& names, bool withRuby, std::vector<MessageTextRun>& runs)
        : m_names(names), m_withRuby(withRuby), m_runs(runs) {}

    HRESULT Build(const std::string& text) {
        KLibTextScanner scanner(text.c_str());
        while (!scanner.IsEnd()) {
            HRESULT result = S_OK;
            if (scanner.Match("\\")) {
                result = ReadEscape(scanner);
            } else if (scanner.Match("＜")) {
                result = ReadRubyTag(scanner);
            } else if (scanner.Match("≪")) {
                result = ReadEmphasis(scanner);
            } else {
                ReadCharacter(scanner);
            }
            if (FAILED(result)) return result;
        }
        FlushPlainAndWord();
        return S_OK;
    }

private:
    // "\n" is a line feed; "\" and any other character that character.
    HRESULT ReadEscape(KLibTextScanner& scanner) {
        if (scanner.IsEnd()) return E_FAIL;
        m_plain += m_word;
        if (scanner.Match("n")) {
            m_word = "\n";
        } else {
            m_word = scanner.GetChar();
            scanner.Next();
        }
        m_inKanji = false;
        return S_OK;
    }

    // "＜base＝ruby＞" puts the ruby over the base; "＜ruby＞" over the pending
    // word.
    HRESULT ReadRubyTag(KLibTextScanner& scanner) {
        AddFixedWhenAny(m_plain);
        m_plain.clear();
        std::string tag;
        if (FAILED(scanner.ReadUntil("＞", tag))) return E_FAIL;
        scanner.Match("＞");
        KLibTextScanner tagScanner(tag.c_str());
        std::string base;
        if (SUCCEEDED(tagScanner.ReadUntil("＝", base))) {
            AddFixedWhenAny(m_word);
            tagScanner.Match("＝");
            AddFixed(base, std::string(tagScanner.GetPosition()));
        } else {
            AddFixed(m_word, tag);
        }
        m_word.clear();
        m_inKanji = false;
        return S_OK;
    }

    // "≪text≫": each character with the emphasis dot as its ruby.
    HRESULT ReadEmphasis(KLibTextScanner& scanner) {
        FlushPlainAndWord();
        std::string emphasised;
        if (FAILED(scanner.ReadUntil("≫", emphasised))) return E_FAIL;
        scanner.Match("≫");
        for (KLibTextScanner characters(emphasised.c_str()); !characters.IsEnd(); characters.Next())
            Add(characters.GetChar(), std::string("●"));
        m_inKanji = false;
        return S_OK;
    }

    void ReadCharacter(KLibTextScanner& scanner) {
        const int code = scanner.PeekChar();
        const std::string character = scanner.GetChar();
        scanner.Next();
        const bool kanji = code >= kFirstKanji;
        if (kanji && m_inKanji) {
            m_word += character;
            return;
        }
        m_plain += m_word;
        m_word = character;
        m_inKanji = kanji;
    }

    void FlushPlainAndWord() {
        AddFixedWhenAny(m_plain);
        AddFixedWhenAny(m_word);
        m_plain.clear();
        m_word.clear();
    }

    void AddFixedWhenAny(const std::string& text) {
        if (!text.empty()) AddFixed(text, std::nullopt);
    }

    // A run of the scenario's own text: the chosen family name replaces the
    // default one in it (not in a ruby).
    void AddFixed(const std::string& text, std::optional<std::string> ruby) {
        if (m_names.substitute)
            Add(ReplaceFamilyName(text, m_names.defaultFamily, m_names.currentFamily), std::move(ruby));
        else
            Add(text, std::move(ruby));
    }

    void Add(std::string text, std::optional<std::string> ruby) {
        if (!m_withRuby) ruby.reset();
        m_runs.push_back(MessageTextRun{std::move(text), std::move(ruby)});
    }

    const ProtagonistNames& m_names;
    const bool m_withRuby;
    std::vector<MessageTextRun>& m_runs;
    std::string m_plain;
    std::string m_word;
    bool m_inKanji = false;
};

// The glyph code of the emotion mark that follows a "（" (consumed), or 0.
int ReadEmotionMark(KLibTextScanner& scanner) {
    for (const EmotionMark& mark : kEmotionMarks) {
        if (scanner.Match(mark.rest)) return mark.code;
    }
    return 0;
}

}  // namespace

void ConvertEmotionMarks(std::string& text) {
    std::string out;
    KLibTextScanner scanner(text.c_str());
    while (!scanner.IsEnd()) {
        if (scanner.Match("（")) {
            if (const int code = ReadEmotionMark(scanner))
                AppendCode(out, code);
            else
                out += "（";
        } else if (scanner.Match("――")) {
            AppendCode(out, kLongDashGlyph);
        } else {
            out += scanner.GetChar();
            scanner.Next();
        }
    }
    text = std::move(out);
}

HRESULT ReadNestedUntil(KLibTextScanner& scanner, std::string_view delimiter, std::string& out) {
    const KLibTextScanner start = scanner;
    std::string read;
    int depth = 0;
    while (!scanner.IsEnd()) {
        if (depth == 0) {
            KLibTextScanner probe = scanner;
            if (probe.Match(delimiter)) {
                out = std::move(read);
                return S_OK;
            }
        }
        const std::string character = scanner.GetChar();
        if (character == "＜")
            ++depth;
        else if (character == "＞" && depth > 0)
            --depth;
        read += character;
        scanner.Next();
    }
    scanner = start;
    return E_FAIL;
}

HRESULT FilterMessageTextRuns(const char* text, IKScPlayer* player, bool withRuby, std::vector<MessageTextRun>& runs) {
    if (!text) return S_OK;
    std::string converted(text);
    ConvertEmotionMarks(converted);
    const std::string substituted = SubstituteNamePlaceholders(converted, player);
    const ProtagonistNames names = ReadProtagonistNames(player);
    return RunBuilder(names, withRuby, runs).Build(substituted);
}

HRESULT FilterMessageText(KLibTextSprite* sprite, const char* text, IKScPlayer* player) {
    if (!sprite || !text) return S_OK;
    std::vector<MessageTextRun> runs;
    const HRESULT result = FilterMessageTextRuns(text, player, sprite->GetUserValue() < kNoRubyUserValue, runs);
    for (const MessageTextRun& run : runs) sprite->AddText(run.text.c_str(), run.ruby ? run.ruby->c_str() : nullptr);
    return result;
}
