/*
 * Builds the engine's services step by step, registers them with the interface manager and
 * unregisters them at the end of the run. SetAppInfo comes before Initialize, because the window,
 * display and mouse steps read the description and placement it stores. Later steps depend on
 * earlier ones: display, input and sound are handed the window, and the input step also needs the
 * root job that the display supplies. Terminate saves the final screen mode into the placement
 * before it shuts the display down, then unregisters the services and detaches the window hook.
 */
#include "kernel/app.h"

#include "device/display.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/sound.h"
#include "image/bg_mng.h"
#include "kernel/callback.h"
#include "kernel/counter.h"
#include "kernel/fatal_error.h"
#include "kernel/if_singleton.h"
#include "kernel/interface_mng.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"
#include "kernel/writable_folders.h"
#include "sprite/font/font.h"
#include "sprite/font/font_maker.h"

namespace {

// The smallest timer resolution tried, and the largest.
constexpr std::uint32_t kFinestPeriod = 1;
constexpr std::uint32_t kCoarsestPeriod = 9;

// The focus counter starts past the activation delay: active at once.
constexpr std::uint32_t kFocusCounterStart = 1000;

constexpr std::int32_t kLargeFontSize = 32;
constexpr std::int32_t kSmallFontSize = 20;
constexpr std::int32_t kFontScale = 4;

// Makes an object of the class into the reference; empty when the class
// cannot be made.
template <class T>
bool CreateService(const CLSID& clsid, ref_ptr<T>& service) {
    IKInterfaceMng* mng = GetInterfaceMng();
    // A success code that leaves the reference empty counts as failure too, so true means that the
    // reference can be called.
    if (!mng || FAILED(mng->CreateInstance(clsid, service.GetOutAddress())) || !service.IsValid()) {
        service.Reset();
        return false;
    }
    return true;
}

// An empty reference is passed over, so callers can publish without testing whether creation
// succeeded.
template <class T>
void Publish(const IID& iid, const ref_ptr<T>& service) {
    IKInterfaceMng* mng = GetInterfaceMng();
    if (mng && service.IsValid()) mng->RegisterInstance(iid, service.Get());
}

// Overwrites the registration with null. It needs only the id, so it can also run for a service
// that was never created.
void Withdraw(const IID& iid) {
    if (IKInterfaceMng* mng = GetInterfaceMng()) mng->RegisterInstance(iid, nullptr);
}

// Text drawn in white, with a one-pixel half-transparent black edge.
FontStyle DefaultFontStyle() {
    FontStyle style;
    style.flags = 0x3003;
    style.textColor = 0xFFFFFFFF;
    style.textColor2 = 0xFFFFFFFF;
    style.edgeSize = 1;
    style.edgeColor = 0x7F000000;
    style.edgeColor2 = 0x7F000000;
    return style;
}

// The flag picks the window size given to the display's Init: the stored placement's when true,
// the logical size when false.
struct DisplayKind {
    std::int32_t kind;
    bool windowSizeFromPlacement;
};

// Only Direct3D with the desktop resolution kept takes its window size from the placement. With a
// logical size of 1280x720 and a placement of 1920x1080, that kind asks for a 1920x1080 window and
// the other three for 1280x720.
DisplayKind ChooseDisplayKind(const AppDescription& description) {
    if (description.enable3D)
        return description.noResolutionChange ? DisplayKind{kDisplayDirect3DKeepDesktop, true}
                                              : DisplayKind{kDisplayDirect3D, false};
    return description.noResolutionChange ? DisplayKind{kDisplayGdiKeepDesktop, false}
                                          : DisplayKind{kDisplayGdi, false};
}

}  // namespace

KLibApp::KLibApp() = default;

KLibApp::~KLibApp() = default;

HRESULT KLibApp::SetAppInfo(const AppDescription* description, const WindowPlacement* placement) {
    // A null argument leaves the stored copy as it was.
    if (description) m_description = *description;
    if (placement) m_placement = *placement;
    // Made anew on every call, even with two null arguments. The names come from the stored
    // description, so the copy above has to be done first.
    m_specialFolder.Attach(new KLibSpecialFolder, true);
    m_specialFolder->SetNames(m_description.maker, m_description.product);
    return S_OK;
}

KLibSpecialFolder* KLibApp::GetSpecialFolder() const { return m_specialFolder.Get(); }

IKMusicMng* KLibApp::GetMusicMng() const { return m_musicMng.Get(); }

IKScPlayer* KLibApp::GetScenarioPlayer() { return nullptr; }

FrameTiming KLibApp::GetFrameTiming() const { return {m_activeInterval, m_inactiveInterval, m_runJobs}; }

void KLibApp::Initialize() {
    m_timerResolution = 0;
    // Keeps the first period the system accepts: if 1 and 2 are refused and 3 is accepted, the
    // resolution is 3. It stays 0 when all nine are refused.
    for (std::uint32_t period = kFinestPeriod; period <= kCoarsestPeriod; ++period) {
        if (platform::TimeBeginPeriod(period)) {
            m_timerResolution = period;
            break;
        }
    }
    // Set at first, so the first frame does not wait.
    m_frameEvent = platform::CreateEvent(true);

    // The window comes before the display, input and sound, which take its pointer, and the
    // display before the input, which hands its devices to the root job.
    CreateClock();
    CreateWindow();
    CreateImageManager();
    CreateDisplay();
    CreateInput();
    CreateSound();
    CreateFonts();

    // Made after CreateClock, since time counters read the published clock.
    m_focusCounter.Attach(new KLibTimeCounter, true);
    m_focusCounter->Reset(kFocusCounterStart);
}

void KLibApp::CreateClock() {
    if (!CreateService(CLSID_KLibCounter, m_clock)) return;
    // Zeroed before it is published, so no reader sees an earlier time.
    m_clock->SetTime(0);
    // Seats the process-wide clock singleton and publishes the clock.
    KLibIfSingleton<IKCounter>::Set(m_clock.Get(), IID_IKCounter);
}

void KLibApp::CreateWindow() {
    if (CreateService(CLSID_KLibWindow, m_window)) {
        m_window->Create(m_description.title.c_str(), kMainWindowStyle, m_placement.x, m_placement.y,
                         m_placement.width, m_placement.height, nullptr, nullptr, nullptr,
                         m_description.className.c_str());
        // Kept in a member because Terminate must pass the same hook object to RemoveHook.
        m_hook = MakeCallback(this, &KLibApp::OnWindowMessage);
        m_window->AddHook(m_hook.Get());
        Publish(IID_IKWindow, m_window);
    }
    // Emptied first, so that running this step again does not add Alt+Enter twice. The table is
    // filled even when no window could be made.
    m_accel.Destroy();
    m_accel.Add({platform::FVIRTKEY | platform::FALT, platform::VK_RETURN, kCommandToggleScreen});
}

void KLibApp::CreateImageManager() {
    if (CreateService(CLSID_KLibBgMng, m_bgMng)) Publish(IID_IKBgMng, m_bgMng);
}

void KLibApp::CreateDisplay() {
    // FatalError must not return here: everything below calls m_display without a test.
    if (!CreateService(CLSID_KLibDisplayDx9, m_display)) FatalError("必要インターフェイスの取得に失敗しました(2)");
    const std::int32_t width = m_description.logicalWidth;
    const std::int32_t height = m_description.logicalHeight;
    const std::int32_t bits = static_cast<std::int32_t>(m_placement.bitsPerPixel);
    const bool fullScreen = m_placement.fullScreen != 0;
    const DisplayKind kind = ChooseDisplayKind(m_description);
    const std::int32_t windowWidth = kind.windowSizeFromPlacement ? m_placement.width : width;
    const std::int32_t windowHeight = kind.windowSizeFromPlacement ? m_placement.height : height;
    const HRESULT result = m_display->Init(m_window.Get(), width, height, bits, fullScreen, width, height, 32,
                                           windowWidth, windowHeight, kind.kind);
    // Only the two Direct3D kinds get a second attempt, as plain GDI at the logical size; a failed
    // GDI Init is not repeated.
    if (FAILED(result) && (kind.kind == kDisplayDirect3D || kind.kind == kDisplayDirect3DKeepDesktop)) {
        // No 3-D presentation: the rest of the run sees 3-D as off.
        m_description.enable3D = 0;
        // Cleared along with enable3D, so the stored description matches the retry:
        // ChooseDisplayKind would now answer kDisplayGdi.
        m_description.noResolutionChange = 0;
        m_display->Init(m_window.Get(), width, height, bits, fullScreen, width, height, 32, width, height,
                        kDisplayGdi);
    }
    // The root job comes from the display and not from CreateService; CreateInput relies on it
    // being set here.
    m_rootJob.ResetCom(m_display->GetRootJob());
    Publish(IID_IKDisplay, m_display);
    Publish(IID_KLibRootJob, m_rootJob);
}

void KLibApp::CreateInput() {
    CreateService(CLSID_KLibInput, m_input);
    CreateService(CLSID_KLibMouse, m_mouse);
    Publish(IID_IKInput, m_input);
    Publish(IID_IKMouse, m_mouse);
    if (m_input.IsValid()) m_input->SetWindow(m_window.Get());
    if (m_mouse.IsValid()) m_mouse->SetWindow(m_window.Get());
    if (m_rootJob.IsValid()) m_rootJob->SetInputDevices(m_mouse.Get(), m_input.Get());
    if (m_mouse.IsValid()) m_mouse->SetTouchSupport(m_description.touchSupport != 0);
}

void KLibApp::CreateSound() {
    // All three are created before the device is tested, so GetMusicMng can return a manager even
    // without a sound device.
    CreateService(CLSID_KLibPcmDevice, m_pcmDevice);
    CreateService(CLSID_KLibMusicMng, m_musicMng);
    CreateService(CLSID_KLibSeMng, m_seMng);
    // Without a sound device, no sound service is bound or published.
    if (!m_pcmDevice.IsValid()) return;
    // Initialised before the two managers receive it.
    m_pcmDevice->Init(m_window.Get());
    if (m_musicMng.IsValid()) m_musicMng->SetDevice(m_pcmDevice.Get());
    if (m_seMng.IsValid()) m_seMng->SetDevice(m_pcmDevice.Get());
    Publish(IID_IKPcmDevice, m_pcmDevice);
    Publish(IID_IKMusicMng, m_musicMng);
    Publish(IID_IKSeMng, m_seMng);
}

void KLibApp::CreateFonts() {
    if (CreateService(CLSID_KLibFontMaker, m_fontMaker)) {
        // One object is registered under two ids, and WithdrawServices has to clear both.
        Publish(IID_IKFontMakerForText, m_fontMaker);
        Publish(IID_IKFontMaker, m_fontMaker);
    }
    // Both references are local and released on return; the class itself keeps none to the fonts.
    ref_ptr<IKFont> large;
    ref_ptr<IKFont> small;
    if (CreateService(CLSID_KLibFont, large)) large->Create(kLargeFontSize, kDefaultFontFace, kFontScale);
    if (CreateService(CLSID_KLibFont, small)) small->Create(kSmallFontSize, kDefaultFontFace, kFontScale);
    if (!m_fontMaker.IsValid()) return;
    const FontStyle style = DefaultFontStyle();
    if (large.IsValid()) m_fontMaker->SetFontSet(&kDefaultFontSetLarge, large.Get(), &style);
    if (small.IsValid()) m_fontMaker->SetFontSet(&kDefaultFontSetSmall, small.Get(), &style);
}

void KLibApp::Terminate() {
    if (m_display.IsValid()) {
        std::int32_t bits = 0;
        bool fullScreen = false;
        // The mode the game ended in goes to the configuration file; the
        // window's size and position are those it had as a normal window.
        m_display->GetMode(nullptr, nullptr, &bits, &fullScreen);
        m_placement.bitsPerPixel = static_cast<std::uint32_t>(bits);
        m_placement.fullScreen = fullScreen ? 1 : 0;
        m_display->Shutdown();
        if (KLibRootJob* rootJob = m_display->GetRootJob()) rootJob->Clear();
    } else if (m_rootJob.IsValid()) {
        m_rootJob->Clear();
    }
    // The services are unregistered while the window reference is still held, so the window's id
    // is cleared before that reference is dropped.
    WithdrawServices();
    // The window may outlive the application: its hook must not call into
    // a freed object.
    if (m_window.IsValid() && m_hook.IsValid()) m_window->RemoveHook(m_hook.Get());
    m_hook.Reset();
    // Dropped last, because removing the hook above still needs the window.
    m_window.Reset();
}

void KLibApp::WithdrawServices() {
    // The clock stays published: time counters made later still read it.
    for (const IID* iid : {&IID_IKDisplay, &IID_KLibRootJob, &IID_IKWindow, &IID_IKBgMng, &IID_IKMouse,
                           &IID_IKInput, &IID_IKPcmDevice, &IID_IKMusicMng, &IID_IKSeMng, &IID_IKFontMaker,
                           &IID_IKFontMakerForText, &IID_FrameClock, &IID_UnpublishedService})
        Withdraw(*iid);
}

void* KLibApp::MainWindowHandle() { return m_window.IsValid() ? m_window->GetHandle() : nullptr; }

// Virtual, so a derived application can answer differently, while MainWindowHandle keeps giving
// the handle of m_window.
void* KLibApp::GetWindowHandle() { return MainWindowHandle(); }
