// Fakes for the director's request handlers and its system-command job: a
// keyboard whose actions the test scripts frame by frame, and a window whose
// menu bar records each refresh.
#pragma once

#include <cstdint>
#include <map>

#include "device/input.h"
#include "device/menubar.h"
#include "tests/fixtures/null_devices.h"

// Each action's state bits this frame; IsAnyPressed when some action went
// down this frame.
class ScriptedActions final : public NullInput {
public:
    std::uint32_t GetAction(std::uint32_t action) override {
        const auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }
    bool IsAnyPressed() override {
        for (const auto& [action, bits] : actions)
            if (bits & kActionPressed) return true;
        return false;
    }
    // Down this frame (and held).
    void Press(std::uint32_t action) { actions[action] = kActionPressed | kActionHeld | kActionTriggered; }
    void Hold(std::uint32_t action) { actions[action] = kActionHeld; }

    std::map<std::uint32_t, std::uint32_t> actions;
};

class RecordingMenubar final : public KLibMenubar {
public:
    void Update() override { ++updates; }
    void Attach(IKWindow*) override {}
    bool Show(bool, void*) override { return false; }

    int updates = 0;
};

// A window with the menu bar the test sets (none by default).
class MenubarWindow final : public NullWindow {
public:
    KLibMenubar* GetMenubar() override { return menubar; }

    KLibMenubar* menubar = nullptr;
};
