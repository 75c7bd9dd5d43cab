// The script window: a UI sprite whose animated behaviour is split into
// named states ("open", "close", "text_effect"). The owner sets a state, then
// runs frames while the window is busy; once a frame the window passes the
// state's elapsed milliseconds of the frame clock to its state step, which
// ends the state when its animation is over. The concrete windows hang their
// pictures and texts below themselves; nothing here draws.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/time_counter.h"
#include "platform/system/wintypes.h"
#include "sprite/ui_sprite.h"

class KLibScWindow : public KLibUISprite {
public:
    // The kind of every script window: an input sprite that the pointer's
    // hit ends on without taking the focus.
    static constexpr std::uint32_t kKindScriptWindow = 0x5001;

    KLibScWindow();
    ~KLibScWindow() override;

    // Makes the name the state (empty: idle) and clears the finish request.
    // A busy window first reports that the running state should have ended;
    // the new state then continues the running one's elapsed time. 0.
    virtual HRESULT SetState(const char* name);
    // The current state name; empty while idle.
    virtual const std::string& GetState();
    virtual bool IsBusy();
    // Asks the state step to show the end of its animation and end the state
    // at its next call. The mode is not read. 0.
    virtual HRESULT FinishState(std::int32_t mode);
    // The state step, called once a frame with the state's elapsed
    // milliseconds (0 and an empty name while idle). The base ends any state
    // at once.
    virtual void OnState(std::uint32_t elapsedMs);

    // Times the state, then steps it.
    void Exec() override;

    // Ends the state: idle, the finish request cleared, the timer at 0.
    void EndState();

protected:
    // FinishState was called since the state was set.
    bool IsFinishRequested() const { return m_finish; }

private:
    bool m_finish = false;
    std::string m_state;
    // Its state value is 1 once the current state's timing has begun.
    KLibTimeCounter m_timer;
};
