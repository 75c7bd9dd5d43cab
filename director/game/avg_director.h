// The game's director: the engine director with what belongs to this game.
// It hangs the message window (hidden, under the scene sprite with key 100)
// and the choice window, registers the game's font sets, adds the fifteen
// game requests after the engine's eight, runs the game's own sequence
// commands ("$name_entry", "$set_title", ...), the protagonist-name entry, the
// chapter title, the information written into saves, the in-game system menu
// and the replay of one voice.
//
// The screens and dialogs behind the requests belong to the subsystems above
// this one; the director reaches them through the interfaces of
// director/game/avg_game_services.h and gives the least answers while they are
// not published.
#pragma once

#include <string>

#include "director/engine/sc_director.h"
#include "kernel/job.h"
#include "kernel/ref_ptr.h"

class AVG_TextWindow;
class AVG_MenuWindow;

class AvgDirector : public KLibScDirector {
public:
    // The flag is kept; nothing reads it.
    explicit AvgDirector(bool flag = false);
    ~AvgDirector() override;

    HRESULT Attach(IKScPlayer* player) override;
    // Also withdraws the game requests, whose handlers point at this
    // director, before the engine's detachment.
    HRESULT Detach() override;
    // E_FAIL without a player, and nothing is written.
    HRESULT FillSaveInfo(IKCDBNode* info) override;
    HRESULT SetChapter(const char* chapter) override;
    KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode* command, bool query) override;
    // The published extra screens' history screen; nothing without them.
    HRESULT ShowHistory(IKCDBNode* request, std::int32_t reserved) override;
    HRESULT RefreshPageFlags() override;
    HRESULT ApplyConfigGroup(const std::string& group) override;
    HRESULT SetupFonts() override;
    HRESULT CreatePlanes() override;
    HRESULT RemovePlanes() override;

    // "system": the in-game system menu, at the pointer for "free", else in
    // the corner. 1.
    virtual KLIB_SC_SEQ_RESULT OnSystem(const char* name, const char* param, IKScPlayer* player);
    // "repvoc" with "file:speaker:volume": every voice stopped, then the file
    // played for the speaker at that volume. Anything else plays nothing. 1.
    virtual KLIB_SC_SEQ_RESULT OnReplayVoice(const char* name, const char* param, IKScPlayer* player);

    // The protagonist-name dialog and what its answer switches. True.
    bool EnterProtagonistName();
    // Both history limits from "control/history_num"; the history emptied.
    bool ClearHistory();
    bool SetChapterTitle(const char* title);
    // "%addin_exist%" (defined when missing) to whether the system tree has
    // "additional/" + name.
    bool CheckAddin(const char* name);

    // Operations the game does not call yet.
    std::int32_t SetViewpoint(bool frameType, std::int32_t person);
    void SuspendAutoplay();
    void ResumeAutoplay();

    // The director's own references, kept until it is destroyed.
    AVG_TextWindow* GetGameTextWindow() const;
    AVG_MenuWindow* GetGameMenuWindow() const;
    bool GetConstructorFlag() const { return m_flag; }

private:
    void RegisterGameRequests();
    // The message window re-reads the configuration.
    void ApplyTextWindowConfig();

    ref_ptr<AVG_TextWindow> m_textWindow;
    ref_ptr<AVG_MenuWindow> m_menuWindow;
    bool m_autoplaySuspended = false;
    bool m_reserved = false;
    bool m_flag = false;
    // The history screen's job while the screen runs.
    ref_ptr<KLibJob> m_historyScreen;
};
