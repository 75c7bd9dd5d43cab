/*
 * Helpers over the node tree that describes a menu. A level's children are named by decimal
 * numbers, and an item's submenu child is the next level down, so a walk alternates between
 * ForEachItem or ItemOf and SubmenuOf. The functions accept a null node and give an empty result,
 * which lets calls be chained without checks between them.
 */
#include "device/window/menubar_tree.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "platform/text/cp932.h"

namespace menubar_tree {

// The type is checked before the cast, so a value stored as another type reads as 0.
std::int32_t ReadLong(IKCDBNode* node, const char* key) {
    IKCDBData* data = node ? node->GetData(key) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_LONG) return 0;
    return static_cast<IKCDBDataLong*>(data)->Get();
}

// The text is copied, so the result does not depend on the node staying alive.
std::string ReadString(IKCDBNode* node, const char* key) {
    IKCDBData* data = node ? node->GetData(key) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return {};
    const char* text = static_cast<IKCDBDataString*>(data)->Get();
    return text ? text : "";
}

void WriteLong(IKCDBNode* node, const char* key, std::int32_t value) {
    if (IKCDBDataLong* data = node ? node->GetOrCreateLong(key) : nullptr) data->Set(value);
}

void WriteString(IKCDBNode* node, const char* key, const char* text) {
    if (IKCDBDataString* data = node ? node->GetOrCreateString(key) : nullptr) data->Set(text ? text : "");
}

// Unlike ForEachItem, this sets no upper limit: item 200 can be found here but is skipped there.
IKCDBNode* ItemOf(IKCDBNode* level, std::int32_t number) {
    if (!level || number < 0) return nullptr;
    return level->FindChild(std::to_string(number).c_str());
}

// Accepts just the spelling std::to_string gives, so it agrees with ItemOf: "12" gives 12, while
// "-1", "1a" and an empty name give -1.
std::int32_t NumberOf(IKCDBNode* item) {
    const char* name = item ? item->GetName() : nullptr;
    if (!name || !*name) return -1;
    if (name[0] == '0' && name[1] != 0) return -1;  // "007" is no item's name
    std::int64_t value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the name is.
        if (value > std::numeric_limits<std::int32_t>::max()) return -1;
    }
    return static_cast<std::int32_t>(value);
}

IKCDBNode* SubmenuOf(IKCDBNode* item) { return item ? item->FindChild(kSubmenu) : nullptr; }

void ForEachItem(IKCDBNode* level, const std::function<bool(IKCDBNode* item, std::int32_t number)>& function) {
    if (!level) return;
    std::vector<std::pair<std::int32_t, IKCDBNode*>> items;
    level->ForEachNode([&items](IKCDBNode* child) {
        const std::int32_t number = NumberOf(child);
        if (number >= kFirstItem && number <= kLastItem) items.emplace_back(number, child);
    });
    // Sorted as numbers, whatever order the children are stored in, so 2 comes before 10.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Held while the function runs: it may change the level.
    std::vector<ref_ptr<IKCDBNode>> held(items.size());
    // The list was complete before the first call, so an item the function removes is still
    // visited and one it adds is not.
    for (std::size_t i = 0; i < items.size(); ++i) held[i].ResetCom(items[i].second);
    for (const auto& [number, item] : items)
        if (!function(item, number)) return;
}

// There is at least one component: an empty path gives one empty string, and a trailing backslash
// adds an empty one at the end.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> components(1);
    for (std::size_t pos = 0; pos < path.size();) {
        const std::size_t length = platform::CharacterLength(path, pos);
        if (length == 1 && path[pos] == '\\')
            components.emplace_back();
        else
            components.back().append(path.substr(pos, length));
        pos += length;
    }
    return components;
}

}  // namespace menubar_tree
