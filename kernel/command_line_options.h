// The process's start options as a name-to-value table: "-name", "/name",
// "name" or "name=value" (split at the first "=").
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CommandLineOptions {
public:
    // From the process's saved arguments (platform::Arguments()).
    CommandLineOptions();
    // From an explicit argument vector; its first element, the program path,
    // is skipped.
    explicit CommandLineOptions(const std::vector<std::string>& arguments);

    // Names compare without regard to ASCII letter case; stored names are
    // tried in map order, so of two names that differ only in case the one
    // that sorts first (upper case) answers.
    bool HasOption(std::string_view name) const;
    std::string GetOption(std::string_view name) const;  // empty when absent

    const std::map<std::string, std::string>& GetOptions() const { return m_options; }

private:
    void AddArgument(const std::string& argument);
    const std::string* FindValue(std::string_view name) const;

    std::map<std::string, std::string> m_options;
};
