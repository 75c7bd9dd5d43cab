// The speaker's name plate of the message window: a plate picture with the
// filtered name on it, laid out from the message window's layout picture
// ("%name" and "%namewin" of "pic/parts/frame/textframe.png"). As a script
// window it fades the plate and the name in over 400 ms ("open") and out
// over 100 ms ("close").
#pragma once

#include <cstdint>

#include "image/bg.h"
#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "platform/system/wintypes.h"
#include "ui/sc_window.h"

class KLibSpriteBg;
class KLibTextSprite;

class AVG_NameWindow : public KLibScWindow {
public:
    // The layout picture the plate and the name are placed by.
    static constexpr const char* kLayoutPicture = "pic/parts/frame/textframe.png";
    static constexpr std::uint32_t kOpenMs = 400;
    static constexpr std::uint32_t kCloseMs = 100;
    // The plate's opacity until the owner gives one.
    static constexpr std::uint8_t kInitialPlateOpacity = 255;

    // Loads the layout picture and makes the plate sprite and the name text
    // (needs the font maker the text sprites use). The plate starts closed.
    AVG_NameWindow();
    ~AVG_NameWindow() override;

    // The fades; while idle and open, keeps the plate at the plate opacity.
    void OnState(std::uint32_t elapsedMs) override;
    // Shows or hides the plate sprite only.
    void SetVisible(bool visible) override;
    // The opacity the plate reaches when open; the name plate's own opacity
    // stays.
    void SetOpacity(std::uint8_t opacity) override;

    // The plate's picture and its pattern cell.
    HRESULT SetPlate(IKBg* picture, std::int32_t cell);
    // Starts the opening fade unless the plate is open already.
    void Open();
    // Starts the closing fade unless the plate is closed already.
    void Close();
    // Empties the name text and gives it its size again.
    void ClearName();
    // Adds the filtered name to the name text and places it at the right
    // edge of the name rectangle.
    void SetName(const char* name);
    // Lays the name out now; false when it runs past the name text's size.
    bool IsNameFitting();
    bool IsNameShown();

    bool IsOpen() const { return m_open; }
    std::uint8_t GetPlateOpacity() const { return m_plateOpacity; }
    KLibSpriteBg* GetPlateSprite() { return m_plate.Get(); }
    KLibTextSprite* GetNameText() { return m_nameText.Get(); }
    const KLibRect& GetNameRect() const { return m_nameRect; }
    const KLibRect& GetPlateRect() const { return m_plateRect; }

private:
    void ReadLayout();
    void CreateNameText();
    void UpdatePlateClip();
    void PlaceName();
    void StepOpen(std::uint32_t elapsedMs);
    void StepClose(std::uint32_t elapsedMs);
    // Plate and name at the opacities the fade gives at the fraction.
    void ShowAt(float fraction, bool opening);

    bool m_open = false;
    ref_ptr<KLibSpriteBg> m_plate;
    ref_ptr<KLibTextSprite> m_nameText;
    KLibRect m_nameRect;
    KLibRect m_plateRect;
    std::uint8_t m_plateOpacity = kInitialPlateOpacity;
    // The name text has the name rectangle's full width; without it the text
    // sprite would grow with the name.
    bool m_fixedWidth = true;
    std::int32_t m_nameWidth = 0;
};
