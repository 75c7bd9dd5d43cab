// The engine's real services in this process, headless (SDL's dummy
// drivers): a 1920 x 1080 main window on a screen large enough to hold it,
// the display presenting through the window surface, the keyboard and the
// mouse bound to the window and handed to the display's root job, the
// picture manager and the font maker, a frame clock the test moves by hand,
// and the sample's built "data.kac" mounted as the game mounts its archive
// list: the archive as "pic" and its folder "parts/" as "parts". A sample
// player initialised over that system tree stands for the game's player
// wherever the widgets ask for it.
//
// A frame is the application's frame step: the mouse and the keyboard read
// what arrived, the display runs the job tree and presents, then the
// window's messages are served (what is pumped in one frame is read by the
// next). Pointer events are injected at frame coordinates; the client shows
// the frame one to one, so the presenter's pixels are the frame's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "device/display.h"
#include "device/display/klib_display_dx9.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/window.h"
#include "image/bg.h"
#include "image/bg_mng.h"
#include "kernel/app.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "platform/fonts/font_service.h"
#include "platform/window/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/desktop/process.h"
#include "platform/window/window_testing.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"
#include "tests/engine/sample_mounts.h"
#include "tests/fixtures/manual_clock.h"
#include "tests/scenario/scenario_test_support.h"
#include "scenario/scenario_player.h"

class HeadlessUiScene : public ScenarioTest {
protected:
    static constexpr std::int32_t kFrameWidth = 1920;
    static constexpr std::int32_t kFrameHeight = 1080;
    // One frame of the game's pace.
    static constexpr std::uint32_t kFrameMs = 16;

    void SetUp() override {
        ScenarioTest::SetUp();
        // A screen that holds the whole window, so the client is the frame's size.
        platform::SetDisplaysForTesting({{0, 0, 2560, 1600}});
        platform::ResetPointerForTesting();
        platform::SetFontBackend(platform::FontBackend::System);
        KLibIfSingleton<IKCounter>::Set(clock.Get(), IID_IKCounter);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibBgMng, pictures.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKBgMng, pictures.Get());
        MakeFontMaker();
        MountSample();
        MakeWindowAndDisplay();
        if (HasFatalFailure()) return;
        MakeInput();
        player = InitializedPlayer();
        SetScenarioPlayerForTests(player.Get());
    }

    void TearDown() override {
        if (display) {
            if (KLibRootJob* root = display->GetRootJob()) root->Clear();
            display->Shutdown();
        }
        if (GetInterfaceMng()) {
            for (const IID* iid : {&IID_IKDisplay, &IID_IKInput, &IID_IKMouse, &IID_IKWindow, &IID_IKFontMaker,
                                   &IID_IKFontMakerForText, &IID_IKBgMng})
                mng->RegisterInstance(*iid, nullptr);
        }
        SetScenarioPlayerForTests(nullptr);
        player.Reset();
        input.Reset();
        mouse.Reset();
        display.Reset();
        if (window) window->Destroy();
        window.Reset();
        maker.Reset();
        pictures.Reset();
        ScenarioTest::TearDown();
        platform::SetDisplaysForTesting({});
        platform::ResetPointerForTesting();
    }

    // --- Frames and input ---

    // One frame step after the clock moved on by `ms`.
    void Frame(std::uint32_t ms = kFrameMs) {
        clock->now += ms;
        mouse->Update(true);
        input->Poll(true);
        display->Frame(true);
        platform::Message message;
        while (platform::PeekMessage(message, nullptr, true)) {
            platform::TranslateMessage(message);
            platform::DispatchMessage(message);
        }
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // The pointer moved to a frame point, a left press and a release there.
    void PointTo(std::int32_t x, std::int32_t y) {
        const KLibPoint at = ClientPoint(x, y);
        platform::PushPointerMoveForTesting(window->GetHandle(), at.x, at.y);
    }
    void PressLeft(std::int32_t x, std::int32_t y, bool down) {
        const KLibPoint at = ClientPoint(x, y);
        platform::PushButtonEventForTesting(window->GetHandle(), 0, down, at.x, at.y);
    }

    // --- What was presented ---

    // The presented colour (without byte 3) at a frame point.
    std::uint32_t Presented(std::int32_t x, std::int32_t y) {
        platform::Presenter* presenter = platform::GetPresenter(window->GetHandle());
        if (!presenter) return 0xDEADBEEFu;
        const KLibPoint at = ClientPoint(x, y);
        const std::vector<std::uint32_t>& pixels = presenter->Composed();
        const std::size_t index = static_cast<std::size_t>(at.y) * static_cast<std::size_t>(presenter->Width()) +
                                  static_cast<std::size_t>(at.x);
        return index < pixels.size() ? pixels[index] & 0x00FFFFFFu : 0xDEADBEEFu;
    }
    // The presented colours of a frame rectangle, row by row.
    std::vector<std::uint32_t> PresentedArea(const KLibRect& area) {
        std::vector<std::uint32_t> colours;
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            for (std::int32_t x = area.left; x < area.right; ++x) colours.push_back(Presented(x, y));
        return colours;
    }
    // The same area of a frame picture made by hand.
    static std::vector<std::uint32_t> AreaOf(IKBg& picture, const KLibRect& area) {
        std::vector<std::uint32_t> colours;
        for (std::int32_t y = area.top; y < area.bottom; ++y)
            for (std::int32_t x = area.left; x < area.right; ++x) colours.push_back(picture.GetLines()[y][x] & 0x00FFFFFFu);
        return colours;
    }

    // Empty when the presented area holds the colours (row by row);
    // otherwise the first point that differs and how many do.
    std::string Difference(const KLibRect& area, const std::vector<std::uint32_t>& expected) {
        const std::vector<std::uint32_t> shown = PresentedArea(area);
        if (shown.size() != expected.size()) return "sizes differ";
        const std::int32_t width = area.right - area.left;
        std::string first;
        std::size_t count = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == expected[i]) continue;
            if (count++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d: %06X instead of %06X",
                              area.left + static_cast<std::int32_t>(i) % width,
                              area.top + static_cast<std::int32_t>(i) / width, shown[i], expected[i]);
                first = text;
            }
        }
        return count ? first + " (" + std::to_string(count) + " points differ)" : std::string();
    }

    // --- Sample data ---

    // A picture of the sample by its game path, as the widgets load them.
    ref_ptr<IKBg> LoadSamplePicture(const char* name) {
        ref_ptr<IKBg> picture;
        IKBg* raw = nullptr;
        if (pictures->Load(name, &raw, 5) != S_OK || !raw) return picture;
        picture.ResetCom(raw);
        raw->Release();
        return picture;
    }
    // The bytes of a game path; empty when it does not open.
    static std::string ReadGameFile(const char* path) {
        ref_ptr<IKStream> stream = OpenStreamByPath(path);
        std::string bytes;
        if (!stream.IsValid()) return bytes;
        char buffer[4096];
        for (;;) {
            const std::uint32_t got = stream->Read(buffer, sizeof buffer);
            if (got == 0 || got > sizeof buffer) break;
            bytes.append(buffer, got);
        }
        return bytes;
    }
    // An empty, opaque black frame-sized picture to draw the expected frame into.
    static ref_ptr<IKBg> BlackFrame() {
        ref_ptr<IKBg> picture;
        GetInterfaceMng()->CreateInstance(CLSID_KLibBg, picture.GetOutAddress());
        if (picture) {
            picture->Create(kFrameWidth, kFrameHeight, false, false);
            const KLibRect all{0, 0, kFrameWidth, kFrameHeight};
            picture->ColorBlt(0x000000u, 255, &all, nullptr, 0);
        }
        return picture;
    }

    KLibRootJob* Root() { return display->GetRootJob(); }

    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(10000u);
    ref_ptr<IKBgMng> pictures;
    ref_ptr<IKFontMaker> maker;
    ref_ptr<IKWindow> window;
    ref_ptr<KLibDisplayDx9> display;
    ref_ptr<IKInput> input;
    ref_ptr<IKMouse> mouse;
    ref_ptr<TestPlayer> player;

private:
    // The client point that shows a frame point.
    KLibPoint ClientPoint(std::int32_t x, std::int32_t y) {
        const KLibRect d = display->LastDestination();
        const std::int32_t width = d.right - d.left;
        const std::int32_t height = d.bottom - d.top;
        if (width <= 0 || height <= 0) return KLibPoint{x, y};
        return KLibPoint{d.left + x * width / kFrameWidth, d.top + y * height / kFrameHeight};
    }

    // The font maker with the engine's two default sets, as the
    // application's start-up makes them (the game's descriptions add the
    // rest).
    void MakeFontMaker() {
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibFontMaker, maker.GetOutAddress()), S_OK);
        mng->RegisterInstance(IID_IKFontMakerForText, maker.Get());
        KLibIfSingleton<IKFontMaker>::Set(maker.Get(), IID_IKFontMaker);
        FontStyle style;
        style.flags = kFontText | kFontTextGradient | kFontEdge | kFontEdgeGradient;
        style.textColor = style.textColor2 = 0xFFFFFFFFu;
        style.edgeSize = 1;
        style.edgeColor = style.edgeColor2 = 0x7F000000u;
        for (const auto& [set, size] : {std::pair{&kDefaultFontSetLarge, 32}, std::pair{&kDefaultFontSetSmall, 20}}) {
            ref_ptr<IKFont> font;
            ASSERT_EQ(mng->CreateInstance(CLSID_KLibFont, font.GetOutAddress()), S_OK);
            font->Create(size, "ＭＳ Ｐゴシック", 4);
            maker->SetFontSet(set, font.Get(), &style);
        }
    }

    // The start-up's mounts of the archive list "data.kac", and the same
    // folders in the system tree the player is initialised with.
    void MountSample() {
        const std::string archive = platform::ExecutableFolder() + "/data.kac";
        const std::string parts = archive + "/parts/";
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->AddArchive("pic", archive.c_str());
        streams->AddArchive("parts", parts.c_str());
        MountSampleArchive(*systemRoot, archive);
        systemRoot->SetString("app/name", "sample");
        systemRoot->SetLong("global_savedata/init", 1);
    }

    void MakeWindowAndDisplay() {
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibWindow, window.GetOutAddress()), S_OK);
        ASSERT_EQ(window->Create("message window parts", kMainWindowStyle, 0, 0, kFrameWidth, kFrameHeight, nullptr,
                                 nullptr, nullptr, nullptr),
                  S_OK);
        mng->RegisterInstance(IID_IKWindow, window.Get());
        display = ref_ptr<KLibDisplayDx9>::New();
        ASSERT_EQ(display->Init(window.Get(), kFrameWidth, kFrameHeight, 32, false, kFrameWidth, kFrameHeight, 32,
                                kFrameWidth, kFrameHeight, kDisplayGdi),
                  S_OK);
        ASSERT_NE(display->GetRootJob(), nullptr);
        mng->RegisterInstance(IID_IKDisplay, display.Get());
        mng->RegisterInstance(IID_KLibRootJob, display->GetRootJob());
    }

    void MakeInput() {
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibInput, input.GetOutAddress()), S_OK);
        ASSERT_EQ(mng->CreateInstance(CLSID_KLibMouse, mouse.GetOutAddress()), S_OK);
        input->SetWindow(window.Get());
        mouse->SetWindow(window.Get());
        mng->RegisterInstance(IID_IKInput, input.Get());
        mng->RegisterInstance(IID_IKMouse, mouse.Get());
        Root()->SetInputDevices(mouse.Get(), input.Get());
    }
};
