// The history screen's page list (its multi mode): every record of the
// history list node as a framed entry (history_page_sprite.h), stacked up
// from the bottom of the screen picture's "%pagearea" with the page now on
// screen at the bottom, scrolled by the up and down buttons, the wheel and
// keys (through its owner) and the thumb. Events of the entries and the
// scroll parts wait in the list's event queue for the owner. The list fades
// in and out as a whole; a finished fade-out takes it out of the tree.
//
// Children: the screen picture and the scroll-bar base (key 0), the entries
// and the scroll parts (as the list control adds them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/bg.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "screens/history_page_sprite.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/list_control.h"
#include "ui/scroll_pick.h"

struct IKCDBNode;
struct IKScPlayer;

// The game can resume at record i of the history list node: a record that
// is not a choice, with a resume state "save/<i>/page". The gallery's scene
// replay ("%memory%") is the caller's to check.
bool CanResumeAtHistoryRecord(IKCDBNode* list, std::int32_t index);

class AvgHistoryPageview : public AvgListControl {
public:
    static constexpr const char* kScreenPicture = "pic/parts/history/history.png";
    static constexpr const char* kScrollBasePicture = "pic/parts/history/scr_base.png";
    static constexpr const char* kUpPicture = "pic/parts/history/btn_up.png";
    static constexpr const char* kDownPicture = "pic/parts/history/btn_down.png";
    static constexpr const char* kThumbPicture = "pic/parts/history/scr_pick.png";
    static constexpr const char* kGripPicture = "pic/parts/history/scr_pick_center.png";
    static constexpr std::int32_t kFadingIn = 0;
    static constexpr std::int32_t kShown = 1;
    static constexpr std::int32_t kFadingOut = 2;

    // The player is borrowed and outlives the list; the list node is held.
    // The screen picture (may be null) is entry 0's thumbnail source; without
    // it the display's frame at half size is.
    AvgHistoryPageview(IKScPlayer* player, IKCDBNode* list, IKBg* screenPicture);
    // Empties the shared frame pictures of the page windows.
    ~AvgHistoryPageview() override;

    // Restarts the fade: in (state 0) or out (state 2) over the length.
    void StartFade(bool fadeIn, std::int32_t lengthMs);
    void Exec() override;

    AvgDefaultListItemContainer<AvgHistoryPageSprite>* GetContainer() { return m_items.get(); }
    std::int32_t GetFadeState() const { return m_fade.GetState(); }
    KLibSpriteBg* GetBackground() const { return m_background.Get(); }

private:
    AvgListItemContainer* ProvideContainer() { return m_items.get(); }
    void AddEntries(IKBg* screenPicture);
    // The entries are drawn (and hit) from the page area's top down only.
    void ClipEntriesToPageArea();
    ref_ptr<IKStream> ScreenThumbnail(IKBg* screenPicture);

    IKScPlayer* m_player;
    ref_ptr<IKCDBNode> m_list;
    ref_ptr<KLibSpriteBg> m_background;
    ref_ptr<KLibSpriteBg> m_scrollBase;
    KLibTimeCounter m_fade;
    std::int32_t m_fadeLength = 0;
    std::unique_ptr<AvgDefaultListItemContainer<AvgHistoryPageSprite>> m_items;
    // Copies of the records the list writes into (entry 0's page tree,
    // missing records), held while the entries read them.
    std::vector<ref_ptr<IKCDBNode>> m_ownRecords;
};
