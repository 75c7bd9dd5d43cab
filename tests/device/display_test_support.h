// The display's test bench: a real KLibWindow on SDL's dummy driver, the
// display made on it with the presentation kind a test chooses (the renderer
// presenter over the recording backend, or the window surface), injected
// displays and modes, fresh log files, and the frame and message pumps.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/display/klib_display_dx9.h"
#include "device/window/main_window.h"
#include "kernel/counter.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/log_file.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "platform/present/renderer_testing.h"
#include "platform/window/display_modes.h"
#include "platform/window/full_screen.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_testing.h"
#include "sprite/sprite_box.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/fixtures/temp_home.h"

namespace display_test {

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Whether the wanted lines appear in this order (others may come between).
inline bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next]) ++next;
    return next == wanted.size();
}

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetMessageQueueForTesting();
        clock = ref_ptr<ManualClock>::New();
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        folders.SetLogFolder(home.Root());
        SetCurrentSpecialFolderSource([this] { return &folders; });
        DeviceLog().Close();
        SystemLog().Close();
        platform::SetDisplaysForTesting({{0, 0, 1920, 1200}});
        platform::SetDisplayModesForTesting({{1920, 1080, 32, 60}, {2560, 1440, 32, 60}});
    }
    void TearDown() override {
        if (display && display->GetRootJob()) display->GetRootJob()->Clear();
        boxes.clear();
        if (display) display->Shutdown();
        display.Reset();
        if (window.IsValid()) window->Destroy();
        window.Reset();
        Pump();
        DeviceLog().Close();
        SystemLog().Close();
        SetCurrentSpecialFolderSource(nullptr);
        platform::SetDisplaysForTesting({});
        platform::SetDisplayModesForTesting({});
        platform::ResetRendererForTesting();
        KLibIfSingleton<IKCounter>::Set(nullptr, IID_IKCounter);
        platform::ResetMessageQueueForTesting();
    }

    // The window (client width x height at x, y) and the display on it: a
    // 1920 x 1080 mode and frame in window mode.
    void MakeDisplay(std::int32_t kind, std::int32_t clientWidth = 1920, std::int32_t clientHeight = 1080,
                     bool fullScreen = false, std::int32_t bits = 32) {
        if (kind == kDisplayDirect3D || kind == kDisplayDirect3DKeepDesktop)
            record = platform::UseRecordingRendererForTesting();
        if (record) record->scalesOnCpu = scalesOnCpu;
        window = ref_ptr<KLibWindow>::New();
        ASSERT_EQ(window->Create("display", 0x12CB0000, 100, 50, clientWidth, clientHeight, nullptr, nullptr,
                                 nullptr, nullptr),
                  S_OK);
        Pump();
        display = ref_ptr<KLibDisplayDx9>::New();
        ASSERT_EQ(display->Init(window.Get(), 1920, 1080, bits, fullScreen, 1920, 1080, 32, clientWidth, clientHeight,
                                kind),
                  S_OK);
    }

    void Pump() {
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }

    void Frame(bool runJobs = true) {
        clock->now += 16;
        display->Frame(runJobs);
        Pump();
    }

    // A box sprite under the root job (a tree with sprites stops reporting
    // its empty target as dirty every frame), kept by the test: the tree
    // lets go of jobs only it holds.
    ref_ptr<KLibSpriteBox> AddBox(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                  std::uint32_t colour) {
        auto box = ref_ptr<KLibSpriteBox>::New();
        box->SetPositionXYZ(x, y, 0);
        box->SetSize(width, height);
        box->SetColor(colour);
        display->GetRootJob()->AddChild(box.Get(), 0);
        boxes.push_back(box);
        return box;
    }

    platform::HWND Handle() const { return static_cast<platform::HWND>(window->GetHandle()); }

    std::vector<std::string> DeviceLines() { return ReadLines(home.Root() + "/device.log"); }
    std::vector<std::string> SystemLines() { return ReadLines(home.Root() + "/system.log"); }

    TempHome home;
    KLibSpecialFolder folders;
    ref_ptr<ManualClock> clock;
    ref_ptr<KLibWindow> window;
    ref_ptr<KLibDisplayDx9> display;
    std::shared_ptr<platform::RendererRecord> record;
    // The recording renderer stands for SDL's software renderer.
    bool scalesOnCpu = false;
    std::vector<ref_ptr<KLibSpriteBox>> boxes;
};

}  // namespace display_test
