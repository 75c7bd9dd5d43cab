#include "kernel/abandoned_temporaries.h"

#include "platform/desktop/process.h"
#include "platform/files/file_time.h"

namespace {

constexpr std::string_view kSuffix = ".tmp$";
constexpr std::uint64_t kFileTimePerSecond = 10'000'000;
constexpr std::uint64_t kOneDay = 24ull * 60 * 60 * kFileTimePerSecond;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits that end the text, after which a marker character comes first;
// empty when there are none or the marker is missing.
std::string_view TrailingNumber(std::string_view text, char marker) {
    std::size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1])) --start;
    if (start == text.size() || start == 0 || text[start - 1] != marker) return {};
    return text.substr(start);
}

}  // namespace

unsigned TemporaryOwner(std::string_view fileName) {
    if (!fileName.ends_with(kSuffix)) return 0;
    std::string_view rest = fileName.substr(0, fileName.size() - kSuffix.size());
    const std::string_view count = TrailingNumber(rest, '-');
    if (count.empty()) return 0;
    rest = rest.substr(0, rest.size() - count.size() - 1);
    const std::string_view id = TrailingNumber(rest, '.');
    // Ten digits at most: no id of a running process is longer.
    if (id.empty() || id.size() > 10) return 0;
    std::uint64_t value = 0;
    for (char c : id) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value <= 0xFFFFFFFFull ? static_cast<unsigned>(value) : 0;
}

bool IsAbandonedTemporary(std::string_view fileName, std::uint64_t lastWriteTime) {
    if (!fileName.ends_with(kSuffix)) return false;
    const std::uint64_t now = platform::UtcFileTime();
    if (lastWriteTime < now && now - lastWriteTime > kOneDay) return true;
    const unsigned owner = TemporaryOwner(fileName);
    if (owner != 0) return !platform::ProcessIsRunning(owner);
    return lastWriteTime < platform::ProgramStartFileTime();
}
