/*
 * Translates SDL scancodes to Windows virtual-key numbers and back, and answers which keyboard
 * type and function-key count apply. A forward lookup tries the letters, then the keypad, then the
 * OEM keys, and last a table built at compile time; the reverse lookups have no table of their own
 * but scan the scancodes through the forward one, so the two directions agree. What a key types
 * comes from SDL or from a replacement function in the mutex-guarded settings. Type and layout are
 * looked up again at each use, so a change shows at the next call.
 */
#include "platform/window/virtual_keys.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/window/sdl_setup.h"

namespace platform {
namespace {

constexpr int kJapaneseKeyboard = 7;
constexpr int kStandardKeyboard = 4;
constexpr int kFunctionKeys = 12;

struct KeyRow {
    SDL_Scancode scancode;
    std::uint8_t virtualKey;
};

// Keys that are the same on every keyboard type. Modifiers are taken side by
// side (left and right Shift, Ctrl, Alt); their messages carry the generic
// key. The letters' own positions come last: the layout may move them.
constexpr KeyRow kFixedKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_PAGEUP, 0x21}, {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24}, {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_RIGHT, 0x27}, {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_1, '1'}, {SDL_SCANCODE_2, '2'}, {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'}, {SDL_SCANCODE_5, '5'}, {SDL_SCANCODE_6, '6'}, {SDL_SCANCODE_7, '7'},
    {SDL_SCANCODE_8, '8'}, {SDL_SCANCODE_9, '9'},
    {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RGUI, 0x5C}, {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B}, {SDL_SCANCODE_KP_COMMA, 0x6C},
    {SDL_SCANCODE_KP_MINUS, 0x6D}, {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_KP_EQUALS, 0x92},
    {SDL_SCANCODE_F1, 0x70}, {SDL_SCANCODE_F2, 0x71}, {SDL_SCANCODE_F3, 0x72}, {SDL_SCANCODE_F4, 0x73},
    {SDL_SCANCODE_F5, 0x74}, {SDL_SCANCODE_F6, 0x75}, {SDL_SCANCODE_F7, 0x76}, {SDL_SCANCODE_F8, 0x77},
    {SDL_SCANCODE_F9, 0x78}, {SDL_SCANCODE_F10, 0x79}, {SDL_SCANCODE_F11, 0x7A}, {SDL_SCANCODE_F12, 0x7B},
    {SDL_SCANCODE_F13, 0x7C}, {SDL_SCANCODE_F14, 0x7D}, {SDL_SCANCODE_F15, 0x7E}, {SDL_SCANCODE_F16, 0x7F},
    {SDL_SCANCODE_F17, 0x80}, {SDL_SCANCODE_F18, 0x81}, {SDL_SCANCODE_F19, 0x82}, {SDL_SCANCODE_F20, 0x83},
    {SDL_SCANCODE_F21, 0x84}, {SDL_SCANCODE_F22, 0x85}, {SDL_SCANCODE_F23, 0x86}, {SDL_SCANCODE_F24, 0x87},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3}, {SDL_SCANCODE_LALT, 0xA4}, {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_COMMA, 0xBC}, {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2}, {SDL_SCANCODE_INTERNATIONAL1, 0xE2}, {SDL_SCANCODE_INTERNATIONAL3, 0xDC},
};

// The OEM keys by their position (SDL names the US positions); 0 where the
// type has no key code there (the Japanese 半角/全角 key).
struct OemRow {
    SDL_Scancode scancode;
    std::uint8_t standard;  // type 4
    std::uint8_t japanese;  // type 7
};

// One virtual key can sit at different positions in the two columns: 0xDE is the apostrophe
// position on type 4 but the equals position on type 7.
constexpr OemRow kOemKeys[] = {
    {SDL_SCANCODE_MINUS, 0xBD, 0xBD},        {SDL_SCANCODE_EQUALS, 0xBB, 0xDE},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0xC0},  {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0xDD},    {SDL_SCANCODE_NONUSHASH, 0xDC, 0xDD},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBB},    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0xBA},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x00},
};

// The keypad's digits and "." with Num Lock on and off.
struct KeypadRow {
    SDL_Scancode scancode;
    std::uint8_t numLockOn;
    std::uint8_t numLockOff;
};

// The Num Lock off values repeat those of the navigation keys: KP_7 gives 0x67 with Num Lock on
// and 0x24, the same as Home, with it off.
constexpr KeypadRow kKeypadKeys[] = {
    {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23}, {SDL_SCANCODE_KP_2, 0x62, 0x28},
    {SDL_SCANCODE_KP_3, 0x63, 0x22}, {SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDL_SCANCODE_KP_5, 0x65, 0x0C},
    {SDL_SCANCODE_KP_6, 0x66, 0x27}, {SDL_SCANCODE_KP_7, 0x67, 0x24}, {SDL_SCANCODE_KP_8, 0x68, 0x26},
    {SDL_SCANCODE_KP_9, 0x69, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E},
};

using Table = std::array<std::uint8_t, SDL_NUM_SCANCODES>;

constexpr Table BuildFixedTable() {
    Table table{};
    // Scancodes without a row keep the 0 of the value-initialised array, which callers read as "no
    // key". If a scancode were listed twice, the later row would win.
    for (const KeyRow& row : kFixedKeys) table[row.scancode] = row.virtualKey;
    return table;
}

constexpr Table kFixed = BuildFixedTable();

// Values set by the tests, shared by all callers and read or written only under the mutex. A
// forcedType of 0 means not forced; forcedFunctionKeys needs -1 for that, because 0 is a count
// that can be reported. An empty layout means SDL's own.
struct Settings {
    std::mutex mutex;
    int forcedType = 0;
    int forcedFunctionKeys = -1;
    std::function<int(int)> layout;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

int SdlLayout(int scancode) {
    // The first call may start SDL, and the thread that does so becomes the SDL thread. SDL can
    // also come up with events but no video; the layout is then taken as unknown, so letters go by
    // position and the detected type is 4.
    if (!StartSdl() || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    return static_cast<int>(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)));
}

// What the key types in the current layout; 0 when unknown.
int TypedBy(int scancode) {
    std::function<int(int)> layout;
    {
        Settings& settings = TheSettings();
        std::lock_guard lock(settings.mutex);
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // layout function that came back into this code would otherwise deadlock.
        layout = settings.layout;
    }
    return layout ? layout(scancode) : SdlLayout(scancode);
}

int ConfiguredType() {
    const char* value = std::getenv("ENGINE_KEYBOARD_TYPE");
    if (!value) return 0;
    const int type = std::atoi(value);
    // Text that is no number reads as 0 and so counts as not configured, like a number outside 1
    // to 7.
    return type >= 1 && type <= 7 ? type : 0;
}

// ENGINE_FUNCTION_KEYS: the function-key count to report (0 to 24); -1 when
// unset or out of range.
int ConfiguredFunctionKeys() {
    const char* value = std::getenv("ENGINE_FUNCTION_KEYS");
    // An empty value has to be caught here: strtol would give 0 with the end at the terminator,
    // which would pass below as a valid count of 0.
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long count = std::strtol(value, &end, 10);
    // The whole text must be a number: "12" gives 12, while "12x" stops at the x and gives -1.
    return *end == '\0' && count >= 0 && count <= 24 ? static_cast<int>(count) : -1;
}

int DetectedType() {
    return TypedBy(SDL_SCANCODE_LEFTBRACKET) == '@' ? kJapaneseKeyboard : kStandardKeyboard;
}

// On a French layout the key at the US Q position types 'a', so it gives 'A' (0x41). A key that
// types no Latin letter, as on a Cyrillic layout, falls back to its US position, counted from
// SDL_SCANCODE_A.
std::uint8_t LetterKey(int scancode) {
    const int typed = TypedBy(scancode);
    if (typed >= 'a' && typed <= 'z') return static_cast<std::uint8_t>('A' + (typed - 'a'));
    return static_cast<std::uint8_t>('A' + (scancode - SDL_SCANCODE_A));
}

}  // namespace

// A value forced by a test wins over the environment setting, which wins over detection or the
// default. The inner scopes release the mutex before going on; DetectedType locks it again through
// TypedBy and would deadlock if it were still held.
int GetKeyboardType(int which) {
    switch (which) {
    case 0: {
        {
            Settings& settings = TheSettings();
            std::lock_guard lock(settings.mutex);
            if (settings.forcedType) return settings.forcedType;
        }
        const int configured = ConfiguredType();
        return configured ? configured : DetectedType();
    }
    case 2: {
        {
            Settings& settings = TheSettings();
            std::lock_guard lock(settings.mutex);
            if (settings.forcedFunctionKeys >= 0) return settings.forcedFunctionKeys;
        }
        const int configured = ConfiguredFunctionKeys();
        return configured >= 0 ? configured : kFunctionKeys;
    }
    default: return 0;
    }
}

std::uint8_t VirtualKeyFromScancode(int scancode, bool numLock) {
    // This range check also keeps the index into kFixed at the end within the array.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return LetterKey(scancode);
    for (const KeypadRow& row : kKeypadKeys)
        if (row.scancode == scancode) return numLock ? row.numLockOn : row.numLockOff;
    // A matching row decides even when its value is 0, without falling through to kFixed. Any type
    // other than 7 uses the standard column.
    for (const OemRow& row : kOemKeys)
        if (row.scancode == scancode) return GetKeyboardType(0) == kJapaneseKeyboard ? row.japanese : row.standard;
    return kFixed[static_cast<std::size_t>(scancode)];
}

// Where several keys share a virtual key, the lowest scancode wins: 0x0D gives Return, not the
// keypad's Enter. The answer can depend on the keyboard type: 0xDC is found at the backslash
// position on type 4, but at INTERNATIONAL3 on type 7.
int ScancodeFromVirtualKey(std::uint8_t virtualKey) {
    switch (virtualKey) {
    case 0x10: virtualKey = 0xA0; break;
    case 0x11: virtualKey = 0xA2; break;
    case 0x12: virtualKey = 0xA4; break;
    default: break;
    }
    // Without this, 0 would match the first scancode that has no virtual key.
    if (virtualKey == 0) return SDL_SCANCODE_UNKNOWN;
    for (int scancode = SDL_SCANCODE_A; scancode < SDL_NUM_SCANCODES; ++scancode)
        if (VirtualKeyFromScancode(scancode) == virtualKey) return scancode;
    return SDL_SCANCODE_UNKNOWN;
}

std::uint8_t GenericModifierKey(std::uint8_t virtualKey) {
    switch (virtualKey) {
    case 0xA0:
    case 0xA1: return 0x10;
    case 0xA2:
    case 0xA3: return 0x11;
    case 0xA4:
    case 0xA5: return 0x12;
    default: return 0;
    }
}

std::int16_t VkKeyScanA(char character) {
    // Through unsigned char, so that bytes from 0x80 up fail the range test whether or not plain
    // char is signed.
    const auto wanted = static_cast<unsigned char>(character);
    if (wanted < 0x20 || wanted >= 0x7F) return -1;
    const bool upper = wanted >= 'A' && wanted <= 'Z';
    // Layouts report letters in lower case, so a capital is searched for as its small letter and
    // the Shift flag added to the result: 'a' gives 0x41 and 'A' gives 0x141.
    const int typed = upper ? wanted - 'A' + 'a' : wanted;
    for (int scancode = SDL_SCANCODE_A; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (TypedBy(scancode) != typed) continue;
        const std::uint8_t key = VirtualKeyFromScancode(scancode);
        // A key that types the character but has no virtual key, as the grave position on type 7,
        // is passed over in favour of a later one.
        if (key == 0) continue;
        return static_cast<std::int16_t>(key | (upper ? 0x100 : 0));
    }
    return -1;
}

void SetKeyboardTypeForTesting(int type) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    settings.forcedType = type;
}

void SetFunctionKeyCountForTesting(int count) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    // Any negative count, not just -1, counts as not forced, since GetKeyboardType tests for 0 or
    // more.
    settings.forcedFunctionKeys = count;
}

void SetKeyLayoutForTesting(std::function<int(int scancode)> layout) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    // A lookup already running in TypedBy finishes with its own copy of the former layout.
    settings.layout = std::move(layout);
}

}  // namespace platform
