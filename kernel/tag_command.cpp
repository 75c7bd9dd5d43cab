#include "kernel/tag_command.h"

#include <string_view>
#include <utility>

#include "kernel/text_scanner.h"

namespace {

// Walks the text through the scanner, so a double-byte character is always one
// character and never taken for "<", ">", "=", a quote or a backslash.
class TagCommandParser {
public:
    explicit TagCommandParser(const std::string& text) : m_scanner(text.c_str()) {}

    bool Parse(std::vector<TagCommand>& commands) {
        while (m_scanner.SkipBlanks() == S_OK) {
            TagCommand command;
            if (!m_scanner.Match("<") || !ParseCommandBody(command)) {
                return false;
            }
            commands.push_back(std::move(command));
        }
        return true;
    }

private:
    // Everything after "<" up to and including ">".
    bool ParseCommandBody(TagCommand& command) {
        m_scanner.SkipBlanks();
        if (m_scanner.PeekChar() == '>') {
            return false;  // "<>" names no command
        }
        // Only a space or ">" ends the name; a tab or line end belongs to it.
        if (!ReadUntilStop(" >", command.name)) {
            return false;
        }
        for (;;) {
            m_scanner.SkipBlanks();
            if (m_scanner.Match(">")) {
                return true;
            }
            std::string key;
            if (!ReadUntilStop("= >", key) || m_scanner.SkipBlanks() != S_OK) {
                return false;
            }
            std::string value = "true";  // a key written alone is a flag
            if (m_scanner.Match("=")) {
                m_scanner.SkipBlanks();
                if (!ReadValue(value)) {
                    return false;
                }
            }
            command.parameters.insert_or_assign(std::move(key), std::move(value));
        }
    }

    bool ReadValue(std::string& value) {
        value.clear();
        const int first = m_scanner.PeekChar();
        if (first == '"' || first == '\'') {
            m_scanner.Next();
            return ReadQuoted(first, value);
        }
        return ReadUntilStop(" >", value, true);
    }

    bool ReadQuoted(int quote, std::string& value) {
        for (;;) {
            if (m_scanner.IsEnd()) {
                return false;
            }
            const int c = m_scanner.PeekChar();
            if (c == '\\') {
                if (!AppendEscaped(value)) {
                    return false;
                }
                continue;
            }
            if (c == quote) {
                m_scanner.Next();
                return true;
            }
            value += m_scanner.GetChar();
            m_scanner.Next();
        }
    }

    // Appends characters until one of `stops` (ASCII only), which is left in
    // place. Running into the end of the text is a fault.
    bool ReadUntilStop(std::string_view stops, std::string& out, bool escapes = false) {
        for (;;) {
            if (m_scanner.IsEnd()) {
                return false;
            }
            const int c = m_scanner.PeekChar();
            if (c < 0x80 && stops.find(static_cast<char>(c)) != std::string_view::npos) {
                return true;
            }
            if (escapes && c == '\\') {
                if (!AppendEscaped(out)) {
                    return false;
                }
                continue;
            }
            out += m_scanner.GetChar();
            m_scanner.Next();
        }
    }

    // At a backslash: drops it and appends the character after it.
    bool AppendEscaped(std::string& out) {
        m_scanner.Next();
        if (m_scanner.IsEnd()) {
            return false;
        }
        out += m_scanner.GetChar();
        m_scanner.Next();
        return true;
    }

    KLibTextScanner m_scanner;
};

}  // namespace

std::vector<TagCommand> ParseTagCommands(const std::string& text) {
    std::vector<TagCommand> commands;
    if (!TagCommandParser(text).Parse(commands)) {
        commands.clear();
    }
    return commands;
}

void ParseTagCommands(std::vector<TagCommand>& out, const std::string& text) {
    out = ParseTagCommands(text);
}
