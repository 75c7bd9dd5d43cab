// An application fixture for running a display: the timer fires at once and
// the machine has one 1920 × 1200 screen that offers 1920 × 1080 at 32 bits.
#pragma once

#include "platform/window/display_modes.h"
#include "platform/window/window_testing.h"
#include "tests/kernel/app_test_support.h"

namespace app_test {

class DisplayAppFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        world.timerMode = World::TimerMode::Immediate;
        platform::SetDisplaysForTesting({{0, 0, 1920, 1200}});
        platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}});
    }
    void TearDown() override {
        AppFixture::TearDown();
        platform::SetDisplaysForTesting({});
        platform::SetDisplayModesForTesting({});
    }
};

}  // namespace app_test
