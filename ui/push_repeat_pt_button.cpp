/*
 * Sends the record through the callback when a press starts, then again from OnInput for as long
 * as the pressed flag stays set. The press handlers and OnInput share one time counter, which sets
 * the pace.
 */
#include "ui/push_repeat_pt_button.h"

#include <utility>

PushRepeatPtButton::PushRepeatPtButton(IKBg* picture, const char* partName, AvgUICallback callback,
                                       const AvgUICallbackStatus& record)
    : AVGPtButton(picture, partName, kTypeLatch, true), m_callback(std::move(callback)), m_record(record) {
    m_repeat.Reset(0);
}

PushRepeatPtButton::~PushRepeatPtButton() = default;

bool PushRepeatPtButton::OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) {
    const bool result = AVGPtButton::OnInput(flags, mouse, keyboard);
    if ((StateFlags() & kStatePressed) == 0) {
        SetOn(false);
        return result;
    }
    // The signed cast keeps the preset start of 75 - 300 = -225 below the interval; compared
    // unsigned, it would fire at once. The first repeat thus needs more than 300 ms.
    if (static_cast<std::int32_t>(m_repeat.GetTime()) > kRepeatInterval) {
        m_repeat.Reset(0);
        Send();
    }
    return result;
}

void PushRepeatPtButton::OnPressStart(bool /*byMouse*/) {
    // The counter starts below zero so that the first repeat needs the
    // longer delay and the following ones the interval.
    m_repeat.Reset(static_cast<std::uint32_t>(kRepeatInterval - kFirstRepeatDelay));
    Send();
}

void PushRepeatPtButton::OnPressState(bool /*cancelled*/, bool /*byMouse*/) { m_repeat.Reset(0); }

void PushRepeatPtButton::Send() {
    if (!m_callback) return;
    const AvgUICallbackStatus copy = m_record;
    m_callback(copy);
}
