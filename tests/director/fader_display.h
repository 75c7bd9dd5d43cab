// A display that has nothing but the scene fader it is given.
#pragma once

#include "device/display.h"
#include "kernel/ref_ptr.h"
#include "tests/fixtures/null_devices.h"

class FaderDisplay final : public NullDisplay {
public:
    explicit FaderDisplay(IKSceneFader* fader) { m_fader.ResetCom(fader); }
    IKSceneFader* GetSceneFader() override { return m_fader.Get(); }

private:
    ref_ptr<IKSceneFader> m_fader;
};
