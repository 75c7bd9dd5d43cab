/*
 * Passes each box to one process-wide backend and returns its answer. ShowMessageBox corrects the
 * default button, copies the shared backend pointer under a mutex and calls it unlocked;
 * SetMessageBoxBackend swaps that pointer under the same mutex. A headless backend is in place
 * from first use, so no setup call is needed.
 */
#include "platform/message_box.h"

#include "platform/headless_message_box.h"

#include <mutex>

namespace platform {
namespace {

struct Backend {
    std::mutex mutex;
    std::shared_ptr<MessageBoxBackend> current = std::make_shared<HeadlessMessageBoxBackend>();
};

Backend& TheBackend() {
    static Backend backend;
    return backend;
}

bool HasButton(MessageBoxButtons buttons, MessageBoxResult button) {
    switch (buttons) {
    case MessageBoxButtons::Ok:
        return button == MessageBoxResult::Ok;
    case MessageBoxButtons::OkCancel:
        return button == MessageBoxResult::Ok || button == MessageBoxResult::Cancel;
    case MessageBoxButtons::YesNo:
        return button == MessageBoxResult::Yes || button == MessageBoxResult::No;
    }
    return false;
}

}  // namespace

MessageBoxResult FirstButton(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

MessageBoxResult ShowMessageBox(void* owner, const std::string& caption, const std::string& text,
                                MessageBoxButtons buttons, MessageBoxResult defaultButton) {
    // Cancel as the default of a YesNo box becomes Yes here.
    if (!HasButton(buttons, defaultButton)) defaultButton = FirstButton(buttons);
    // Shown outside the lock: a box waits for the player, and a backend being
    // replaced meanwhile stays alive until its box is closed.
    std::shared_ptr<MessageBoxBackend> backend;
    {
        Backend& state = TheBackend();
        std::lock_guard lock(state.mutex);
        backend = state.current;
    }
    return backend->Show(owner, caption, text, buttons, defaultButton);
}

void SetMessageBoxBackend(std::unique_ptr<MessageBoxBackend> backend) {
    std::shared_ptr<MessageBoxBackend> replacement = std::move(backend);
    // Keeps current non-null, which ShowMessageBox relies on when it calls it unchecked.
    if (!replacement) replacement = std::make_shared<HeadlessMessageBoxBackend>();
    Backend& state = TheBackend();
    std::lock_guard lock(state.mutex);
    // The old backend moves into replacement, which was declared before the lock, so a last
    // reference is dropped after the mutex is released.
    state.current.swap(replacement);
}

}  // namespace platform
