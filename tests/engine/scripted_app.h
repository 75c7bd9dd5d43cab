// An application whose main function is the test's own, with the main
// window's handle at hand for injecting events.
#pragma once

#include <functional>

#include "kernel/app.h"
#include "kernel/app_description.h"
#include "kernel/ref_ptr.h"

class ScriptedApp final : public KLibApp {
public:
    void Main() override {
        if (main) main(*this);
    }
    void* Window() { return MainWindowHandle(); }
    std::function<void(ScriptedApp&)> main;
};

// A scripted application with its title and window class, composing a
// 640 x 480 frame in a window of that size at the screen's corner.
inline ref_ptr<ScriptedApp> NewScriptedApp(const char* title, const char* className) {
    AppDescription description;
    description.title = title;
    description.className = className;
    description.logicalWidth = 640;
    description.logicalHeight = 480;
    WindowPlacement placement;
    placement.width = 640;
    placement.height = 480;
    ref_ptr<ScriptedApp> app = ref_ptr<ScriptedApp>::New();
    app->SetAppInfo(&description, &placement);
    return app;
}
