// How the menu bar reads and writes its description: item nodes by number,
// typed values read without creating them, and menu paths split into their
// components. Used by the menu bar's sources only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct IKCDBNode;

namespace menubar_tree {

// Only these item numbers of a level are ever read.
inline constexpr std::int32_t kFirstItem = 0;
inline constexpr std::int32_t kLastItem = 199;

inline constexpr const char* kRootMenu = "rootmenu";
inline constexpr const char* kString = "string";
inline constexpr const char* kShortcut = "shortcut";
inline constexpr const char* kType = "type";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kCallbackHandle = "callback_handle";
inline constexpr const char* kCallbackParam = "callback_param";
inline constexpr const char* kSubmenu = "submenu";

// The value when it is there as a long (or a string); 0 (or "") otherwise.
// Nothing is created.
std::int32_t ReadLong(IKCDBNode* node, const char* key);
std::string ReadString(IKCDBNode* node, const char* key);
void WriteLong(IKCDBNode* node, const char* key, std::int32_t value);
void WriteString(IKCDBNode* node, const char* key, const char* text);

// The item "number" of the level; null when absent.
IKCDBNode* ItemOf(IKCDBNode* level, std::int32_t number);
// The item's own number, read from its name; -1 when the name is no number.
std::int32_t NumberOf(IKCDBNode* item);
// The level a menu item opens; null when it has none.
IKCDBNode* SubmenuOf(IKCDBNode* item);

// Calls the function with each item "0" to "199" of the level and its
// number, in order, until it returns false.
void ForEachItem(IKCDBNode* level, const std::function<bool(IKCDBNode* item, std::int32_t number)>& function);

// The path's components: split at every backslash that is not the second
// byte of a double-byte character.
std::vector<std::string> SplitPath(std::string_view path);

}  // namespace menubar_tree
