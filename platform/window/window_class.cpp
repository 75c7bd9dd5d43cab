// Window classes and window longs.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dialogs/dialog_internal.h"
#include "platform/window/native_window.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Class names compare as Windows compares them: without regard to the case
// of ASCII letters.
struct CaseInsensitiveLess {
    // The order is lexicographic over the folded bytes, so a name that is a prefix of another
    // sorts first.
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // The casts matter: tolower is undefined for negative values other than EOF, and a
            // byte above 0x7F is negative where char is signed.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

// Two names are equal when neither sorts before the other. That is also how the class map compares
// its keys, so the tooltip check in CreateWindowExA agrees with a map lookup.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

// The mutex guards both the map and lastAtom. Keys ignore case, so "Main" and "MAIN" are one
// class.
struct ClassTable {
    std::mutex mutex;
    std::map<std::string, detail::ClassRecord, CaseInsensitiveLess> classes;
    // Incremented before it is handed out: the first class gets 0xC001.
    ATOM lastAtom = 0xC000;
};

ClassTable& Classes() {
    static ClassTable table;
    return table;
}

// The extra bytes hold pointer-sized values; an offset that does not leave
// room for a whole one is no slot.
LONG_PTR* ExtraSlot(detail::WindowState& state, int offset) {
    // Negative indices must go before the cast, which would turn them into huge offsets. With
    // 8-byte values and 16 extra bytes, offset 8 is a slot (8 + 8 = 16) and offset 9 is not.
    if (offset < 0) return nullptr;
    const auto start = static_cast<std::size_t>(offset);
    if (start + sizeof(LONG_PTR) > state.extraBytes.size()) return nullptr;
    return reinterpret_cast<LONG_PTR*>(state.extraBytes.data() + start);
}

LONG_PTR ReadExtra(detail::WindowState& state, int offset) {
    LONG_PTR* slot = ExtraSlot(state, offset);
    if (!slot) return 0;
    LONG_PTR value = 0;
    // Copied as bytes because the offset need not be aligned for a LONG_PTR.
    std::memcpy(&value, slot, sizeof(value));
    return value;
}

// Returns the value it replaces. A result of 0 is ambiguous: the slot held 0, or there is no such
// slot and nothing was written.
LONG_PTR WriteExtra(detail::WindowState& state, int offset, LONG_PTR value) {
    LONG_PTR* slot = ExtraSlot(state, offset);
    if (!slot) return 0;
    LONG_PTR previous = 0;
    std::memcpy(&previous, slot, sizeof(previous));
    std::memcpy(slot, &value, sizeof(value));
    return previous;
}

LONG_PTR ProcedureValue(WNDPROC procedure) { return reinterpret_cast<LONG_PTR>(procedure); }

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    ClassTable& table = Classes();
    std::lock_guard lock(table.mutex);
    detail::ClassRecord record;
    record.name = windowClass->lpszClassName;
    record.style = windowClass->style;
    record.procedure = windowClass->lpfnWndProc;
    // A negative request becomes 0 and one above 40 becomes 40; with 8-byte values the last usable
    // offset is then 32.
    record.extraBytes = std::clamp(windowClass->cbWndExtra, 0, 40);
    // emplace leaves an existing entry alone, so a name already taken, in whatever case, fails and
    // uses up no atom.
    if (!table.classes.emplace(record.name, record).second) return 0;
    return ++table.lastAtom;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, std::int32_t x,
                     std::int32_t y, std::int32_t width, std::int32_t height, HWND parent, void*, void*, void*) {
    if (!className) return nullptr;
    // Tested before the lookup, so tooltips need no registered class.
    if (EqualsIgnoringCase(className, TOOLTIPS_CLASSA)) return detail::CreateTooltipWindow(parent);
    detail::ClassRecord record;
    {
        ClassTable& table = Classes();
        std::lock_guard lock(table.mutex);
        const auto found = table.classes.find(className);
        if (found == table.classes.end()) return nullptr;
        // Copied so that the lock ends before any message is sent: the window procedure may itself
        // register a class or create a window, and locking this non-recursive mutex again on the
        // same thread would deadlock.
        record = found->second;
    }
    HWND window = detail::CreateClassWindow(record, exStyle, title ? title : "", style, x, y, width, height);
    if (!window) return nullptr;
    // WM_CREATE is sent only if WM_NCCREATE returned nonzero. The two refuse creation differently,
    // 0 for the first and -1 for the second; either way the window already exists and has to be
    // destroyed.
    if (SendMessage(window, WM_NCCREATE, 0, 0) == 0 || SendMessage(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

void* ProgramInstance() { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x400000)); }

LONG_PTR GetWindowLongPtr(HWND window, int index) {
    // Comes before the dialog branch, so a dialog handle that IsWindow accepts gets this value
    // too.
    if (index == GWL_HINSTANCE && IsWindow(window)) return reinterpret_cast<LONG_PTR>(ProgramInstance());
    if (detail::IsDialogHandle(window)) return detail::DialogWindowLong(window, index, nullptr);
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return 0;
    switch (index) {
    case GWL_WNDPROC: return ProcedureValue(state->procedure);
    case GWL_STYLE: return static_cast<LONG_PTR>(state->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(state->exStyle);
    case GWL_USERDATA: return state->userData;
    default: return ReadExtra(*state, index);
    }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    if (detail::IsDialogHandle(window)) return detail::DialogWindowLong(window, index, &value);
    std::shared_ptr<detail::WindowState> state = detail::FindWindowState(window);
    if (!state) return 0;
    switch (index) {
    case GWL_WNDPROC: {
        const LONG_PTR previous = ProcedureValue(state->procedure);
        state->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    }
    // Only the record changes here; the SDL window follows when SetWindowPos is called with
    // SWP_FRAMECHANGED.
    case GWL_STYLE: {
        const LONG_PTR previous = static_cast<LONG_PTR>(state->style);
        // Visibility changes only by ShowWindow.
        state->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (state->style & WS_VISIBLE);
        return previous;
    }
    case GWL_EXSTYLE: {
        const LONG_PTR previous = static_cast<LONG_PTR>(state->exStyle);
        state->exStyle = static_cast<DWORD>(value);
        return previous;
    }
    case GWL_USERDATA: return std::exchange(state->userData, value);
    // Other negative indices, GWL_HINSTANCE among them, end here too: they match no slot, so
    // nothing is written and the result is 0.
    default: return WriteExtra(*state, index, value);
    }
}

}  // namespace platform
