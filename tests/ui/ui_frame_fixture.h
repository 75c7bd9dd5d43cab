// Widgets under the real root job: a 640 x 480 frame with the real 2D draw
// target, a scripted mouse and keyboard, and the frame clock published as the
// engine publishes it. Each Frame sets the clock, runs the root job's frame
// and then forgets the frame's input, as the devices do at their next poll.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "kernel/counter.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/message_boxes/message_box.h"
#include "tests/fixtures/null_devices.h"

class ScriptedMouse final : public NullMouse {
public:
    std::uint32_t GetButton(std::int32_t button) override { return button == 0 ? leftBits : 0; }
    bool HasMoved() override { return moved; }

    std::uint32_t leftBits = 0;
    bool moved = false;
};

class ScriptedKeyboard final : public NullInput {
public:
    std::uint32_t GetAction(std::uint32_t action) override {
        const auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }

    std::map<std::uint32_t, std::uint32_t> actions;
};

class UiFrameFixture : public ::testing::Test {
protected:
    UiFrameFixture() {
        platform::ClearRecordedMessageBoxes();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        const KLibSize size{640, 480};
        root->SetFrameSize(&size);
        root->SetInputDevices(mouse.Get(), keyboard.Get());
        const KLibRect screen{0, 0, 640, 480};
        root->SetInputRects(&screen, &screen);
    }
    ~UiFrameFixture() override {
        root->Clear();
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    }

    // Moves the pointer there (a move the root job sees this frame).
    void MovePointer(std::int32_t x, std::int32_t y) {
        mouse->position = KLibPoint{x, y};
        mouse->moved = true;
    }

    // One frame at the clock time `ms`, with the input scripted so far.
    void Frame(std::uint32_t ms) {
        clock->SetTime(ms);
        root->RunFrame();
        mouse->leftBits = 0;
        mouse->moved = false;
        keyboard->actions.clear();
    }
    // One frame 16 ms after the last.
    void Frame() {
        Frame(m_now);
        m_now += 16;
    }

    std::size_t BoxesWith(const char* text) {
        std::size_t count = 0;
        for (const platform::MessageBoxCall& call : platform::RecordedMessageBoxes()) {
            if (call.text == text) ++count;
        }
        return count;
    }

    ref_ptr<KLibCounter> clock = ref_ptr<KLibCounter>::New();
    ref_ptr<KLibRootJob> root = ref_ptr<KLibRootJob>::New();
    ref_ptr<ScriptedMouse> mouse = ref_ptr<ScriptedMouse>::New();
    ref_ptr<ScriptedKeyboard> keyboard = ref_ptr<ScriptedKeyboard>::New();

private:
    std::uint32_t m_now = 0;
};
