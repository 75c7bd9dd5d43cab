// The gallery: one modal screen of eight tabs, a CG tab and a scene tab per
// character, each with its thumbnail list and completion percentage, the
// music player and the close button, placed from the layout picture
// "pic/parts/memory/memory.png". A CG opens the full-screen viewer; a seen
// scene is replayed from its label with a replay director. Escape, the right
// button or the close button leave with the music faded out.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "screens/gallery/gallery_data.h"

class AVGPtButton;
class CharaButtonSprite;
class KLibSpriteBg;
class MemThumbCgListMenu;
class MemThumbEvListMenu;
class MemThumbListMenu;
class MemoryBtnControl;
class PercSprite;

inline constexpr const char kGalleryBackgroundPicture[] = "pic/bg/b.png";
inline constexpr const char kGalleryWhitePicture[] = "pic/bg/w.png";
inline constexpr const char kGalleryCloseButtonPicture[] = "pic/parts/memory/btn_close.png";

// Transition scale of "view/screen_effect": "none" 0, "high" 0.2, anything
// else (other letter case included) 1.
double GalleryFadeScale(const char* screenEffect);

class AVGMemoryScreen : public KLibObject {
public:
    AVGMemoryScreen();
    ~AVGMemoryScreen() override;

    // Builds every part, shows the screen with its transition and starts the
    // percentages counting; `initialTab` is switched on.
    virtual void Layout(std::int32_t initialTab);
    // The modal loop; the screen is closed and released when it returns.
    virtual void Run();
    // Detaches every part and drops it.
    virtual void Release();

    void Show(bool show);
    void UpdateFadeScale();
    void WatchCG(const CgData& cg);

    std::int32_t GetCurrentTab() const { return m_currentTab; }
    double GetFadeScale() const { return m_fadeScale; }
    std::size_t GetTabCount() const { return m_characterButtons.size(); }
    CharaButtonSprite* GetTabButton(std::size_t tab) const;
    PercSprite* GetPercent(std::size_t tab) const;
    MemThumbListMenu* GetList(std::size_t tab) const;
    MemThumbCgListMenu* GetCgList(std::size_t index) const;
    MemoryBtnControl* GetMusicPlayer() const;
    AVGPtButton* GetCloseButton() const;
    KLibSpriteBg* GetWindow() const;

private:
    void BuildTabs();
    void BuildLists();
    void PlacePercentages();
    void TakeListCommand();
    void SwitchTabs();
    void ReplayScene(std::int32_t event);
    void WriteReplayNames();
    void Close();
    void Transition(std::uint32_t baseMs);
    bool CancelPressed();

    ref_ptr<KLibSpriteBg> m_background;
    ref_ptr<KLibSpriteBg> m_window;
    std::vector<ref_ptr<CharaButtonSprite>> m_characterButtons;
    ref_ptr<AVGPtButton> m_closeButton;
    std::vector<ref_ptr<MemThumbCgListMenu>> m_cgLists;
    std::vector<ref_ptr<MemThumbEvListMenu>> m_sceneLists;
    std::vector<ref_ptr<PercSprite>> m_percentSprites;
    ref_ptr<MemoryBtnControl> m_musicPlayer;
    std::int32_t m_currentTab = 0;
    double m_fadeScale = 1.0;
};

// The gallery as the game flow opens it: made, laid out at tab 0, run,
// released.
void RunGallery();
