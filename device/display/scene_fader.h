// The display's scene fader. It draws nothing itself: Prepare hangs a sprite
// effector at the end of the job tree with the host plug-in below, which
// freezes the screen on the picture drawn up to it; Start hands the host a
// transition plug-in, which the host then drives frame by frame with the
// elapsed time until the total has passed, when the effector leaves the tree.
#pragma once

#include <cstdint>

#include "device/display.h"
#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/effector_plugin.h"
#include "sprite/sprite_effector.h"


// The effector plug-in of the scene fader. Its step counts the drawn frames
// since the last SetTransition: the first update after it begins the
// transition, the third restarts it on the current surface, the fourth starts
// its visible time.
class EfSceneFaderPlugin final : public KLibCounted<IKEffectorPlugin> {
public:
    // Without a transition: drawn, own dirty set kept, changes below added,
    // whole target drawn in the first frame.
    static constexpr std::uint32_t kFrozenFlags = 0xE001;

    EfSceneFaderPlugin();
    ~EfSceneFaderPlugin() override;

    std::uint32_t GetFlags() override;
    // Enables the effector and makes it exclusive.
    void Begin(KLibSpriteEffector* effector) override;
    // Ends the transition, releases the effector's layer and the captured
    // picture.
    void End() override;
    bool Update(IKBg* outerSurface) override;
    // The first pre-draw captures the screen drawn so far.
    void PreDraw(IKBg* ownSurface, IKBg* outerSurface) override;
    void Draw(IKBg* layerSurface, const KLibRect* rect, IKBg* outerSurface) override;

    // Replaces the transition (null allowed) and starts over.
    void SetTransition(IKFaderPlugin* transition, std::uint32_t total);

    // The frame-sized picture kept from earlier captures for the next one
    // (handed from the plug-in of one transition to the next).
    ref_ptr<IKBg> TakeSparePicture();
    void GiveSparePicture(ref_ptr<IKBg> picture);

    // For tests.
    std::int32_t GetStep() const { return m_step; }
    IKBg* GetOldPicture() const { return m_oldPicture.Get(); }
    IKBg* GetSparePicture() const { return m_spare.Get(); }

private:
    // A picture holding a copy of the surface: the spare one when nobody
    // else holds it any more (copied over without clearing), else a new
    // one; empty when it cannot be made.
    ref_ptr<IKBg> Capture(IKBg* surface);
    // Lets go of the captured picture, keeping it as the spare.
    void DropOldPicture();

    ref_ptr<IKFaderPlugin> m_transition;
    KLibSpriteEffector* m_effector = nullptr;  // not counted
    IKBg* m_currentSurface = nullptr;          // not counted
    ref_ptr<IKBg> m_oldPicture;
    ref_ptr<IKBg> m_spare;
    KLibTimeCounter m_timer;
    std::uint32_t m_total = 0;
    std::int32_t m_step = 0;
    std::int32_t m_preDraws = 0;
};

class KLibSceneFader final : public KLibCounted<IKSceneFader> {
public:
    // The key under the root job: after every other child.
    static constexpr std::int32_t kEffectorKey = 10000;

    // The display whose root job takes the effector (not counted: the
    // display owns the fader).
    explicit KLibSceneFader(IKDisplay* display);
    ~KLibSceneFader() override;

    void Prepare() override;
    void Start(IKFaderPlugin* transition, std::uint32_t total) override;
    void Stop() override;
    bool IsPrepared() override;
    bool IsRunning() override;

    // For tests.
    KLibSpriteEffector* GetEffector() const { return m_effector.Get(); }
    EfSceneFaderPlugin* GetHostPlugin() const { return m_host.Get(); }

private:
    bool m_prepared = false;
    IKDisplay* m_display;
    ref_ptr<KLibSpriteEffector> m_effector;
    ref_ptr<EfSceneFaderPlugin> m_host;
};
