/*
 * Reads and changes single values in INI files by position instead of building a model of the
 * file. The content is split into line offsets, the section and key searches return line indexes,
 * and the reader cuts the value out while the writer builds new content around the same place.
 * Names and values found on the way are views into the content, so it must stay alive and
 * unchanged while they are used. Each call reads the file again; a write replaces it through a
 * temporary file.
 */
#include "platform/files/profile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/files/file.h"
#include "platform/files/regular_read.h"
#include "platform/text/os_path.h"

namespace platform {
namespace {

// A configuration file is small; anything larger is not read at all.
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;
constexpr std::string_view kNewLine = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Works without the locale, and bytes outside A to Z pass unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compare without case; a double-byte character compares
// exactly, so its second byte is never folded.
bool SameName(std::string_view a, std::string_view b) {
    // With equal sizes, an index that is valid in one name is valid in the other.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = CharacterLength(a, i);
        // In CP932 a second byte can have the value of a letter: 0x83 0x41 and 0x83 0x61 are
        // different characters, though 0x41 and 0x61 alone are "A" and "a".
        if (length == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) return false;
        } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

// Offsets into the content; start, length and endLength add up to the start of the next line.
struct Line {
    std::size_t start = 0;
    std::size_t length = 0;      // without the line end
    std::size_t endLength = 0;   // "\r\n", "\n" or nothing
};

// "a=1\r\nb" gives a line at 0 with length 3 and end 2, and one at 5 with length 1 and end 0.
// Content that ends in a line feed gets no extra empty line after it.
std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t newLine = content.find('\n', start);
        Line line;
        line.start = start;
        if (newLine == std::string_view::npos) {
            line.length = content.size() - start;
            start = content.size();
        } else {
            line.length = newLine - start;
            line.endLength = 1;
            // The length test keeps an empty line from looking at the byte before its own start,
            // which at the start of the content would lie outside it.
            if (line.length > 0 && content[newLine - 1] == '\r') {
                --line.length;
                ++line.endLength;
            }
            start = newLine + 1;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string_view TextOf(std::string_view content, const Line& line) { return content.substr(line.start, line.length); }

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    text.remove_prefix(1);
    const std::size_t close = text.find(']');
    // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
    // name: "[ Video ] x" and "[Video" both give "Video".
    if (close != std::string_view::npos) text = text.substr(0, close);
    return Trim(text);
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
    std::size_t equalsAt;  // in the line
};

// Splits at the first "=", so "path=a=b" has the key "path" and the value "a=b". The recorded
// position counts from the untrimmed start of the line, because the writer adds it to the line's
// offset.
std::optional<KeyLine> KeyOf(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(text.substr(0, equals));
    // Lines without a name and ";" comment lines hold no key.
    if (key.empty() || key.front() == ';') return std::nullopt;
    return KeyLine{key, Trim(text.substr(equals + 1)), equals};
}

// Where a section's lines are: its header and the line after its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> FindSection(std::string_view content, const std::vector<Line>& lines,
                                       std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(TextOf(content, lines[i]));
        // The search stops at the first match, so keys in a later section of the same name are not
        // found.
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(TextOf(content, lines[end]))) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(std::string_view content, const std::vector<Line>& lines, const SectionSpan& span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const std::optional<KeyLine> line = KeyOf(TextOf(content, lines[i]));
        if (line && SameName(line->key, key)) return i;
    }
    return std::nullopt;
}

std::string_view Unquote(std::string_view value) {
    // The size test keeps a lone quote, which is its own first and last character, from being
    // taken for a pair.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        return value.substr(1, value.size() - 2);
    return value;
}

// The value as a C string holds it, never ending in half a character.
std::string LimitValue(std::string_view value) {
    const std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    if (value.size() <= kProfileValueLimit) return std::string(value);
    std::size_t end = 0;
    while (end < value.size()) {
        const std::size_t length = CharacterLength(value, end);
        // A double-byte character that starts after 1022 bytes would end at 1024, so the value
        // stops at 1022 bytes instead of 1023.
        if (end + length > kProfileValueLimit) break;
        end += length;
    }
    return std::string(value.substr(0, end));
}

enum class ReadResult { Read, Missing, Failed };

// Missing is kept apart from Failed because the writer may start from empty content only when
// there is no file. Treating an unreadable file as empty would lose what it holds.
ReadResult ReadWholeFile(const std::string& osPath, std::string& content) {
    std::optional<std::string> read = ReadRegularOsFile(osPath, kLargestFile);
    if (!read) {
        // errno is taken before another call can change it.
        const bool missing = errno == ENOENT;
        content.clear();
        return missing ? ReadResult::Missing : ReadResult::Failed;
    }
    content = std::move(*read);
    return ReadResult::Read;
}

// write may accept only part of the data, so the loop goes on with the rest.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        // Zero bytes count as a failure, since repeating the call might never end.
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the new content beside the file and renames it over the file.
bool ReplaceFile(const std::string& osPath, std::string_view content, mode_t mode) {
    // The temporary file lies in the same folder because rename works only within one file system.
    // mkostemp needs the six X and overwrites them in place, so the string then holds the real
    // name.
    std::string temporary = osPath + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with access for its owner only, so the mode is set explicitly. The
    // data is synced before the rename, so that the final name does not come to point at content
    // not yet on disk.
    const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    // Up to the rename the old file is untouched, and a failure removes only the temporary one. If
    // the folder sync after it fails, the result is false although the new content is already in
    // place.
    if (!written || !closed || rename(temporary.c_str(), osPath.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    return SyncFolderOfOsPath(osPath);
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 is needed: built from the literal alone, the view would stop before
    // the NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Names that read back as written: one line, no surrounding blanks, and no
// character that ends the name.
bool IsWritableName(std::string_view name, char ender) {
    // A section "a]b" would read back as "a", and so would a key "a=b".
    return !name.empty() && !HasLineBreakOrNul(name) && Trim(name) == name &&
           name.find(ender) == std::string_view::npos;
}

std::string ContentWithKey(std::string_view content, std::string_view section, std::string_view key,
                           std::string_view value) {
    const std::vector<Line> lines = SplitLines(content);
    const std::string newKeyLine = std::string(key) + "=" + std::string(value) + std::string(kNewLine);
    const std::optional<SectionSpan> span = FindSection(content, lines, section);
    if (!span) {
        std::string result(content);
        // Without this, the new header would join a last line that has no line end.
        if (!result.empty() && result.back() != '\n') result += kNewLine;
        return result + "[" + std::string(section) + "]" + std::string(kNewLine) + newKeyLine;
    }

    std::string result;
    const std::optional<std::size_t> keyLine = FindKey(content, lines, *span, key);
    if (keyLine) {
        const Line& line = lines[*keyLine];
        // FindKey returns only lines on which KeyOf succeeded, so the result holds a value here.
        const std::size_t equalsAt = KeyOf(TextOf(content, line))->equalsAt;
        // Everything up to and including "=" stays, and the old value goes with the blanks around
        // it: "x = 1" set to 2 becomes "x =2". The rest is taken from the old line end on, so that
        // is kept too.
        result.append(content.substr(0, line.start + equalsAt + 1));
        result.append(value);
        result.append(content.substr(line.start + line.length));
        return result;
    }

    // After the section's last line that is not blank.
    std::size_t last = span->header;
    // Blank lines before the next section stay below the new key. In a section without other lines
    // the key goes right under the header.
    for (std::size_t i = span->header + 1; i < span->end; ++i)
        if (!Trim(TextOf(content, lines[i])).empty()) last = i;
    const Line& before = lines[last];
    const std::size_t insertAt = before.start + before.length + before.endLength;
    result.append(content.substr(0, insertAt));
    // Only the last line of the file can lack a line end.
    if (before.endLength == 0) result += kNewLine;
    result += newKeyLine;
    result.append(content.substr(insertAt));
    return result;
}

}  // namespace

// The default is cut to the limit like a stored value, but its quotes are not removed. It is also
// returned when the file exists but cannot be read.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::string_view path) {
    std::string content;
    if (ReadWholeFile(ToOsPath(path), content) != ReadResult::Read) return LimitValue(defaultValue);
    const std::vector<Line> lines = SplitLines(content);
    const std::optional<SectionSpan> span = FindSection(content, lines, section);
    if (!span) return LimitValue(defaultValue);
    const std::optional<std::size_t> keyLine = FindKey(content, lines, *span, key);
    if (!keyLine) return LimitValue(defaultValue);
    return LimitValue(Unquote(KeyOf(TextOf(content, lines[*keyLine]))->value));
}

bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                std::string_view path) {
    // Tested before the file is touched, since a line break in the value would add lines of its
    // own.
    if (!IsWritableName(section, ']') || !IsWritableName(key, '=') || HasLineBreakOrNul(value)) return false;
    const std::string osPath = ToOsPath(path);
    std::string content;
    mode_t mode = 0644;
    switch (ReadWholeFile(osPath, content)) {
    case ReadResult::Failed:
        return false;
    case ReadResult::Read: {
        struct stat info {};
        // The replacement is a new file, so the old permissions must be carried over. A file that
        // did not exist gets 0644.
        if (stat(osPath.c_str(), &info) == 0) mode = info.st_mode & 07777;
        break;
    }
    case ReadResult::Missing:
        break;
    }
    // For a missing file the content is still empty, so the result is just the section header and
    // the key line.
    return ReplaceFile(osPath, ContentWithKey(content, section, key, value), mode);
}

}  // namespace platform
