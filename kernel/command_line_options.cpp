#include "kernel/command_line_options.h"

#include "kernel/text_scanner.h"
#include "platform/text/cp932.h"
#include "platform/desktop/process.h"

namespace {

char FoldOptionAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Single-byte letters A to Z fold to a to z; every other byte must be equal,
// and a double-byte character compares whole, so a trail byte that happens to
// be a letter code is never folded.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldOptionAscii(a[i]) != FoldOptionAscii(b[i])) {
            return false;
        }
        const bool doubleByte = platform::IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size() &&
                                a[i + 1] != '\0';
        if (doubleByte) {
            ++i;
            if (a[i] != b[i]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

CommandLineOptions::CommandLineOptions() : CommandLineOptions(platform::Arguments()) {}

CommandLineOptions::CommandLineOptions(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        AddArgument(arguments[i]);
    }
}

void CommandLineOptions::AddArgument(const std::string& argument) {
    std::string_view rest = argument;
    if (!rest.empty() && (rest.front() == '/' || rest.front() == '-')) {
        if (rest.size() == 1) {
            return;  // a lone "/" or "-" names nothing
        }
        rest.remove_prefix(1);
    }
    const std::string text(rest);
    KLibTextScanner scanner(text.c_str());
    std::string name;
    if (scanner.ReadUntil("=", name) != S_OK) {
        m_options.insert_or_assign(text, std::string());
        return;
    }
    scanner.Next();  // past the first "="; further ones belong to the value
    m_options.insert_or_assign(std::move(name), std::string(scanner.GetPosition()));
}

const std::string* CommandLineOptions::FindValue(std::string_view name) const {
    for (const auto& [storedName, value] : m_options) {
        if (EqualIgnoringAsciiCase(storedName, name)) {
            return &value;
        }
    }
    return nullptr;
}

bool CommandLineOptions::HasOption(std::string_view name) const {
    return FindValue(name) != nullptr;
}

std::string CommandLineOptions::GetOption(std::string_view name) const {
    const std::string* value = FindValue(name);
    return value != nullptr ? *value : std::string();
}
