// Access to one INI file by "section/key" names: the text before the first
// "/" is the section, the text after it up to the first blank the key, as in
// "setting/screen".
#pragma once

#include <string>

class ConfigInfo {
public:
    static constexpr std::size_t kLongestSection = 255;
    static constexpr std::size_t kLongestKey = 254;

    ConfigInfo() = default;
    // A relative name that names a file in the current folder becomes that
    // file's full path; the name stays as it is otherwise. Nothing else is
    // searched: not the program's folder, not the system's folders or PATH.
    explicit ConfigInfo(const std::string& fileName);
    virtual ~ConfigInfo() = default;
    ConfigInfo(const ConfigInfo&) = default;
    ConfigInfo& operator=(const ConfigInfo&) = default;

    const std::string& GetPath() const { return m_path; }

    // The value, or empty: for a missing key, an empty path, a name without
    // "/", or a section or key longer than allowed.
    std::string GetString(const std::string& name) const;
    // Writes nothing in those cases. False when nothing was written: one of
    // those cases, or the file could not be written.
    bool SetString(const std::string& name, const std::string& value) const;

private:
    std::string m_path;
};
