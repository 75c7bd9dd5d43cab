/*
 * Shows a message box through SDL, turning the requested button set into SDL button data and the
 * chosen index back into a result. Without a display, or when SDL cannot show the box, the same
 * request goes to the headless backend, so the caller gets an answer either way.
 */
#include "platform/sdl_message_box.h"

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/cp932.h"
#include "platform/headless_message_box.h"
#include "platform/sdl_setup.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

struct Button {
    MessageBoxResult result;
    const char* label;
};

// The first button is the default, as on Windows; the last one answers Escape.
std::vector<Button> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::Ok: return {{MessageBoxResult::Ok, "OK"}};
    case MessageBoxButtons::OkCancel: return {{MessageBoxResult::Ok, "OK"}, {MessageBoxResult::Cancel, "Cancel"}};
    case MessageBoxButtons::YesNo: return {{MessageBoxResult::Yes, "Yes"}, {MessageBoxResult::No, "No"}};
    }
    // Reached just for a value outside the enumerators; the list is never empty, which
    // choices.back() in Show depends on.
    return {{MessageBoxResult::Ok, "OK"}};
}

}  // namespace

MessageBoxResult SdlMessageBoxBackend::Show(void* owner, const std::string& caption, const std::string& text,
                                            MessageBoxButtons buttons, MessageBoxResult defaultButton) {
    if (!HasDisplay()) return HeadlessMessageBoxBackend().Show(owner, caption, text, buttons, defaultButton);

    const std::vector<Button> choices = ButtonsOf(buttons);
    std::vector<SDL_MessageBoxButtonData> data;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        Uint32 flags = 0;
        // A lone OK button gets both flags, so Return and Escape both answer it.
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == choices.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is its index in choices, which is how the answer is looked up afterwards.
        data.push_back({flags, static_cast<int>(i), choices[i].label});
    }
    // These strings must outlive the SDL call, since the box holds just pointers into them.
    const std::string utf8Caption = Cp932ToUtf8(caption);
    const std::string utf8Text = Cp932ToUtf8(text);
    SDL_MessageBoxData box;
    SDL_zero(box);
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = detail::SdlWindowOf(owner);
    box.title = utf8Caption.c_str();
    box.message = utf8Text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return HeadlessMessageBoxBackend().Show(owner, caption, text, buttons, defaultButton);
    // A box closed by its frame answers as Escape does.
    if (chosen < 0 || chosen >= static_cast<int>(choices.size())) return choices.back().result;
    return choices[static_cast<std::size_t>(chosen)].result;
}

void SelectMessageBoxBackend() {
    // Without a display the backend already in place is left alone.
    if (HasDisplay()) SetMessageBoxBackend(std::make_unique<SdlMessageBoxBackend>());
}

}  // namespace platform
