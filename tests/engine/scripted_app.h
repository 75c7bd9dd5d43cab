// An application whose main function is the test's own, with the main
// window's handle at hand for injecting events.
#pragma once

#include <functional>

#include "kernel/app.h"

class ScriptedApp final : public KLibApp {
public:
    void Main() override {
        if (main) main(*this);
    }
    void* Window() { return MainWindowHandle(); }
    std::function<void(ScriptedApp&)> main;
};
