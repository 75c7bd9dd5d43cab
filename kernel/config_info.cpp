/*
 * Reads and writes single values of one INI file. The constructor settles the path once, and each
 * read or write then splits its "section/key" name and goes straight to the platform's profile
 * functions, so no file contents are kept here.
 */
#include "kernel/config_info.h"

#include <optional>

#include "platform/files/file_copy.h"
#include "platform/files/folders.h"
#include "platform/files/profile.h"

namespace {

// A full path fits 256 characters with its terminator, as the engine's
// buffers do.
constexpr std::size_t kLongestPath = 255;

struct ProfileName {
    std::string section;
    std::string key;
};

// "setting/screen mode" gives the section "setting" and the key "screen". Only the first slash
// splits, so "a/b/c" has the key "b/c". The lengths are checked after the cut at the blank, and an
// empty section or key is not refused.
std::optional<ProfileName> SplitName(const std::string& name) {
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) return std::nullopt;
    ProfileName split{name.substr(0, slash), name.substr(slash + 1)};
    const std::size_t blank = split.key.find(' ');
    if (blank != std::string::npos) split.key.resize(blank);
    if (split.section.size() > ConfigInfo::kLongestSection || split.key.size() > ConfigInfo::kLongestKey)
        return std::nullopt;
    return split;
}

bool IsAbsolute(const std::string& name) { return !name.empty() && (name.front() == '/' || name.front() == '\\'); }

}  // namespace

ConfigInfo::ConfigInfo(const std::string& fileName) : m_path(fileName) {
    if (fileName.empty() || IsAbsolute(fileName) || !platform::PathExists(fileName)) return;
    const std::string folder = platform::CurrentFolder();
    if (folder.empty()) return;
    const std::string full = folder + "/" + fileName;
    // A longer path is not cut short: m_path keeps the relative name, which then depends on the
    // current folder at each access.
    if (full.size() <= kLongestPath) m_path = full;
}

std::string ConfigInfo::GetString(const std::string& name) const {
    if (m_path.empty()) return {};
    const std::optional<ProfileName> split = SplitName(name);
    if (!split) return {};
    return platform::GetPrivateProfileStringA(split->section, split->key, "", m_path);
}

bool ConfigInfo::SetString(const std::string& name, const std::string& value) const {
    if (m_path.empty()) return false;
    const std::optional<ProfileName> split = SplitName(name);
    if (!split) return false;
    return platform::WritePrivateProfileStringA(split->section, split->key, value, m_path);
}
