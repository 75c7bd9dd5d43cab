// The key configuration: the scenario's 20 actions of the keyboard service,
// rebuilt from fixed keys, the two bindings of each configurable function and
// the functions chosen for the right and the middle mouse button. The
// keyboard's own actions (every key code, the cursor, Enter and Esc) are
// never touched.
#include <cstring>
#include <string>

#include "device/input.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "scenario/sc_actions.h"
#include "scenario/scenario.h"

namespace {

// Key codes of the fixed bindings; the wheel's come with the keyboard.
constexpr std::uint32_t kCodeLeftButton = 1;
constexpr std::uint32_t kCodeRightButton = 2;
constexpr std::uint32_t kCodeMiddleButton = 4;
constexpr std::uint32_t kCodeShift = 16;
constexpr std::uint32_t kCodeEscape = 27;
constexpr std::uint32_t kCodePageUp = 33;
constexpr std::uint32_t kCodePageDown = 34;

constexpr std::uint32_t kAllActions[] = {
    KLIB_SC_ACTION_PUSH,   KLIB_SC_ACTION_SHIFT,   KLIB_SC_ACTION_CTRLSKIP, KLIB_SC_ACTION_SYSMENU,
    KLIB_SC_ACTION_HISTORY, KLIB_SC_ACTION_PAGEUP, KLIB_SC_ACTION_PAGEDOWN, KLIB_SC_ACTION_HIDE,
    KLIB_SC_ACTION_TABSKIP, KLIB_SC_ACTION_AUTO,   KLIB_SC_ACTION_MUTE,     KLIB_SC_ACTION_MENU,
    KLIB_SC_ACTION_SNAPSHOT, KLIB_SC_ACTION_QSAVE, KLIB_SC_ACTION_QLOAD,    KLIB_SC_ACTION_BACK,
    KLIB_SC_ACTION_CANCEL, KLIB_SC_ACTION_SAVENOW, KLIB_SC_ACTION_BOSS,     KLIB_SC_ACTION_VOICE,
};

struct RepeatFlag {
    std::uint32_t action;
    std::uint32_t flag;
};

// Setting a flag also makes the action, so these twelve exist even without a
// key; the other eight come into being with their first key.
constexpr RepeatFlag kRepeatFlags[] = {
    {KLIB_SC_ACTION_PUSH, 1},     {KLIB_SC_ACTION_PAGEUP, 1},  {KLIB_SC_ACTION_PAGEDOWN, 1},
    {KLIB_SC_ACTION_SHIFT, 0},    {KLIB_SC_ACTION_CANCEL, 0},  {KLIB_SC_ACTION_HISTORY, 0},
    {KLIB_SC_ACTION_TABSKIP, 0},  {KLIB_SC_ACTION_AUTO, 0},    {KLIB_SC_ACTION_SYSMENU, 0},
    {KLIB_SC_ACTION_CTRLSKIP, 0}, {KLIB_SC_ACTION_HIDE, 0},    {KLIB_SC_ACTION_MUTE, 0},
};

struct FixedKey {
    std::uint32_t action;
    std::uint32_t key;
};

// Page Down is no history key: the system-command job tests the history
// action before the next-page action and guards history keys for a moment
// after a next-page press, which only works when the two sets differ.
constexpr FixedKey kFixedKeys[] = {
    {KLIB_SC_ACTION_PUSH, kCodeLeftButton},  {KLIB_SC_ACTION_SHIFT, kCodeShift},
    {KLIB_SC_ACTION_HISTORY, kCodePageUp},   {KLIB_SC_ACTION_HISTORY, kKeyWheelUp},
    {KLIB_SC_ACTION_PAGEUP, kCodePageUp},    {KLIB_SC_ACTION_PAGEUP, kKeyWheelUp},
    {KLIB_SC_ACTION_PAGEDOWN, kCodePageDown}, {KLIB_SC_ACTION_PAGEDOWN, kKeyWheelDown},
    {KLIB_SC_ACTION_CANCEL, kCodeEscape},    {KLIB_SC_ACTION_CANCEL, kCodeRightButton},
};

struct Binding {
    const char* name;  // after "keyconf_"
    std::uint32_t action;
};

constexpr Binding kBindings[] = {
    {"push", KLIB_SC_ACTION_PUSH},         {"menu", KLIB_SC_ACTION_MENU},       {"hide", KLIB_SC_ACTION_HIDE},
    {"ctrlskip", KLIB_SC_ACTION_CTRLSKIP}, {"tabskip", KLIB_SC_ACTION_TABSKIP}, {"auto", KLIB_SC_ACTION_AUTO},
    {"back", KLIB_SC_ACTION_BACK},         {"voice", KLIB_SC_ACTION_VOICE},     {"snapshot", KLIB_SC_ACTION_SNAPSHOT},
    {"qsave", KLIB_SC_ACTION_QSAVE},       {"qload", KLIB_SC_ACTION_QLOAD},     {"savenow", KLIB_SC_ACTION_SAVENOW},
    {"boss", KLIB_SC_ACTION_BOSS},
};

struct ButtonChoice {
    const char* text;
    std::uint32_t action;
};

constexpr ButtonChoice kButtonChoices[] = {
    {"system_menu", KLIB_SC_ACTION_SYSMENU}, {"window_hide", KLIB_SC_ACTION_HIDE},
    {"message_skip", KLIB_SC_ACTION_CTRLSKIP}, {"skip_to_menu", KLIB_SC_ACTION_TABSKIP},
    {"autoplay", KLIB_SC_ACTION_AUTO},       {"mute_switch", KLIB_SC_ACTION_MUTE},
};

// Adds the key of each binding under the prefix ("keyconf_" or
// "second/keyconf_"). A value that is missing or not an integer becomes 0,
// which the keyboard ignores; any other code goes to it unchanged.
void BindConfiguredKeys(IKInput& keyboard, IKCDBNode& control, const char* prefix) {
    for (const Binding& binding : kBindings) {
        const std::int32_t code = control.GetLong(std::string(prefix) + binding.name);
        keyboard.AddActionKey(binding.action, static_cast<std::uint32_t>(code));
    }
}

// Adds the button's key to the action its text names, if any.
void BindButton(IKInput& keyboard, IKCDBNode& config, const char* path, std::uint32_t buttonKey) {
    IKCDBDataString* choice = config.GetOrCreateString(path);
    if (!choice) return;
    const char* text = choice->Get();
    for (const ButtonChoice& button : kButtonChoices) {
        if (std::strcmp(text, button.text) == 0) {
            keyboard.AddActionKey(button.action, buttonKey);
            return;
        }
    }
}

}  // namespace

HRESULT KLibScenario::KeyConfig() {
    IKInput* keyboard = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    if (!keyboard) return S_OK;

    for (std::uint32_t action : kAllActions) keyboard->RemoveAction(action);
    for (const RepeatFlag& repeat : kRepeatFlags) keyboard->SetActionFlag(repeat.action, repeat.flag);
    for (const FixedKey& fixed : kFixedKeys) keyboard->AddActionKey(fixed.action, fixed.key);

    // Before the global data exists there is nothing configured to bind.
    IKCDBNode* config = GetConfigNode();
    if (!config) return S_OK;
    if (IKCDBNode* control = config->GetOrCreateNode("control")) {
        BindConfiguredKeys(*keyboard, *control, "keyconf_");
        BindConfiguredKeys(*keyboard, *control, "second/keyconf_");
    }
    BindButton(*keyboard, *config, "control/right_button", kCodeRightButton);
    BindButton(*keyboard, *config, "control/middle_button", kCodeMiddleButton);
    return S_OK;
}
