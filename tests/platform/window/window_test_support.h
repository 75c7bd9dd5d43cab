// A fixture for the platform's window tests on SDL's dummy video driver:
// windows whose procedure records every message and then does what the
// default procedure does, and a pump that takes and dispatches everything
// waiting.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/cursor.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/window_testing.h"

namespace window_test {

using namespace platform;

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::uint32_t extraInfo;  // GetMessageExtraInfo while it was handled
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageQueueForTesting();
        ResetSessionEndForTesting();
        ResetPointerForTesting();
    }
    void TearDown() override {
        for (HWND window : m_windows)
            if (IsWindow(window)) DestroyWindow(window);
        ResetMessageQueueForTesting();
        ResetPointerForTesting();
        SetKeyboardTypeForTesting(0);
        SetKeyLayoutForTesting({});
    }

    HWND MakeWindow(DWORD style = WS_VISIBLE | WS_CAPTION, std::int32_t width = 640, std::int32_t height = 480) {
        HWND window = CreateNativeWindow("test", style, 10, 20, width, height,
                                         [this](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
                                             received.push_back({w, message, wParam, lParam, GetMessageExtraInfo()});
                                             return DefWindowProc(w, message, wParam, lParam);
                                         });
        m_windows.push_back(window);
        return window;
    }

    // Takes and dispatches everything waiting.
    std::vector<Message> Pump() {
        std::vector<Message> taken;
        Message message;
        while (PeekMessage(message, nullptr, true)) {
            taken.push_back(message);
            DispatchMessage(message);
        }
        return taken;
    }

    std::vector<UINT> ReceivedMessages() const {
        std::vector<UINT> messages;
        for (const Received& r : received) messages.push_back(r.message);
        return messages;
    }

    // The received messages of one kind.
    std::vector<Received> ReceivedOf(UINT message) const {
        std::vector<Received> found;
        for (const Received& r : received)
            if (r.message == message) found.push_back(r);
        return found;
    }

    void Remember(HWND window) { m_windows.push_back(window); }

    std::vector<Received> received;

private:
    std::vector<HWND> m_windows;
};

}  // namespace window_test
