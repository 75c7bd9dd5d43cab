// A gallery tab button: the picture button of one character's part of
// "btn_memories.png" with the character's overlay (its "%parts" entry of
// "btn_memories2.png") under the button's look. The overlay pulses while the
// tab is on and fades out within 80 ms when it is switched off; a complete
// character's button shows the "full" pictures.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "ui/pt_button.h"

class KLibSpriteBg;

inline constexpr const char kGalleryTabPicture[] = "pic/parts/memory/btn_memories.png";
inline constexpr const char kGalleryTabOverlayPicture[] = "pic/parts/memory/btn_memories2.png";
inline constexpr const char kGalleryTabFullPicture[] = "pic/parts/memory/btn_memories_full.png";
inline constexpr const char kGalleryTabFullOverlayPicture[] = "pic/parts/memory/btn_memories_full2.png";

class CharaButtonSprite : public AVGPtButton {
public:
    CharaButtonSprite(const char* name, std::int32_t type, bool fireOnRelease);
    ~CharaButtonSprite() override;

    void Exec() override;
    void UpdateStateImage() override;
    // The "full" button picture and overlay.
    void SetComplete();

    const std::string& GetName() const { return m_name; }
    KLibSpriteBg* GetOverlay() const { return m_overlay2.Get(); }
    // Whether the overlay hangs on the button.
    bool HasOverlay() const;
    std::int32_t GetPulseState() const { return m_pulseTimer.GetState(); }

private:
    void SetUpOverlay();

    std::string m_name;
    ref_ptr<KLibSpriteBg> m_overlay2;
    KLibTimeCounter m_pulseTimer;
};
