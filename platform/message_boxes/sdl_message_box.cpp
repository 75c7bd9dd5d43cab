/*
 * Answers a message box request by trying one way of showing it after another: drawn in its owner,
 * drawn in a window of its own, SDL's simple box, or the headless default. Show only fills in an
 * icon and forwards to ShowRequest, which makes that choice. ShowSdlBox turns the CP932 request
 * into the UTF-8 structures SDL wants and maps the pressed button's index back to a result.
 */
#include "platform/message_boxes/sdl_message_box.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/message_boxes/headless_message_box.h"
#include "platform/message_boxes/modal_box.h"
#include "platform/window/sdl_setup.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// The buttons' labels (CP932, as the drawn box's, without mnemonics).
const char* Label(MessageBoxResult button) {
    switch (button) {
    case MessageBoxResult::Ok: return "OK";
    case MessageBoxResult::Cancel: return "キャンセル";
    case MessageBoxResult::Yes: return "はい";
    case MessageBoxResult::No: return "いいえ";
    }
    return "OK";
}

// None has no case of its own, so a box asked for through Show appears as information here.
Uint32 SdlBoxFlags(MessageBoxIcon icon) {
    switch (icon) {
    case MessageBoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

// Escape answers Cancel where the box has it, OK in an OK-only box.
bool AnswersEscape(MessageBoxButtons buttons, MessageBoxResult button) {
    return button == MessageBoxResult::Cancel || buttons == MessageBoxButtons::Ok;
}

MessageBoxResult ShowSdlBox(void* owner, const MessageBoxRequest& request) {
    const std::vector<MessageBoxResult> choices = ButtonsOf(request.buttons);
    std::vector<SDL_MessageBoxButtonData> data;
    std::vector<std::string> labels;
    // The labels are all converted before a pointer to one is taken: a growing vector moves its
    // strings, which would leave earlier c_str pointers dangling.
    for (MessageBoxResult choice : choices) labels.push_back(Cp932ToUtf8(Label(choice)));
    for (std::size_t i = 0; i < choices.size(); ++i) {
        Uint32 flags = 0;
        if (choices[i] == request.defaultButton) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (AnswersEscape(request.buttons, choices[i])) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is the index into choices. With the choices Yes and No, pressing No
        // reports 1, and choices[1] is No again.
        data.push_back({flags, static_cast<int>(i), labels[i].c_str()});
    }
    // Named locals, because the SDL structure only points at the text and must find it alive
    // during the call.
    const std::string utf8Caption = Cp932ToUtf8(request.caption);
    const std::string utf8Text = Cp932ToUtf8(request.text);
    SDL_MessageBoxData box;
    // Fields not set below stay zero; a null colour scheme makes SDL use its default colours.
    SDL_zero(box);
    box.flags = SdlBoxFlags(request.icon);
    box.window = detail::SdlWindowOf(owner);
    box.title = utf8Caption.c_str();
    box.message = utf8Text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return HeadlessMessageBoxBackend().ShowRequest(owner, request);
    // A box closed by its frame answers as Escape would, else the default.
    if (chosen < 0 || chosen >= static_cast<int>(choices.size())) {
        // In a box with only Yes and No neither button answers Escape, so the loop finds nothing
        // and the default button is returned.
        for (MessageBoxResult choice : choices)
            if (AnswersEscape(request.buttons, choice)) return choice;
        return request.defaultButton;
    }
    return choices[static_cast<std::size_t>(chosen)];
}

}  // namespace

MessageBoxResult WindowMessageBoxBackend::Show(void* owner, const std::string& caption, const std::string& text,
                                               MessageBoxButtons buttons, MessageBoxResult defaultButton) {
    return ShowRequest(owner, {caption, text, buttons, MessageBoxIcon::None, defaultButton});
}

MessageBoxResult WindowMessageBoxBackend::ShowRequest(void* owner, const MessageBoxRequest& request) {
    if (CanDrawMessageBox(owner, m_drawWithoutScreen)) return RunModalMessageBox(owner, request);
    // A box without a window to be drawn in is drawn in one of its own: SDL's
    // box needs a helper program on some desktops and is then never seen.
    if (!owner || !IsWindow(owner))
        if (const std::optional<MessageBoxResult> answer = RunMessageBoxInOwnWindow(request, m_drawWithoutScreen))
            return *answer;
    // Reached with an existing owner that cannot be drawn in, or after a window of its own could
    // not be made.
    if (!HasDisplay()) return HeadlessMessageBoxBackend().ShowRequest(owner, request);
    return ShowSdlBox(owner, request);
}

void SelectMessageBoxBackend() {
    if (HasDisplay()) SetMessageBoxBackend(std::make_unique<WindowMessageBoxBackend>());
}

}  // namespace platform
