#include "scenario/cell_parser.h"

#include <string_view>

#include "platform/text/cp932.h"
#include "scenario/scenario.h"

namespace {

// A position in a zero-terminated Shift-JIS text, moving one character at a
// time. A delimiter is a single byte below 0x80, so comparing the first byte
// of a character with it never matches a double-byte character.
class CellCursor {
public:
    explicit CellCursor(const char* text) : m_text(text ? text : "") {}
    explicit CellCursor(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // The first byte of the character at the position; 0 at the end.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    void Skip() { m_pos += Length(); }
    // Appends the character at the position, whole, and moves past it.
    void TakeInto(std::string& out) {
        const std::size_t length = Length();
        out.append(m_text, m_pos, length);
        m_pos += length;
    }
    // Blanks of effect cells: space, tab, CR and LF.
    void SkipCellBlanks() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n') Skip();
    }
    // Blanks of command lines: space and tab.
    void SkipLineBlanks() {
        while (Peek() == ' ' || Peek() == '\t') Skip();
    }

private:
    std::size_t Length() const {
        if (AtEnd()) return 0;
        const bool lead = platform::IsLeadByte(static_cast<unsigned char>(m_text[m_pos]));
        return lead && m_pos + 1 < m_text.size() ? 2 : 1;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Fault numbers of the effect cell's messages.
constexpr int kFaultNotACommand = 0;
constexpr int kFaultNoName = 1;
constexpr int kFaultEndInName = 2;
constexpr int kFaultEndInKey = 4;
constexpr int kFaultEndInDoubleQuoted = 6;
constexpr int kFaultEscapeInDoubleQuoted = 7;
constexpr int kFaultEndInSingleQuoted = 8;
constexpr int kFaultEscapeInSingleQuoted = 9;
constexpr int kFaultEndInBare = 10;
constexpr int kFaultEscapeInBare = 11;
constexpr int kFaultEndAfterKey = 12;

// A value after "=" and its blanks: quoted ("..." or '...') or bare (up to a
// space or ">", which stays).
int ReadEffectValue(CellCursor& cursor, std::string& value) {
    value.clear();
    const char quote = cursor.Peek();
    if (quote == '"' || quote == '\'') {
        const bool dq = quote == '"';
        cursor.Skip();
        for (;;) {
            if (cursor.AtEnd()) return dq ? kFaultEndInDoubleQuoted : kFaultEndInSingleQuoted;
            if (cursor.Peek() == quote) {
                cursor.Skip();
                return klib_scenario::kCellParsed;
            }
            if (cursor.Peek() == '\\') {
                cursor.Skip();
                if (cursor.AtEnd()) return dq ? kFaultEscapeInDoubleQuoted : kFaultEscapeInSingleQuoted;
            }
            cursor.TakeInto(value);
        }
    }
    for (;;) {
        if (cursor.AtEnd()) return kFaultEndInBare;
        if (cursor.Peek() == ' ' || cursor.Peek() == '>') return klib_scenario::kCellParsed;
        if (cursor.Peek() == '\\') {
            cursor.Skip();
            if (cursor.AtEnd()) return kFaultEscapeInBare;
        }
        cursor.TakeInto(value);
    }
}

// The parameters of one command up to and past its ">".
int ReadEffectParameters(CellCursor& cursor, TagCommand& command) {
    for (;;) {
        cursor.SkipCellBlanks();
        if (cursor.Peek() == '>') {
            cursor.Skip();
            return klib_scenario::kCellParsed;
        }
        std::string key;
        while (!cursor.AtEnd() && cursor.Peek() != '=' && cursor.Peek() != ' ' && cursor.Peek() != '>')
            cursor.TakeInto(key);
        if (cursor.AtEnd()) return kFaultEndInKey;
        cursor.SkipCellBlanks();
        if (cursor.AtEnd()) return kFaultEndAfterKey;
        // A key written alone is a flag.
        std::string value = "true";
        if (cursor.Peek() == '=') {
            cursor.Skip();
            cursor.SkipCellBlanks();
            const int fault = ReadEffectValue(cursor, value);
            if (fault != klib_scenario::kCellParsed) return fault;
        }
        command.parameters[key] = std::move(value);
    }
}

// A quoted argument; the cursor stands on its opening quote. False when the
// line ends inside it or right after a backslash.
bool ReadQuotedArgument(CellCursor& cursor, std::string& argument) {
    cursor.Skip();
    for (;;) {
        if (cursor.AtEnd()) return false;
        if (cursor.Peek() == '"') {
            cursor.Skip();
            return true;
        }
        if (cursor.Peek() == '\\') {
            cursor.Skip();
            if (cursor.AtEnd()) return false;
        }
        cursor.TakeInto(argument);
    }
}

// A bare argument up to a comma (consumed) or the end of the line. False for a
// double quote inside it or a backslash at the very end.
bool ReadBareArgument(CellCursor& cursor, std::string& argument) {
    for (;;) {
        if (cursor.AtEnd()) return true;
        if (cursor.Peek() == ',') {
            cursor.Skip();
            return true;
        }
        if (cursor.Peek() == '"') return false;
        if (cursor.Peek() == '\\') {
            cursor.Skip();
            if (cursor.AtEnd()) return false;
        }
        cursor.TakeInto(argument);
    }
}

}  // namespace

namespace klib_scenario {

int ParseEffectCellText(const char* cell, std::vector<TagCommand>& commands) {
    CellCursor cursor(cell);
    for (;;) {
        cursor.SkipCellBlanks();
        if (cursor.AtEnd()) return kCellParsed;
        if (cursor.Peek() != '<') return kFaultNotACommand;
        cursor.Skip();
        cursor.SkipCellBlanks();
        if (cursor.Peek() == '>') return kFaultNoName;

        // Only a space or ">" ends a name: a tab or a line break joins it.
        TagCommand command;
        while (!cursor.AtEnd() && cursor.Peek() != ' ' && cursor.Peek() != '>') cursor.TakeInto(command.name);
        if (cursor.AtEnd()) return kFaultEndInName;
        const int fault = ReadEffectParameters(cursor, command);
        if (fault != kCellParsed) return fault;
        commands.push_back(std::move(command));
    }
}

CommandLineParse ParseCommandLineText(const char* line, NamedArgs& command) {
    if (!line || line[0] != '$') return CommandLineParse::kNotACommand;
    command.name.clear();
    command.args.clear();

    CellCursor cursor(line);
    // A tab does not end the word.
    while (!cursor.AtEnd() && cursor.Peek() != ' ') cursor.TakeInto(command.name);
    for (;;) {
        cursor.SkipLineBlanks();
        if (cursor.AtEnd()) return CommandLineParse::kParsed;
        // A quoted argument needs no comma after it; a comma after one begins
        // an empty bare argument.
        std::string argument;
        const bool quoted = cursor.Peek() == '"';
        const bool sound = quoted ? ReadQuotedArgument(cursor, argument) : ReadBareArgument(cursor, argument);
        if (!sound) return CommandLineParse::kMalformed;
        command.args.push_back(std::move(argument));
    }
}

}  // namespace klib_scenario

std::vector<std::string> SplitAtCommas(const char* text) {
    std::vector<std::string> fields(1);
    CellCursor cursor(text);
    while (!cursor.AtEnd()) {
        if (cursor.Peek() == ',') {
            cursor.Skip();
            fields.emplace_back();
        } else {
            cursor.TakeInto(fields.back());
        }
    }
    return fields;
}

std::string AppendPathSlash(const char* path) {
    std::string result = path ? path : "";
    if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
    return result;
}

std::string ToUpperSjis(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    CellCursor cursor{std::string_view(text)};
    while (!cursor.AtEnd()) {
        const char c = cursor.Peek();
        if (c >= 'a' && c <= 'z') {
            result += static_cast<char>(c - 'a' + 'A');
            cursor.Skip();
        } else {
            cursor.TakeInto(result);
        }
    }
    return result;
}

HRESULT KLibScenario::ParseEffectCell(const char* cell, std::vector<TagCommand>& commands) {
    const int fault = klib_scenario::ParseEffectCellText(cell, commands);
    if (fault == klib_scenario::kCellParsed) return S_OK;
    ErrorF("コマンド書式エラー(%d)", fault);
    return kScCellFormatError;
}

HRESULT KLibScenario::ParseCommandLine(const char* line, NamedArgs& command) {
    switch (klib_scenario::ParseCommandLineText(line, command)) {
        case klib_scenario::CommandLineParse::kParsed:
            return S_OK;
        case klib_scenario::CommandLineParse::kNotACommand:
            return E_FAIL;
        case klib_scenario::CommandLineParse::kMalformed:
            break;
    }
    // The line goes in as an argument, never as the format.
    ErrorF("書式エラー [%s]", line);
    return kScCellFormatError;
}
