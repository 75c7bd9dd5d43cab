// The animated sprites of the title menu. Every animation keeps its phase in
// the state of a stopwatch (0 idle, 1 running, 2 finished; the marker's fade
// also -1), and a delay is a stopwatch started at minus the delay, so that
// the animation begins when its time reaches 0.
//
// TitleParts shows one picture and animates it on its timer; TitleMoveObject
// eases offset, scale and opacity from start to end values (the title's
// background); TitleButtonManager owns the menu buttons, makes them appear
// one after another, gives the first enabled one the focus once they all
// have (so Return alone starts the game) and moves a focus marker to the
// focused button;
// AvgTitleButton is a menu button with its own appear animation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite.h"
#include "ui/pt_button.h"

class KLibBgInfo;

// The ease-out over the duration: 1 - (1 - u / D)^2 with u the time clamped
// to 0 ... D; 1 for a duration of 0 or less.
float TitleEaseOut(std::int32_t time, std::int32_t duration);

class TitleParts : public KLibSprite {
public:
    // With a picture, a picture sprite showing it hangs below (key 0).
    explicit TitleParts(IKBg* picture = nullptr);
    ~TitleParts() override;

    void Exec() override;

    // Runs the animation for the duration after the delay.
    virtual void Start(std::int32_t durationMs, std::int32_t delayMs);
    // The base position: the left and top of the picture's layer rectangle;
    // unchanged when the picture does not describe that layer.
    virtual void SetBaseFromLayer(IKBg* picture, const char* layer, std::int32_t index);
    virtual void SetBasePosition(std::int32_t x, std::int32_t y);
    virtual void BeginFrame();
    virtual void ApplyFrame();
    virtual void OnIdle() {}
    virtual void OnRunning() {}
    virtual void OnFinished() {}

    std::int32_t GetPhase() const { return m_timer.GetState(); }
    KLibSpriteBg* GetPicture() const { return m_picture.Get(); }

protected:
    bool m_visible = false;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    std::uint8_t m_opacity = 255;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    ref_ptr<KLibSpriteBg> m_picture;
    std::int32_t m_baseX = 0;
    std::int32_t m_baseY = 0;
    KLibTimeCounter m_timer;
    std::int32_t m_duration = 0;
    std::int32_t m_time = 0;   // latched at the start of the frame
    std::int32_t m_state = 0;  // latched at the start of the frame
};

class TitleMoveObject : public TitleParts {
public:
    explicit TitleMoveObject(IKBg* picture);

    void SetOffset(std::int32_t x, std::int32_t y);
    void SetScales(float start, float end);
    void SetOpacities(std::uint8_t start, std::uint8_t end);

    void OnRunning() override;
    void OnFinished() override;

private:
    std::int32_t m_offsetX = 0;
    std::int32_t m_offsetY = 0;
    float m_startScale = 1.0f;
    float m_endScale = 1.0f;
    std::uint8_t m_startOpacity = 0;
    std::uint8_t m_endOpacity = 255;
};

class AvgTitleButton : public AVGPtButton {
public:
    // The button's picture is loaded by name; a picture that does not load
    // leaves a button without a face, which takes no click.
    AvgTitleButton(const char* pictureName, const std::string& name);
    ~AvgTitleButton() override;

    void Exec() override;

    const std::string& GetName() const { return m_name; }
    KLibTimeCounter& AppearTimer() { return m_appear; }

private:
    std::string m_name;
    KLibTimeCounter m_appear;
};

class TitleButtonManager : public TitleParts {
public:
    // The marker that follows the focused button: it slides to a new target
    // and fades in and out instead of switching at once.
    class FocusSprite : public KLibSpriteBg {
    public:
        FocusSprite();
        ~FocusSprite() override;
        void Exec() override;
        // Starts the fade in (true) or out (false); the visibility follows.
        void SetVisible(bool visible) override;
        void SetPosition(const KLibVector3& position) override;
        // Starts the slide there; the first placement jumps.
        void SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z) override;

    private:
        KLibTimeCounter m_moveTimer;
        KLibVector3 m_moveStart{};
        KLibVector3 m_moveTarget{};
        KLibTimeCounter m_fadeTimer;
    };

    TitleButtonManager(const char* pictureName, const std::vector<std::string>& names);
    ~TitleButtonManager() override;

    void Exec() override;

    // Places button i at the left and top of layer "%" + name i, and takes
    // the marker's positions from the entries of "%focus".
    void Layout(KLibBgInfo* layout, const std::vector<std::string>& names);
    void SetButtonEnable(const std::string& name, bool enable);
    // Left and Up reach the nearest enabled button before, Right and Down
    // the nearest after; none at the ends.
    void LinkButtons();
    // The name of the first button that is on; empty when none.
    std::string GetPressedButton() const;
    void SuspendButtons(bool suspend);
    void SetButtonsOn(bool on);

    const std::vector<ref_ptr<AvgTitleButton>>& GetButtons() const { return m_buttons; }
    FocusSprite* GetFocusSprite() const { return m_focus.Get(); }
    std::int32_t GetFocusedIndex() const { return m_focused; }
    std::size_t GetFocusPositionCount() const { return m_focusPositions.size(); }

private:
    // Once every button has appeared, the first enabled one takes the
    // keyboard focus, unless something holds it already.
    void GiveFirstFocus();
    void TrackFocus();

    std::vector<ref_ptr<AvgTitleButton>> m_buttons;
    ref_ptr<FocusSprite> m_focus;
    std::int32_t m_focused = -1;
    bool m_firstFocusGiven = false;
    std::vector<KLibVector3> m_focusPositions;
};
