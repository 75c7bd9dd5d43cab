// The menu bar's description: items made, found, changed and removed in the
// settings tree.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/menubar.h"
#include "device/window/menubar_tree.h"

using namespace menubar_tree;

namespace {

// The menus of a path: everything before the separator of its last
// component.
std::string MenusOf(const std::string& path, const std::string& last) {
    // Needs a path of at least two components, which both callers check; with one, the subtraction
    // would wrap below zero. A path of 9 characters whose last component has 4 keeps its first 4.
    return path.substr(0, path.size() - last.size() - 1);
}

bool IsRadio(std::int32_t type) { return (type & 0x03) == 0x03; }
// A group start is a radio item with 0x04 added and a group end one with 0x08 added; 0x0F is both,
// a group of one.
bool StartsGroup(std::int32_t type) { return (type & 0x07) == 0x07; }
bool EndsGroup(std::int32_t type) { return (type & 0x0B) == 0x0B; }

// The first item of the level with that text, of the given type or (with
// anyType) of any type.
IKCDBNode* FirstWithText(IKCDBNode* level, const std::string& text, bool anyType) {
    IKCDBNode* found = nullptr;
    ForEachItem(level, [&](IKCDBNode* item, std::int32_t) {
        if (ReadString(item, kString) != text) return true;
        if (!anyType && ReadLong(item, kType) != kMenuItemMenu) return true;
        found = item;
        return false;
    });
    return found;
}

// The numbers of the radio group around the item: from the last group start
// up to the item (else 0) to the first group end from there (else 199).
std::pair<std::int32_t, std::int32_t> GroupAround(IKCDBNode* level, std::int32_t own) {
    // With a start at 2, a plain radio item at 3 and an end at 4, item 3 gives {2, 4}. The search
    // for the end begins at the start found, not at the item, so an item at 6 behind that closed
    // group also gives {2, 4}.
    std::int32_t first = kFirstItem;
    for (std::int32_t n = std::min(own, kLastItem); n >= kFirstItem; --n)
        if (IKCDBNode* sibling = ItemOf(level, n); sibling && StartsGroup(ReadLong(sibling, kType))) {
            first = n;
            break;
        }
    std::int32_t last = kLastItem;
    for (std::int32_t n = first; n <= kLastItem; ++n)
        if (IKCDBNode* sibling = ItemOf(level, n); sibling && EndsGroup(ReadLong(sibling, kType))) {
            last = n;
            break;
        }
    return {first, last};
}

// Only radio items within the range are changed; other kinds between them keep their status. The
// item itself is skipped, as SetItemStatus writes its status afterwards.
void UncheckOthersOfGroup(IKCDBNode* item) {
    IKCDBNode* level = item->GetParent();
    const std::int32_t own = NumberOf(item);
    if (!level || own < 0) return;
    const auto [first, last] = GroupAround(level, own);
    for (std::int32_t n = first; n <= last; ++n) {
        IKCDBNode* sibling = ItemOf(level, n);
        if (!sibling || sibling == item || !IsRadio(ReadLong(sibling, kType))) continue;
        WriteLong(sibling, kStatus, (ReadLong(sibling, kStatus) & ~kMenuStatusChecked) | kMenuStatusUnchecked);
    }
}

}  // namespace

// Made on first use. A failed creation leaves the pointer empty, so the next call tries again, and
// callers must expect null.
IKCDBNode* KLibMenubar::GetDescription() {
    if (!m_description.IsValid()) {
        IKInterfaceMng* mng = GetInterfaceMng();
        if (!mng || FAILED(mng->CreateInstance(CLSID_KLibCDBNode, m_description.GetOutAddress())))
            m_description.Reset();
    }
    return m_description.Get();
}

// A null parent stands for the top level of the bar, which is created when absent. The result is
// null only when there is no description or its root cannot be made.
IKCDBNode* KLibMenubar::Level(IKCDBNode* parent) {
    if (parent) return parent;
    IKCDBNode* description = GetDescription();
    return description ? description->GetOrCreateNode(kRootMenu) : nullptr;
}

// Menus named before the last component are made on the way if needed. Returns the new item's
// number within its level, or -1 if no item could be made.
std::int32_t KLibMenubar::AddItemEx(IKCDBNode* parent, const char* path, const char* shortcut, std::int32_t type,
                                    std::int32_t status, KLibMenuCallback* callback, std::int32_t parameter) {
    const std::string whole = path ? path : "";
    const std::vector<std::string> components = SplitPath(whole);
    const std::string& text = components.back();
    IKCDBNode* level = components.size() > 1 ? MakePath(parent, MenusOf(whole, text).c_str()) : Level(parent);
    IKCDBNode* item = CreateItem(level);
    // Checked before RegisterCallback runs, so a failed item leaves no callback registered.
    if (!item) return -1;
    WriteString(item, kString, text.c_str());
    WriteString(item, kShortcut, shortcut);
    WriteLong(item, kType, type);
    WriteLong(item, kStatus, status);
    WriteLong(item, kCallbackHandle, RegisterCallback(callback, parameter));
    WriteLong(item, kCallbackParam, parameter);
    MarkDirty();
    return NumberOf(item);
}

std::int32_t KLibMenubar::AddItem(IKCDBNode* parent, const char* path, std::int32_t type, std::int32_t status,
                                  KLibMenuCallback* callback, std::int32_t parameter) {
    return AddItemEx(parent, path, "", type, status, callback, parameter);
}

// Follows the path level by level, reusing the first menu with the right text and making one where
// none is found. An item of another type with the same text does not count, so a menu is added
// beside it. If a step fails, the menus made before it stay.
IKCDBNode* KLibMenubar::MakePath(IKCDBNode* parent, const char* path) {
    IKCDBNode* level = Level(parent);
    if (!level) return nullptr;
    for (const std::string& component : SplitPath(path ? path : "")) {
        IKCDBNode* menu = FirstWithText(level, component, false);
        if (!menu) {
            menu = CreateItem(level);
            if (!menu) return nullptr;
            WriteString(menu, kString, component.c_str());
            WriteLong(menu, kType, kMenuItemMenu);
        }
        level = menu->GetOrCreateNode(kSubmenu);
        if (!level) return nullptr;
    }
    MarkDirty();
    return level;
}

// The counterpart of MakePath that adds no menus: the first component without a matching menu or
// submenu level ends the search with null.
IKCDBNode* KLibMenubar::FindPath(IKCDBNode* parent, const char* path) {
    if (!path || !*path) return nullptr;
    IKCDBNode* level = Level(parent);
    for (const std::string& component : SplitPath(path)) {
        IKCDBNode* menu = FirstWithText(level, component, false);
        level = SubmenuOf(menu);
        if (!level) return nullptr;
    }
    return level;
}

// The components before the last must be menus, but the last may be an item of any type. Where
// texts repeat, the first match in the level wins.
IKCDBNode* KLibMenubar::FindItem(IKCDBNode* parent, const char* path) {
    const std::string whole = path ? path : "";
    const std::vector<std::string> components = SplitPath(whole);
    const std::string& text = components.back();
    IKCDBNode* level = components.size() > 1 ? FindPath(parent, MenusOf(whole, text).c_str()) : Level(parent);
    return level ? FirstWithText(level, text, true) : nullptr;
}

IKCDBNode* KLibMenubar::FindItemByKey(IKCDBNode* parent, std::int32_t number) { return ItemOf(Level(parent), number); }

IKCDBNode* KLibMenubar::CreateItem(IKCDBNode* parent) {
    IKCDBNode* level = Level(parent);
    if (!level) return nullptr;
    // Numbers go on from the largest and gaps are not filled: a level with 0, 1 and 5 gets 6, and
    // an empty level gets 0.
    std::int32_t largest = -1;
    level->ForEachNode([&](IKCDBNode* child) { largest = std::max(largest, NumberOf(child)); });
    // One more would overflow the signed number.
    if (largest == std::numeric_limits<std::int32_t>::max()) return nullptr;
    return level->CreateChild(std::to_string(largest + 1).c_str());
}

// Takes the level itself, not the item that owns it. The names are copied first, so that nothing
// is removed while the level is being walked. Callbacks of the removed items stay registered until
// BuildBar releases them.
void KLibMenubar::ClearSubmenu(IKCDBNode* node) {
    if (!node) return;
    std::vector<std::string> names;
    ForEachItem(node, [&names](IKCDBNode* item, std::int32_t) {
        names.emplace_back(item->GetName());
        return true;
    });
    for (const std::string& name : names) node->RemoveChild(name.c_str());
    MarkDirty();
}

void KLibMenubar::SetItemText(IKCDBNode* item, const char* text) {
    if (!item) return;
    WriteString(item, kString, text);
    MarkDirty();
}

void KLibMenubar::SetItemShortcut(IKCDBNode* item, const char* text) {
    if (item) WriteString(item, kShortcut, text);
}

// The request is a set of bits, not a full new status. For a plain item, a request with neither
// check bit leaves the check state alone. For a radio item, a request without the checked bit
// unchecks it, and checking it first unchecks the rest of its group. Each change sets one bit and
// clears its opposite, so the pair stays consistent.
void KLibMenubar::SetItemStatus(IKCDBNode* item, std::int32_t request) {
    if (!item) return;
    std::int32_t status = ReadLong(item, kStatus);
    if (IsRadio(ReadLong(item, kType))) {
        if ((request & kMenuStatusChecked) && !(status & kMenuStatusChecked)) {
            UncheckOthersOfGroup(item);
            status = (status & ~kMenuStatusUnchecked) | kMenuStatusChecked;
        } else if (!(request & kMenuStatusChecked) && (status & kMenuStatusChecked)) {
            status = (status & ~kMenuStatusChecked) | kMenuStatusUnchecked;
        }
    } else if (request & kMenuStatusChecked) {
        status = (status & ~kMenuStatusUnchecked) | kMenuStatusChecked;
    } else if (request & kMenuStatusUnchecked) {
        status = (status & ~kMenuStatusChecked) | kMenuStatusUnchecked;
    }
    // If both bits are requested, disabled wins; with neither, the state stays as it was.
    if (request & kMenuStatusDisabled)
        status = (status & ~kMenuStatusEnabled) | kMenuStatusDisabled;
    else if (request & kMenuStatusEnabled)
        status = (status & ~kMenuStatusDisabled) | kMenuStatusEnabled;
    WriteLong(item, kStatus, status);
    MarkDirty();
}

// A null item answers 10, which a caller cannot tell from an item whose stored status is 10.
std::int32_t KLibMenubar::GetItemStatus(IKCDBNode* item) { return item ? ReadLong(item, kStatus) : 10; }
