/*
 * Turns the definition tables and the player's global flags into the records the gallery lists
 * show. CollectGalleryEntries yields sorted, distinct numbers; the two Build functions look up a
 * seen flag for each and count the hits, and CompletionPercent turns that count into a percentage.
 * BuildCgRecords depends on the ascending order, because it closes a group as soon as the quotient
 * changes. CgData also converts itself to and from a flat list of integers, so that it can travel
 * in a callback record.
 */
#include "screens/gallery/gallery_data.h"

#include <algorithm>
#include <limits>

#include "data/cdb_node.h"
#include "kernel/string_util.h"
#include "platform/system/debug_output.h"
#include "sprite/picture/sprite_bg.h"

std::int32_t CgData::Count() const {
    std::int32_t count = 0;
    while (count < kCgGroupSize && ids[static_cast<std::size_t>(count)] != 0) ++count;
    return count;
}

void CgData::ToInts(std::vector<std::int32_t>& out) const {
    out.assign(ids.begin(), ids.end());
    std::uint32_t mask = 0;
    // The bits are read one by one because bitset's to_ulong() throws when a set bit does not fit
    // its result. Variations 0 and 2 seen give 1 + 4 = 5.
    for (std::size_t bit = 0; bit < 32; ++bit)
        if (seen.test(bit)) mask |= 1u << bit;
    out.push_back(static_cast<std::int32_t>(mask));
}

bool CgData::FromInts(const std::vector<std::int32_t>& in) {
    if (in.size() < kCgRecordValues) return false;
    std::copy_n(in.begin(), kCgGroupSize, ids.begin());
    seen.reset();
    // With bit 31 set the stored value is negative; the cast to unsigned brings back the same bit
    // pattern.
    const auto mask = static_cast<std::uint32_t>(in[kCgGroupSize]);
    for (std::size_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit)) seen.set(bit);
    return true;
}

std::int32_t GalleryEntryNumber(const char* name) {
    if (!name) return 0;
    std::int64_t value = 0;
    constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
    for (const char* p = name; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checking after each digit keeps value small enough that the next multiplication cannot
        // overflow 64 bits. "2147483648" returns 2147483647.
        if (value > kMost) return static_cast<std::int32_t>(kMost);
    }
    return static_cast<std::int32_t>(value);
}

std::vector<std::int32_t> CollectGalleryEntries(IKCDBNode* scenario, const char* table, std::int32_t code) {
    std::vector<std::int32_t> numbers;
    IKCDBNode* node = scenario ? scenario->GetOrCreateNode(table) : nullptr;
    if (!node) return numbers;
    node->ForEachNode([&](IKCDBNode* child) {
        const char* type = child->GetString("type");
        const bool forEveryone = !type || type[0] == '\0';
        // The signed char cast fixes the result on every platform: 'A' matches code 65, and a byte
        // of 0x80 or above matches a negative code.
        if (forEveryone || static_cast<std::int32_t>(static_cast<signed char>(type[0])) == code)
            numbers.push_back(GalleryEntryNumber(child->GetName()));
    });
    // std::unique drops only neighbouring duplicates, so the sort has to come first;
    // BuildCgRecords needs the order as well.
    std::sort(numbers.begin(), numbers.end());
    // "7" and "07" name the same entry: it is shown once.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::vector<CgData> BuildCgRecords(const std::vector<std::int32_t>& numbers, IKCDBNode* global,
                                   std::int32_t& seenCount) {
    std::vector<CgData> records;
    seenCount = 0;
    CgData current;
    std::size_t place = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::int32_t n = numbers[i];
        // The bound keeps place inside ids and seen. A number beyond it is not counted as seen
        // either.
        if (place < static_cast<std::size_t>(kCgGroupSize)) {
            const bool seen = global && global->GetLong(FormatString("cg/%d", n)) != 0;
            if (seen) {
                ++seenCount;
                current.seen.set(place);
            }
            // Places are packed, not n % 200: the numbers 199, 200, 201, 405 give the records
            // {199}, {200, 201} and {405}, each filled from index 0.
            current.ids[place] = n;
            ++place;
        } else {
            platform::WriteDebugOutput(FormatString("gallery: CG %d left out, its group holds 200 already", n));
        }
        const bool last = i + 1 == numbers.size();
        // Testing last first keeps numbers[i + 1] from being read past the end.
        if (last || numbers[i + 1] / kCgGroupSize != n / kCgGroupSize) {
            records.push_back(current);
            current = CgData();
            place = 0;
        }
    }
    return records;
}

std::vector<EvData> BuildEvRecords(const std::vector<std::int32_t>& numbers, IKCDBNode* scenario,
                                   IKCDBNode* global, std::int32_t& seenCount) {
    std::vector<EvData> records;
    seenCount = 0;
    IKCDBNode* events = scenario ? scenario->GetOrCreateNode("event") : nullptr;
    for (const std::int32_t n : numbers) {
        EvData record;
        record.id = n;
        IKCDBNode* node = events ? events->GetOrCreateNode(FormatString("%d", n).c_str()) : nullptr;
        const std::string label = node ? node->GetString("label") : "";
        // A scene without a label counts as unseen, and no lookup is made for it.
        record.seen = global && !label.empty() && global->GetLong("labels/" + label) != 0;
        if (record.seen) ++seenCount;
        records.push_back(record);
    }
    return records;
}

std::int32_t CompletionPercent(std::int32_t seen, std::int32_t total) {
    if (total <= 0) return 0;
    // The product is taken in 64 bits, since seen * 100 would overflow 32 bits from 21474837 on.
    // 299 of 300 gives 99, so truncation never shows 100 early; 1 of 300 gives 0, which the next
    // line raises to 1.
    const auto percent = static_cast<std::int32_t>(static_cast<std::int64_t>(seen) * 100 / total);
    return percent == 0 && seen > 0 ? 1 : percent;
}
