// The default of every configuration key that has one. The player keeps them
// in a defaults node of their own; the configuration ("config/v2.0") starts
// as a copy of it and the dialog's resets read single values from it.
#include <map>
#include <string_view>

#include "scenario/scenario.h"

namespace {

enum class DefaultKind { String, Integer };

struct DefaultValue {
    const char* path;
    DefaultKind kind;
    const char* text;     // for a string
    std::int32_t number;  // for an integer
};

constexpr DefaultValue Text(const char* path, const char* text) { return {path, DefaultKind::String, text, 0}; }
constexpr DefaultValue Number(const char* path, std::int32_t number) {
    return {path, DefaultKind::Integer, nullptr, number};
}

// In the order the keys are defined. Key bindings are virtual-key codes
// (1, 2 and 4 the mouse buttons, 136 and 137 the wheel), 0 for none. The
// per-character voice volumes ("sound/name/...") have no default.
constexpr DefaultValue kDefaults[] = {
    Text("view/screen", "window"),
    Text("view/screen_effect", "normal"),
    Number("view/text_speed", 10),
    Number("view/textwindow_alpha", 200),
    Text("view/textfont", "ＭＳ ゴシック"),
    Number("view/textsize_adj", 0),
    Text("control/message_skip", "readonly"),
    Number("control/autoplay_speed", 0),
    Text("control/screen_replay", "enable"),
    Text("control/voice_auto_replay", "enable"),
    Number("control/history_num", 100),
    Text("control/history_mode", "single"),
    Number("control/bypass_conf_abort", 0),
    Number("control/bypass_conf_save", 0),
    Number("control/bypass_conf_load", 0),
    Text("control/mouse_move", "disable"),
    Text("control/mouse_hide", "5sec"),
    Text("control/right_button", "system_menu"),
    Text("control/middle_button", "autoplay"),
    Number("control/keyconf_push", 13),  // Enter
    Number("control/keyconf_menu", 27),  // Esc
    Number("control/keyconf_hide", 32),  // Space
    Number("control/keyconf_ctrlskip", 17),  // Ctrl
    Number("control/keyconf_tabskip", 9),  // Tab
    Number("control/keyconf_auto", 80),  // P
    Number("control/keyconf_back", 8),  // Backspace
    Number("control/keyconf_voice", 86),  // V
    Number("control/keyconf_snapshot", 44),  // Print Screen
    Number("control/keyconf_qsave", 112),  // F1
    Number("control/keyconf_qload", 116),  // F5
    Number("control/keyconf_savenow", 83),  // S
    Number("control/keyconf_boss", 0),
    Number("control/second/keyconf_push", 90),  // Z
    Number("control/second/keyconf_menu", 96),  // keypad 0
    Number("control/second/keyconf_hide", 0),
    Number("control/second/keyconf_ctrlskip", 107),  // keypad +
    Number("control/second/keyconf_tabskip", 109),  // keypad -
    Number("control/second/keyconf_auto", 0),
    Number("control/second/keyconf_back", 0),
    Number("control/second/keyconf_voice", 0),
    Number("control/second/keyconf_snapshot", 0),
    Number("control/second/keyconf_qsave", 0),
    Number("control/second/keyconf_qload", 0),
    Number("control/second/keyconf_savenow", 0),
    Number("control/second/keyconf_boss", 0),
    Number("control/keyconf_fullscreen", 122),  // F11
    Number("control/second/keyconf_fullscreen", 0),
    Text("system/cpu_share", "0"),
    Text("system/resume_on_boot", "auto"),
    Number("system/save_use_trashbox", 0),
    Number("system/printscreen_enable", 1),
    Text("system/jpeg_quality", "standard"),
    Number("sound/master", 0),
    Number("sound/mute", 0),
    Number("sound/bgm", -4),
    Number("sound/se", -2),
    Number("sound/voice", -2),
    Text("sound/music_over_voice", "disable"),
    Text("sound/stop_voice_pageend", "disable"),
};

}  // namespace

HRESULT KLibScenario::DefaultConfig() {
    // A new node each time: whoever holds the previous one keeps it as it was.
    m_defaultConfig = klib_scenario::NewSettingsNode();
    if (!m_defaultConfig) return E_FAIL;

    // The tree keeps values in the order they are written, and the copies
    // (the configuration, the global save file) follow it: strings first,
    // then integers, each by path in byte order.
    std::map<std::string_view, const char*> strings;
    std::map<std::string_view, std::int32_t> integers;
    for (const DefaultValue& value : kDefaults) {
        if (value.kind == DefaultKind::String)
            strings.emplace(value.path, value.text);
        else
            integers.emplace(value.path, value.number);
    }
    for (const auto& [path, text] : strings) {
        if (IKCDBDataString* data = m_defaultConfig->GetOrCreateString(std::string(path).c_str())) data->Set(text);
    }
    for (const auto& [path, number] : integers) {
        if (IKCDBDataLong* data = m_defaultConfig->GetOrCreateLong(std::string(path).c_str())) data->Set(number);
    }
    return S_OK;
}
