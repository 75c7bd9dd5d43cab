// The history screen's per-frame controller. It owns the screen's own message
// and choice windows, its toolbar and its voice replay, keeps the index of
// the record the screen stands on (0 the newest, -1 for an empty list), reads
// the player's input every frame and pages through the records. It never
// leaves the screen itself: it queues "cancel", "hide" and ("load", index)
// for the screen (history_screen.h), which decides.
//
// Tab walks the keyboard focus along the toolbar's usable buttons, and
// Return presses the one it stands on, as a click would.
//
// Single mode shows one record at a time in the job's windows; multi mode
// shows every record in the scrolling page list (history_page_view.h), which
// the job scrolls by keys and wheel and whose events it turns into its own;
// the list is made once and faded in and out across mode switches.
//
// Children by key: voice job 0 (while it plays), message and choice windows
// 10, page list 20, toolbar 21.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "image/bg.h"
#include "kernel/job.h"
#include "kernel/ref_ptr.h"
#include "screens/history_page_view.h"
#include "screens/history_toolbar.h"
#include "screens/history_voice_job.h"
#include "sprite/sprite.h"
#include "ui/menu_window.h"
#include "ui/text_window.h"

struct IKCDBNode;
struct IKScPlayer;
class KLibScDirector;

class HistoyScreenJob : public KLibJob {
public:
    static constexpr const char* kScreenPicture = "pic/parts/history/history.png";
    static constexpr const char* kToolbarPicture = "pic/parts/history/log_win.png";
    static constexpr const char* kToolbarButtonPicture = "pic/parts/history/log_btn.png";
    static constexpr std::int32_t kPictureFlags = 5;

    struct Event {
        std::string name;
        std::int32_t number = 0;
    };

    // The player and the director are borrowed and outlive the job; the list
    // node is held.
    HistoyScreenJob(IKScPlayer* player, IKCDBNode* list, KLibScDirector* director);
    // Writes the mode back to "control/history_mode".
    ~HistoyScreenJob() override;

    // The oldest event, removed; false (arguments untouched) when none.
    bool PopEvent(std::string& name, std::int32_t& number);
    void PushEvent(const std::string& name, std::int32_t number);
    void ClearEvents();
    // The windows, the toolbar and the page list; the choice window comes
    // back only while it shows a choice record.
    void SetVisibleAll(bool visible);

    // The record "history/<index>" of the list; null when absent (also for a
    // negative index). Borrowed.
    IKCDBNode* GetRecord(std::int32_t index);
    // Shows the record in the job's message window, or a choice record in
    // its choice window; replays its voice when the configuration asks.
    void ShowPage(std::int32_t index);
    // The game can resume at the record: no gallery scene, a resume state
    // with a page, a record that is not a choice.
    bool CanLoad(std::int32_t index);

    void OnActivate() override {}
    // The frame's work: toolbar and keys, paging, events, mode.
    void Exec() override;
    // Leaving the tree cuts the voice replay off; voices sounding go on.
    void KillThread() override;
    // Out of the tree nothing updates the job any more: the voice job's
    // removal, queued as the job left, takes effect here.
    void Deactivate() override;

    std::int32_t GetIndex() const { return m_index; }
    std::int32_t GetCount() const { return m_count; }
    std::int32_t GetMode() const { return m_mode; }
    IKCDBNode* GetList() const { return m_list.Get(); }
    bool IsChoiceShown() const { return m_choiceShown; }
    AVG_TextWindow* GetTextWindow() const { return m_textWindow.Get(); }
    AVG_MenuWindow* GetMenuWindow() const { return m_menuWindow.Get(); }
    AvgHistoryToolbar* GetToolbar() const { return m_toolbar.Get(); }
    HistoryVoiceJob* GetVoiceJob() const { return m_voiceJob.Get(); }
    IKBg* GetSnapshot() const { return m_snapshot.Get(); }
    AvgHistoryPageview* GetPageList() const { return m_pageList.Get(); }

private:
    struct Command {
        std::string name;
        std::uint32_t hold = 0;
        std::int32_t step = 1;
    };

    void UpdateSingleMode(Command& command);
    void UpdateMultiMode(Command& command);
    // The first newer or older paging input of the frame in multi mode.
    bool CheckListKey(std::uint32_t action, const char* name, std::int32_t step, Command& command);
    void ShowPageList(std::int32_t fadeMs);
    // The action read as a paging key: a hold over a second steps by two, a
    // press or repeat by one (a fresh press also lights the button).
    bool CheckKey(std::uint32_t action, const char* name, Command& command);
    void QueueCommonEvents(const Command& command);
    // Tab (Shift+Tab backwards) moves the keyboard focus along the toolbar,
    // where Return presses the focused button.
    void MoveToolbarFocus();
    void SwitchMode();
    void ReplayVoice(std::int32_t index);
    void StartReplay(IKCDBNode* record);
    void ShowChoiceRecord(IKCDBNode* record);
    void ShowTextRecord(IKCDBNode* record);
    void TakeSnapshot();
    void CreateToolbar();
    IKCDBNode* GetConfig() const;
    IKCDBNode* GetStateNode() const;

    ref_ptr<IKCDBNode> m_input;
    std::int32_t m_mode = 0;
    IKScPlayer* m_player;
    // Held: a quit can leave the job to go after the player, and its
    // destructor still writes the mode.
    ref_ptr<IKCDBNode> m_config;
    ref_ptr<IKCDBNode> m_list;
    std::int32_t m_index = -1;
    std::int32_t m_count = 0;
    ref_ptr<AVG_TextWindow> m_textWindow;
    ref_ptr<AVG_MenuWindow> m_menuWindow;
    bool m_choiceShown = false;
    ref_ptr<HistoryVoiceJob> m_voiceJob;
    bool m_memoryScene = false;
    std::deque<Event> m_events;
    ref_ptr<AvgHistoryToolbar> m_toolbar;
    // The multi mode's page list, made the first time it is shown.
    ref_ptr<AvgHistoryPageview> m_pageList;
    double m_effectFactor = 1.0;
    ref_ptr<IKBg> m_snapshot;
};
