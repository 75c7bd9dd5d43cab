#include "scenario/page_ring.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klib_scenario {

namespace {

constexpr const char* kFirst = "first_node";
constexpr const char* kLast = "last_node";
// last_node is stored as a 32-bit long, so the newest entry is one below.
constexpr std::int64_t kMaxCounter = std::numeric_limits<std::int32_t>::max();

// The number of an entry's name as "%d" writes it for a ring entry (no sign,
// no leading zero); nothing for any other name.
std::optional<std::int64_t> EntryNumber(std::string_view name) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value >= kMaxCounter) return std::nullopt;
    return value;
}

// The numbers of the ring's entries, smallest first.
std::vector<std::int64_t> EntryNumbers(IKCDBNode& ring) {
    std::vector<std::int64_t> numbers;
    ring.ForEachNode([&numbers](IKCDBNode* child) {
        if (const auto number = EntryNumber(child->GetName() ? child->GetName() : "")) numbers.push_back(*number);
    });
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool Agrees(const std::vector<std::int64_t>& numbers, std::int64_t first, std::int64_t last) {
    if (first < 0 || first > last || last > kMaxCounter) return false;
    if (static_cast<std::uint64_t>(last - first) != numbers.size()) return false;
    // Sorted, unique and as many as the range holds: they fill it when the
    // ends match.
    return numbers.empty() || (numbers.front() == first && numbers.back() == last - 1);
}

}  // namespace

bool RepairPageRing(IKCDBNode& ring) {
    const std::vector<std::int64_t> numbers = EntryNumbers(ring);
    if (Agrees(numbers, ring.GetLong(kFirst), ring.GetLong(kLast))) return false;

    // The newest unbroken run: where the history screen looks first.
    std::size_t runStart = numbers.size();
    while (runStart > 0 && (runStart == numbers.size() || numbers[runStart - 1] + 1 == numbers[runStart])) --runStart;
    for (std::size_t i = 0; i < runStart; ++i) ring.RemoveChild(std::to_string(numbers[i]).c_str());
    const std::int64_t first = numbers.empty() ? 0 : numbers[runStart];
    const std::int64_t last = numbers.empty() ? 0 : numbers.back() + 1;
    ring.SetLong(kFirst, static_cast<std::int32_t>(first));
    ring.SetLong(kLast, static_cast<std::int32_t>(last));
    return true;
}

void TrimPageRing(IKCDBNode& ring, std::int64_t newest, std::int32_t limit) {
    if (limit <= 0) return;
    const std::int64_t first = ring.GetLong(kFirst);
    const std::int64_t keepFrom = newest - limit + 1;
    if (keepFrom <= first) return;
    if (static_cast<std::uint64_t>(keepFrom - first) <= ring.GetNodeCount()) {
        for (std::int64_t n = first; n < keepFrom; ++n) ring.RemoveChild(std::to_string(n).c_str());
    } else {
        // More numbers than entries: look at the entries instead.
        for (const std::int64_t n : EntryNumbers(ring)) {
            if (n >= keepFrom) break;
            if (n >= first) ring.RemoveChild(std::to_string(n).c_str());
        }
    }
    ring.SetLong(kFirst, static_cast<std::int32_t>(keepFrom));
}

}  // namespace klib_scenario
