// The protagonist's names as the scenario texts use them: the built-in
// names, the names the player chose (kept in the game's local state under
// "namemod"), the placeholders that stand for them in a text and the
// replacement of the default family name by the chosen one.
#pragma once

#include <string>
#include <string_view>

struct IKScPlayer;

// The protagonist's built-in names, used while the game's state enables no
// names of its own. Every screen that needs them reads them from here.
inline constexpr char kDefaultFamilyName[] = "山田";
inline constexpr char kDefaultGivenName[] = "太郎";

struct ProtagonistNames {
    std::string defaultGiven;
    std::string defaultFamily;
    std::string currentGiven;
    std::string currentFamily;
    // The chosen names differ from the defaults, so texts are rewritten.
    bool substitute = false;
};

// The names of "namemod" in the player's local state. While "namemod/enable"
// is 0 (or absent: the reads create it) all four are the built-in names and
// nothing is substituted. Without a player or a local state the built-in
// names as well.
ProtagonistNames ReadProtagonistNames(IKScPlayer* player);

// Replaces the name placeholders of a scenario text: "＜姓…＞" and "＜名…＞" by
// the current family and given name, "＜X＠Y＞" by X, or with substitution on
// by Y with each "姓" and "名" in it replaced by those names. Other tags stay
// for the ruby markup; a "＜" without its "＞" is dropped; a "\" and the
// character after it are copied as they are. Without a player the text comes
// back unchanged.
std::string SubstituteNamePlaceholders(const std::string& text, IKScPlayer* player);

// The text with every occurrence of the default family name, from left to
// right, written as the current one; the scan goes on after each occurrence,
// so a current name holding the default one is not replaced again. Matches
// start at character boundaries only. An empty default leaves the text as it
// is.
std::string ReplaceFamilyName(const std::string& text, std::string_view defaultName, std::string_view currentName);
