// The window services' test bench: a manual frame clock seated as the
// engine seats its clock, platform input injected as SDL events and pumped
// into the window's hooks, and hooks that record or act as a test says.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "device/mouse.h"
#include "device/window.h"
#include "device/window/main_window.h"
#include "kernel/counter.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/window/cursor.h"
#include "platform/message_boxes/message_box.h"
#include "platform/window/message_queue.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_testing.h"
#include "tests/fixtures/manual_clock.h"

namespace window_services_test {

// A clock the test moves.
// A hook that runs a function; by default it marks nothing handled.
class FunctionHook final : public KLibCounted<IKWindowHook> {
public:
    using Function = std::function<std::intptr_t(UINT message, KLibWindowCallbackInfo& info)>;
    explicit FunctionHook(Function function) : m_function(std::move(function)) {}
    std::intptr_t Invoke(void*, UINT message, std::uintptr_t, std::intptr_t, KLibWindowCallbackInfo& info) override {
        return m_function(message, info);
    }

private:
    Function m_function;
};

inline ref_ptr<IKWindowHook> MakeHook(FunctionHook::Function function) {
    ref_ptr<IKWindowHook> hook;
    hook.ResetCom(new FunctionHook(std::move(function)));
    return hook;
}

class WindowServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetMessageQueueForTesting();
        platform::ResetPointerForTesting();
        platform::ClearRecordedMessageBoxes();
        clock = ref_ptr<ManualClock>::New();
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
    }
    void TearDown() override {
        if (window.IsValid()) window->Destroy();
        window.Reset();
        KLibIfSingleton<IKMouse>::Set(nullptr, IID_IKMouse);
        KLibIfSingleton<IKCounter>::Set(nullptr, IID_IKCounter);
        platform::ResetMessageQueueForTesting();
        platform::ResetPointerForTesting();
        platform::SetKeyboardTypeForTesting(0);
    }

    // A real KLibWindow of the given client size on SDL's dummy driver.
    void MakeWindow(std::int32_t width = 640, std::int32_t height = 480) {
        window = ref_ptr<KLibWindow>::New();
        ASSERT_EQ(window->Create("test", 0x12CB0000, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr), S_OK);
        Pump();
    }

    // Takes and dispatches everything waiting, as the application's pump.
    void Pump() {
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    void* Handle() const { return window.IsValid() ? window->GetHandle() : nullptr; }

    ref_ptr<ManualClock> clock;
    ref_ptr<KLibWindow> window;
};

}  // namespace window_services_test
