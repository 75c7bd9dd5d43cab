// A scroll arrow: a picture button that reports a copy of its event record
// when a press begins and again at a fixed rate while the press is held. It
// never stays on; owners listen to the callback instead of polling it.
#pragma once

#include <cstdint>

#include "kernel/time_counter.h"
#include "ui/pt_button.h"
#include "ui/ui_callback_status.h"

class PushRepeatPtButton : public AVGPtButton {
public:
    // Milliseconds from the press to the first repeat, and between repeats.
    static constexpr std::int32_t kFirstRepeatDelay = 300;
    static constexpr std::int32_t kRepeatInterval = 75;

    // Type 0, fired on release, showing the part of the picture.
    PushRepeatPtButton(IKBg* picture, const char* partName, AvgUICallback callback,
                       const AvgUICallbackStatus& record);
    ~PushRepeatPtButton() override;

    // The base's press logic, then a repeat when the press is held long
    // enough, or switched off when no press runs.
    bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) override;
    // Sends the event and starts the wait for the first repeat.
    void OnPressStart(bool byMouse) override;
    void OnPressState(bool cancelled, bool byMouse) override;

    const AvgUICallbackStatus& GetRecord() const { return m_record; }

private:
    void Send();

    KLibTimeCounter m_repeat;
    AvgUICallback m_callback;
    AvgUICallbackStatus m_record;
};
