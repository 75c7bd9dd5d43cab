/*
 * Orders the entries of a save list and keeps their list indices in step with their places. Sort
 * reads one key from each item, sorts positions by SaveSortsBefore, moves the entries into that
 * order and renumbers them. SaveSortsBefore applies its rules from strongest to weakest: the
 * new-save slot, validity, the chosen key, then the path. The two text comparisons are separate
 * because names can hold double-byte characters, which must be compared as pairs, while paths are
 * compared byte by byte.
 */
#include "save/save_list_container.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "save/save_list_item.h"

namespace {

// Only A to Z change, whatever the locale: 'A' (65) becomes 'a' (97), and bytes from 0x80 up stay
// as they are.
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The first bytes of Shift-JIS pairs. The gap from 0xA0 to 0xDF holds the single-byte katakana,
// which must not swallow the byte after them.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int Sign(int value) { return (value > 0) - (value < 0); }

// Code 0 or 1 on the paths alone.
bool PathOrderBefore(bool descending, const SaveSortKey& a, const SaveSortKey& b) {
    // The direction is chosen by the test, not by negating the result: equal paths must give false
    // both ways, or std::sort would be given an invalid ordering.
    const int order = ComparePathsFolded(a.path, b.path);
    return descending ? order > 0 : order < 0;
}

// The key of codes 2 to 7: <0 when a goes first, >0 when b does, 0 on a tie.
int KeyOrder(std::int32_t code, const SaveSortKey& a, const SaveSortKey& b) {
    switch (code) {
        case 2: return Sign(a.fileTime < b.fileTime ? -1 : (a.fileTime > b.fileTime ? 1 : 0));
        case 3: return Sign(a.fileTime > b.fileTime ? -1 : (a.fileTime < b.fileTime ? 1 : 0));
        case 4: return Sign(CompareSaveNames(a.name, b.name));
        case 5: return -Sign(CompareSaveNames(a.name, b.name));
        // The even code puts more stars first: 3 stars go before 1. Code 7 falls to the default
        // and reverses that.
        case 6: return a.star > b.star ? -1 : (a.star < b.star ? 1 : 0);
        default: return a.star < b.star ? -1 : (a.star > b.star ? 1 : 0);
    }
}

// The path direction of codes 2 to 7 when both are invalid, and on equal keys.
bool InvalidPathsDescending(std::int32_t code) { return code == 3 || code == 5 || code == 7; }
// Code 3 is missing here on purpose of the order: valid saves with equal file times go by
// ascending path, while invalid ones under code 3 go by descending path.
bool TiePathsDescending(std::int32_t code) { return code == 5 || code == 7; }

}  // namespace

int ComparePathsFolded(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const int cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    // Reached when one path begins with the other; the shorter goes first, so "save" comes before
    // "save1".
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

int CompareSaveNames(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        // A lead byte at the very end has no partner and is compared as a single byte, which keeps
        // the read of the next byte inside the string.
        const bool wideA = IsLeadByte(ca) && i + 1 < a.size();
        const bool wideB = IsLeadByte(cb) && j + 1 < b.size();
        // A pair becomes one number, so its second byte is never folded. 0x83 0x41 and 0x83 0x61
        // are different characters, but folding byte by byte would make them equal. Pairs give at
        // least 0x8100 and therefore sort after all single bytes.
        const int codeA = wideA ? (ca << 8 | static_cast<unsigned char>(a[i + 1])) : FoldAscii(ca);
        const int codeB = wideB ? (cb << 8 | static_cast<unsigned char>(b[j + 1])) : FoldAscii(cb);
        if (codeA != codeB) return codeA < codeB ? -1 : 1;
        i += wideA ? 2 : 1;
        j += wideB ? 2 : 1;
    }
    return Sign(static_cast<int>(i < a.size()) - static_cast<int>(j < b.size()));
}

bool SaveSortsBefore(std::int32_t code, const SaveSortKey& a, const SaveSortKey& b) {
    // Tested before the code is looked at, so the reversed orders keep the new-save slot on top as
    // well.
    if (a.isNewSlot != b.isNewSlot) return a.isNewSlot;
    if (code == 0 || code == 1) return PathOrderBefore(code == 1, a, b);
    if (a.valid != b.valid) return a.valid;
    // Two invalid saves are ordered by path alone; their time, name and stars are not consulted.
    if (!a.valid) return PathOrderBefore(InvalidPathsDescending(code), a, b);
    const int order = KeyOrder(code, a, b);
    if (order != 0) return order < 0;
    return PathOrderBefore(TiePathsDescending(code), a, b);
}

AvgSaveListDataItemContainer::AvgSaveListDataItemContainer() = default;

AvgSaveListDataItemContainer::~AvgSaveListDataItemContainer() = default;

std::int32_t AvgSaveListDataItemContainer::GetCount() { return static_cast<std::int32_t>(m_entries.size()); }

std::int32_t AvgSaveListDataItemContainer::Resize(std::int32_t count) {
    // A negative count empties the list. Growing adds empty slots at the end.
    m_entries.resize(static_cast<std::size_t>(std::max(count, 0)));
    return GetCount();
}

std::int32_t AvgSaveListDataItemContainer::Reserve(std::int32_t count) {
    if (count > kMaxEntries) throw std::length_error("vector<T> too long");
    if (count > 0 && m_entries.capacity() < static_cast<std::size_t>(count))
        m_entries.reserve(static_cast<std::size_t>(count));
    return GetCount();
}

AvgListParts* AvgSaveListDataItemContainer::GetItem(std::int32_t index) { return GetSaveItem(index); }

AvgListParts* AvgSaveListDataItemContainer::GetItemAt(std::int32_t index) { return GetSaveItem(index); }

AvgSaveDataItem2* AvgSaveListDataItemContainer::GetSaveItem(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_entries[static_cast<std::size_t>(index)].Get();
}

void AvgSaveListDataItemContainer::EnumItems(IKCallbackProc_v2<int, AvgListParts*>* callback) {
    if (!callback) return;
    // The count is read again on each turn, so a callback that shortens the list ends the loop
    // earlier. Empty slots are passed as null.
    for (std::int32_t i = 0; i < GetCount(); ++i) callback->Invoke(i, GetItem(i));
}

void AvgSaveListDataItemContainer::ForEach(const std::function<void(std::int32_t, AvgListParts*)>& function) {
    for (std::int32_t i = 0; i < GetCount(); ++i) function(i, GetItem(i));
}

bool AvgSaveListDataItemContainer::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= GetCount()) return false;
    m_entries.erase(m_entries.begin() + index);
    Renumber();
    return true;
}

void AvgSaveListDataItemContainer::SetItem(std::int32_t index, AvgListParts* item) {
    // A part of another kind casts to null and still reaches the other overload, so AddItem with
    // such a part grows the list by one empty slot.
    SetItem(index, dynamic_cast<AvgSaveDataItem2*>(item));
}

void AvgSaveListDataItemContainer::SetItem(std::int32_t index, AvgSaveDataItem2* item) {
    if (index < 0) return;
    // Writing past the end fills the gap with empty slots: with 3 entries, index 5 makes 6, and
    // slots 3 and 4 stay empty. The item's own list index is not set here.
    if (index >= GetCount()) m_entries.resize(static_cast<std::size_t>(index) + 1);
    m_entries[static_cast<std::size_t>(index)].ResetCom(item);
}

void AvgSaveListDataItemContainer::AddItem(AvgListParts* item) { SetItem(GetCount(), item); }

void AvgSaveListDataItemContainer::Renumber() {
    // Empty slots keep their number: item, empty, item gives the indices 0 and 2.
    for (std::int32_t i = 0; i < GetCount(); ++i)
        if (AvgSaveDataItem2* item = GetSaveItem(i)) item->SetIndex(i);
}

void AvgSaveListDataItemContainer::Sort(std::int32_t code) {
    if (code < 0 || code >= kSaveSortCodeCount) return;
    // The keys are read once: the orders compare file dates, names and stars
    // that each item would otherwise read from its file again.
    std::vector<SaveSortKey> keys(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]) keys[i] = m_entries[i]->GetSortKey();
    // Positions are sorted instead of the entries, so keys[i] keeps belonging to m_entries[i]
    // throughout. Paths "b", "a", "c" under code 0 give the order 1, 0, 2.
    std::vector<std::size_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool presentA = static_cast<bool>(m_entries[a]);
        const bool presentB = static_cast<bool>(m_entries[b]);
        if (presentA != presentB) return presentA;
        // Two empty slots are equal, so neither may go before the other.
        if (!presentA) return false;
        return SaveSortsBefore(code, keys[a], keys[b]);
    });
    std::vector<ref_ptr<AvgSaveDataItem2>> sorted;
    sorted.reserve(m_entries.size());
    // Moving empties the old slots, so this must wait until the sort, whose comparison reads them,
    // is done.
    for (const std::size_t i : order) sorted.push_back(std::move(m_entries[i]));
    m_entries = std::move(sorted);
    Renumber();
}
