// The game's message window: the framed area at the bottom of the scene that
// shows a page's text revealed character by character, the speaker's name
// plate, the row of window buttons and the wait cursor. It lays itself out
// from the layers of "pic/parts/frame/textframe.png", takes its fonts from the
// font sets the game registers, turns clicks on its buttons into named
// requests to the scenario player and keeps the page's text, speaker and voice
// so that it can rebuild the page after the text settings changed.
//
// The window does not read the page's click (the director's page wait does),
// and its own "open" and "close" end at once: fading it is the director's.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/rect.h"
#include "kernel/ref_ptr.h"
#include "ui/sc_text_window.h"

class AVG_NameWindow;
class AVG_TextWindowMenuBtn;
class AvgWaitCursor;
class KLibSpriteBg;
class KLibTextSprite;
struct GUID;
struct IKCDBNode;
struct IKScDirector;

class AVG_TextWindow : public KLibScTextWindow {
public:
    static constexpr const char* kLayoutPicture = "pic/parts/frame/textframe.png";
    static constexpr const char* kFramePicture = "pic/parts/frame/textwin.png";
    static constexpr const char* kPlatePicture = "pic/parts/frame/namewin.png";
    static constexpr const char* kButtonPicture = "pic/parts/frame/frm_buttons.png";
    // The reveal timing until the director gives its own.
    static constexpr std::int32_t kInitialRevealWait = 50;
    static constexpr std::int32_t kInitialFadeMs = 250;
    // Job keys under the container sprite.
    static constexpr std::int32_t kFrameKey = 0;
    static constexpr std::int32_t kPlateKey = 2;
    static constexpr std::int32_t kTextKey = 5;
    static constexpr std::int32_t kButtonKey = 10;
    static constexpr std::int32_t kCursorKey = 100;

    // The owner is kept and never used. Needs the published picture manager
    // and the text sprites' font maker; the player (GetScenarioPlayer) may be
    // missing, its settings then read as absent.
    explicit AVG_TextWindow(IKScDirector* owner);
    ~AVG_TextWindow() override;

    void SetSpeaker(const char* shownName, const char* trueName, const char* voiceName,
                    std::int32_t voiceVolume) override;
    void SetText(const char* text) override;
    void ClearText() override;
    HRESULT SetTextSpeed(std::int32_t charWait, std::int32_t fadeMs) override;
    void ShowWaitCursor(bool show) override;
    bool IsWaitCursorShown() override { return m_cursorShown; }
    bool IsTextFitting() override;
    bool IsNameFitting() override;
    void ApplyConfig() override;

    // Shows the whole text, finishes the name plate and ends the state now.
    HRESULT FinishState(std::int32_t mode) override;
    // The state step, then the per-frame upkeep: the history screen's whole
    // texts, the frame type's pictures, the page's hide flag, the cursor's
    // place, the buttons' requests and the voice key.
    void OnState(std::uint32_t elapsedMs) override;

    // The option of "%text" entry 0 when it is a number other than 0; else
    // the character heights of the message and ruby fonts added up (a set
    // that is not registered counts 0).
    std::int32_t GetLineHeight();

    IKScDirector* GetOwner() const { return m_owner; }
    KLibSpriteBg* GetContainer();
    KLibSpriteBg* GetFrameSprite();
    KLibTextSprite* GetTextSprite();
    AVG_NameWindow* GetNamePlate();
    AvgWaitCursor* GetWaitCursor();
    // The button of that name; null for a name the window has none of.
    AVG_TextWindowMenuBtn* GetButton(const std::string& name);
    // What the last SetSpeaker and SetText gave (for the screens that read
    // the window back).
    const std::string& GetPageText() const { return m_pageText; }
    const std::string& GetShownName() const { return m_shownName; }
    const std::string& GetVoiceName() const { return m_voiceName; }
    const KLibRect& GetTextRect() const { return m_textRect; }
    const KLibRect& GetFrameRect() const { return m_frameRect; }
    const KLibRect& GetPlateRect() const { return m_plateRect; }

private:
    void ReadLayout();
    void CreateTextSprite();
    void CreateFrameSprite();
    void CreateButtons();
    void PlaceParts();

    // Message and name text in the given main and ruby sets with the current
    // line gap (pitch − "font/text/size").
    void ApplyFonts(const GUID& textSet, const GUID& nameSet, const GUID& rubySet);
    void ApplyStandardFonts();
    void ApplyNarrationFonts(std::int32_t person);
    void ApplyWindowAlpha();
    void ShowFrameAndButtons();

    // "avg/viewpoint" of the system tree, looked up (made) once; null
    // without a player.
    IKCDBNode* Viewpoint();
    std::int32_t FrameType();
    std::int32_t TextSize();
    bool IsHistoryActive();

    void ShowWholeForHistory(bool historyActive);
    bool TrackFrameType();
    void HideForPage();
    void PlaceCursor();
    void ShowFrameType(std::int32_t frameType);
    void HandleButtons(bool historyActive);
    void HandleButton(const std::string& name, bool historyActive);
    void ReadVoiceKey();

    IKScDirector* m_owner;
    ref_ptr<KLibTextSprite> m_text;
    ref_ptr<AVG_NameWindow> m_namePlate;
    ref_ptr<KLibSpriteBg> m_frame;
    std::int32_t m_lastFrameType = 0;
    ref_ptr<IKCDBNode> m_viewpoint;
    std::map<std::string, ref_ptr<AVG_TextWindowMenuBtn>> m_buttons;
    ref_ptr<AvgWaitCursor> m_cursor;
    bool m_cursorShown = false;
    ref_ptr<KLibSpriteBg> m_container;
    std::string m_appliedFont;
    std::int32_t m_appliedSizeAdjust = 0;
    std::string m_pageText;
    std::string m_trueName;
    std::string m_shownName;
    std::string m_voiceName;
    std::int32_t m_voiceVolume = 0;

    // From the layout picture: "%text", "%textwin", "%namewin" entry 0 (empty
    // when missing), the pitch option of "%text" and each button's place.
    KLibRect m_textRect;
    KLibRect m_frameRect;
    KLibRect m_plateRect;
    std::int32_t m_pitchOption = 0;
    std::map<std::string, KLibRect> m_buttonRects;
};
