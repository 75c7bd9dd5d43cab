// What each setting-bound control of the configuration sheet binds: its key,
// tip, stored values and choices, by control id. The control classes read
// their row when they are made.
#pragma once

#include <cstdint>
#include <span>

// A check box: the values its two states store (texts or numbers).
struct CheckBoxRow {
    std::int32_t id;
    const char* key;
    const char* tip;
    bool numeric;
    const char* checkedText;
    const char* uncheckedText;
    std::int32_t checkedNumber;
    std::int32_t uncheckedNumber;
};

// One choice of a drop-down list: the label shown and the value stored.
struct ComboChoice {
    const char* label;
    const char* text;
    std::int32_t number;
};

// What a drop-down list does beyond writing its key.
enum class ComboExtra {
    None,
    ScreenMode,  // marks the sheet changed; switches the display on Apply
    FontList,    // the installed fonts; tells a running game's "view" group
};

struct ComboRow {
    std::int32_t id;
    const char* key;
    const char* tip;
    bool numeric;
    std::span<const ComboChoice> choices;
    ComboExtra extra;
};

// What a track bar tells the running game after each move.
enum class TrackExtra {
    None,
    ViewNotice,    // the "view" group of an attached director
    SoundNotice,   // the "sound" group of an attached director
    MasterVolume,  // un-mutes, then the "sound" group
};

struct TrackBarRow {
    std::int32_t id;
    const char* key;
    const char* tip;  // null: none
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t line;
    std::int32_t page;
    std::int32_t scale;  // stored value = scale x position
    bool tickAtZero;
    TrackExtra extra;
};

// The rows by id; null for an id that is not of the kind.
const CheckBoxRow* FindCheckBoxRow(std::int32_t id);
const ComboRow* FindComboRow(std::int32_t id);
const TrackBarRow* FindTrackBarRow(std::int32_t id);

// The ids a page's reset button resets, in order; empty for other ids.
std::span<const std::int32_t> ResetIdsOf(std::int32_t buttonId);

inline constexpr const char* kResetButtonTip = "このページの内容を全てデフォルト状態に戻します。";
