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
// A loaded ring keeps its numbers while at least this many pages fit below
// the top (more than any game shows in one sitting); one closer is
// renumbered from 0 at once rather than in the middle of a game.
constexpr std::int64_t kRoomToGrow = std::int64_t{1} << 24;

// The value of a name as "%d" writes a 32-bit number (a sign only before a
// negative one, no leading zero); nothing for any other name.
std::optional<std::int64_t> CounterValue(std::string_view name) {
    const bool negative = !name.empty() && name[0] == '-';
    const std::string_view digits = negative ? name.substr(1) : name;
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    if (negative && digits == "0") return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > kMaxCounter) return std::nullopt;
    return value;
}

bool IsEntryNumber(std::int64_t value) { return value >= 0 && value < kMaxCounter; }

// The numbers of the ring's entries, smallest first.
std::vector<std::int64_t> EntryNumbers(IKCDBNode& ring) {
    std::vector<std::int64_t> numbers;
    ring.ForEachNode([&numbers](IKCDBNode* child) {
        const auto value = CounterValue(child->GetName() ? child->GetName() : "");
        if (value && IsEntryNumber(*value)) numbers.push_back(*value);
    });
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Removes the children numbered as no entry can be (negative, or the top
// itself): what a counter that wrapped past the top left behind. True when
// there were any.
bool RemoveWrappedEntries(IKCDBNode& ring) {
    std::vector<std::string> wrapped;
    ring.ForEachNode([&wrapped](IKCDBNode* child) {
        const char* name = child->GetName() ? child->GetName() : "";
        const auto value = CounterValue(name);
        if (value && !IsEntryNumber(*value)) wrapped.emplace_back(name);
    });
    for (const std::string& name : wrapped) ring.RemoveChild(name.c_str());
    return !wrapped.empty();
}

bool Agrees(const std::vector<std::int64_t>& numbers, std::int64_t first, std::int64_t last) {
    if (first < 0 || first > last || last > kMaxCounter) return false;
    if (static_cast<std::uint64_t>(last - first) != numbers.size()) return false;
    // Sorted, unique and as many as the range holds: they fill it when the
    // ends match.
    return numbers.empty() || (numbers.front() == first && numbers.back() == last - 1);
}

// Keeps the newest unbroken run of the entries (where the history screen
// looks first) and sets the counters to span it.
void RebuildFromEntries(IKCDBNode& ring, const std::vector<std::int64_t>& numbers) {
    std::size_t runStart = numbers.size();
    while (runStart > 0 && (runStart == numbers.size() || numbers[runStart - 1] + 1 == numbers[runStart])) --runStart;
    for (std::size_t i = 0; i < runStart; ++i) ring.RemoveChild(std::to_string(numbers[i]).c_str());
    const std::int64_t first = numbers.empty() ? 0 : numbers[runStart];
    const std::int64_t last = numbers.empty() ? 0 : numbers.back() + 1;
    ring.SetLong(kFirst, static_cast<std::int32_t>(first));
    ring.SetLong(kLast, static_cast<std::int32_t>(last));
}

// Gives an agreeing ring's entries the numbers 0, 1, … in their order. The
// history request and the resume image count back from last_node, and each
// entry carries its own page, state and thumbnail, so nothing else follows
// the numbers. Going up, an entry's new name is either free or that of an
// entry already moved.
void RenumberFromZero(IKCDBNode& ring) {
    std::int64_t next = 0;
    for (const std::int64_t n : EntryNumbers(ring)) {
        if (n != next) {
            const std::string from = std::to_string(n);
            IKCDBNode* moved = ring.CreateChild(std::to_string(next).c_str());
            if (moved) moved->Copy(ring.FindChild(from.c_str()));
            ring.RemoveChild(from.c_str());
        }
        ++next;
    }
    ring.SetLong(kFirst, 0);
    ring.SetLong(kLast, static_cast<std::int32_t>(next));
}

}  // namespace

bool RepairPageRing(IKCDBNode& ring) {
    const bool hadWrapped = RemoveWrappedEntries(ring);
    const std::vector<std::int64_t> numbers = EntryNumbers(ring);
    const bool agrees = !hadWrapped && Agrees(numbers, ring.GetLong(kFirst), ring.GetLong(kLast));
    if (!agrees) RebuildFromEntries(ring, numbers);
    if (ring.GetLong(kLast) <= kMaxCounter - kRoomToGrow) return !agrees;
    RenumberFromZero(ring);
    return true;
}

std::int64_t TakeNextRingNumber(IKCDBNode& ring) {
    std::int64_t n = ring.GetLong(kLast);
    if (n < 0 || n >= kMaxCounter) {
        RepairPageRing(ring);
        n = ring.GetLong(kLast);
    }
    ring.SetLong(kLast, static_cast<std::int32_t>(n + 1));
    return n;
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
