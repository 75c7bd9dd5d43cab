// The engine's director: what the scenario player drives to show a scenario.
// It owns the scene sprite under the root job and everything the pages put
// on it (named display planes, the stand manager, the message and choice
// windows), the page voices, the music job and the system-key job, and keeps
// the scripts' constants in the player's per-game state.
//
// Lifetimes: Start hangs the scene sprite (root job, key 0) with the
// system-key job under it and creates the planes "bg" (0), "cg" (12) and
// "ov" (15); Attach makes the voice manager, the music job (root job, key 0)
// and the stand manager (scene sprite, key 0) and registers the engine's
// eight requests; Detach and Stop undo this.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "director/effects/effect_table.h"
#include "director/engine/page_flags.h"
#include "director/layer/plane_info.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "scenario/sc_director.h"

struct IKBg;
class KLibScMusicMng;
class KLibScVoiceMng;
class KLibStandMng;

// The voice-path variant tried first by the page check starts again at the
// path itself.
void ResetPageCheckVoiceVariantForTesting();

class KLibScDirector : public KLibCounted<IKScDirector> {
public:
    class ManagerJob;

    KLibScDirector();
    ~KLibScDirector() override;
    KLibScDirector(const KLibScDirector&) = delete;
    KLibScDirector& operator=(const KLibScDirector&) = delete;

    // --- The director's interface ---
    HRESULT Start() override;
    HRESULT Stop() override;
    bool IsStarted() override { return m_started; }
    KLibSprite* GetSceneSprite() override;
    HRESULT Attach(IKScPlayer* player) override;
    HRESULT Detach() override;
    HRESULT FillSaveInfo(IKCDBNode* info) override;
    // Shows the player's current page and waits until the game may go on:
    // 1, or 2 when a request asked to quit during the wait.
    KLIB_SC_SEQ_RESULT PresentPage() override;
    HRESULT SetChapter(const char* chapter) override;
    // Opens the choice window over the scene, runs the pending requests
    // until a choice is taken and closes it again; 2 when a request asked to
    // quit. The save point shows the choice only while the window is open.
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override;
    HRESULT PageCheck(IKScPlayer* player, IKCDBNode* page, IKCDBNode* report) override;
    // 1 for every command and either flag.
    KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode* command, bool query) override;
    // Nothing: the game's director has the screen.
    HRESULT ShowHistory(IKCDBNode* request, std::int32_t reserved) override;
    std::uint32_t ShowPagePlanes(IKCDBNode* page) override;
    KLibScTextWindow* GetTextWindow() override;
    KLibScMenuWindow* GetMenuWindow() override;
    KLibScLayer* CreateLayer(const char* name, std::int32_t key) override;
    HRESULT RemoveLayer(const char* name) override;
    // "st" + N reaches the stand manager's layer of slot N.
    KLibScLayer* GetLayer(const char* name) override;
    std::int32_t GetLayerCount() override;
    const char* GetLayerName(std::int32_t index) override;
    KLibScLayer* GetLayerAt(std::int32_t index) override;
    HRESULT SetConstant(const char* name, const char* value) override;
    IKScConstant GetConstant(const char* name) override;
    HRESULT RefreshPageFlags() override;
    HRESULT ApplyConfigGroup(const std::string& group) override;
    void RequestStop() override { m_stopRequested = true; }
    HRESULT SetupFonts() override;
    // The page's scene transition (director_scene_fade.cpp): the plug-in of
    // its "scene_fade/type" word configured from "scene_fade/param/", any
    // other word a cross-fade; over "scene_fade/time" (0: 1000 ms, 400 ms
    // when only the stands changed), a fifth of it with "view/screen_effect"
    // "high", an instant cross-fade with "none"; started and left running
    // when "scene_fade/nonwait" is set, else run to its end. 0.
    std::int32_t SceneFade(IKCDBNode* page, std::uint32_t changes) override;
    // One command node of the page's effect line: its parameters read,
    // defaulted and checked, then (unless check) the command carried out.
    // 0; E_FAIL when a required parameter is missing or the "s_fade" pairs
    // do not parse.
    HRESULT EffectLine(IKCDBNode* line, IKCDBNode* page, bool check) override;
    std::int32_t UpdateContinualEffects(IKCDBNode* page) override;
    ref_ptr<KLibScEffect> MakeContinualEffect(IKCDBNode* node) override;
    ref_ptr<KLibSpriteBg> BlurBackground(std::int32_t number, std::int32_t level) override;
    ref_ptr<KLibSpriteBg> CreateCgSprite(std::int32_t number, bool markSeen, const char* suffix) override;
    ref_ptr<KLibSprite>& LoadStandDefs(ref_ptr<KLibSprite>& out, const char* name, const char* cloth,
                                       std::int32_t face, std::int32_t tint) override;
    HRESULT CreatePlanes() override;
    HRESULT RemovePlanes() override;
    HRESULT SetDefaults() override;

    // --- The engine requests (director_requests.cpp) ---
    // Attach registers each through a forwarder that calls the slot, so an
    // override is the one that runs. 2 ends the page wait; 1 lets it go on.
    // The handlers that change what the window menu shows refresh it.
    // Fades the message and choice windows out, keeps them hidden until a
    // new press or a queued request, fades them back; a request posted
    // meanwhile is dropped. 1.
    virtual KLIB_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IKScPlayer* player);
    // 2, nothing changed.
    virtual KLIB_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IKScPlayer* player);
    // "start" / "stop" skipping to the next choice, while it is enabled. 1.
    virtual KLIB_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IKScPlayer* player);
    // Auto-play on when enabled; nothing in a system sequence. 1.
    virtual KLIB_SC_SEQ_RESULT OnAutoplayBegin(const char* name, const char* param, IKScPlayer* player);
    // Auto-play off. 1.
    virtual KLIB_SC_SEQ_RESULT OnAutoplayEnd(const char* name, const char* param, IKScPlayer* player);
    // The begin handler while "avg/auto_play/state" is 0, else the end one.
    virtual KLIB_SC_SEQ_RESULT OnAutoplay(const char* name, const char* param, IKScPlayer* player);
    // The player's history screen; 2 when a page was chosen to resume from
    // (its state waits to be loaded), else 1. Nothing in a system sequence.
    virtual KLIB_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IKScPlayer* player);
    // Toggles the configuration's "sound/mute". 1.
    virtual KLIB_SC_SEQ_RESULT OnMute(const char* name, const char* param, IKScPlayer* player);

    // --- Windows, layers and the stand manager ---
    // Holds the window and hangs it under the scene sprite (key 100); null
    // takes the held one out of the tree and lets it go. 0.
    HRESULT SetTextWindow(KLibScTextWindow* window);
    // Holds the window; it enters the tree only while a menu runs. Null
    // takes the held one out of the tree and lets it go. 0.
    HRESULT SetMenuWindow(KLibScMenuWindow* window);
    // Stores the layer under the name (hanging it under the scene sprite with
    // the key when it has no parent); null takes the named layer out. 0.
    HRESULT SetLayer(const char* name, KLibScLayer* layer, std::int32_t key);
    // Keeps the manager and hangs it under the scene sprite (key 0); null
    // only lets the held one go.
    void SetStandManager(KLibStandMng* manager);
    KLibStandMng* GetStandManager() const;

    // Borrowed; null when none is held.
    IKScPlayer* GetPlayer() const;
    KLibScMusicMng* GetMusicJob() const;
    KLibScVoiceMng* GetVoiceMng() const;

    // --- Page flags ---
    // Fills the page flags from the page's "pageflag" text, the read mark,
    // the "readonly" skip rule, Shift and auto-play.
    void ReadPageFlags(IKCDBNode* page);
    const PageFlags& GetPageFlags() const { return m_pageFlags; }
    // The smaller of the page's skip cap and the player's skip mode; 0
    // without a player.
    std::int32_t GetSkipLevel();
    bool IsStopRequested() const { return m_stopRequested; }

    // A script report, formatted, to the player's report output (nothing
    // without a player). Texts from pages and tables go in as arguments.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // --- Effect-line parameters (director_effect_params.cpp) ---
    // A comma list: blanks before an item skipped, double quotes keep commas
    // and blanks in an item. E_FAIL after reporting "書式エラー" when a quote
    // never closes; the items finished before it stay.
    HRESULT SplitParamList(const std::string& text, std::vector<std::string>& items);
    // "name=value" pairs joined by "&", a later name replacing an earlier
    // one. E_FAIL after reporting "パラメータ解析エラー" when a pair has no
    // "="; the pairs before it stay.
    HRESULT ParseParamPairs(const std::string& text, std::map<std::string, std::string>& pairs);

    // --- Pictures ---
    // The event picture or background of a table number ("pic/" + its
    // "filename", the suffix before the last "."); empty when there is none.
    // markSeen sets the global "/cg/%d" of a listed number.
    ref_ptr<IKBg> LoadCgPicture(std::int32_t number, bool markSeen, const char* suffix);
    ref_ptr<IKBg> LoadBgPicture(std::int32_t number);

    // --- Planes ---
    static std::int32_t ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out);
    std::uint32_t ComparePlanes(IKCDBNode* page, IKCDBNode* prevPage);
    std::uint32_t BuildPlanes(IKCDBNode* page, IKCDBNode* prevPage, std::int32_t changeTimeMs);

    // --- Page music and the save point ---
    // Writes "sound/mute/bgm" and "sound/mute/voice" from the sound
    // configuration; on unmuting the music remembered while muted starts.
    // 0, or 1 without a player.
    HRESULT UpdateMuteState();
    // The page's music against the previous page's (null on the first page):
    // a new piece, a volume change of the same one, or silence. While muted
    // the page's music is only remembered. 0.
    HRESULT UpdatePageMusic(IKCDBNode* page, IKCDBNode* prev);
    // Plays the music table's piece of that number (start position "from",
    // 0 for the table's). E_FAIL when the table has no such piece.
    HRESULT PlayMusic(std::int32_t no, std::int32_t volume, std::int32_t from, std::int32_t fadeOutMs,
                      std::int32_t fadeInMs);
    // Hands the player the stands shown now and lets it take a new save
    // thumbnail.
    void RecordSavePoint();
    // Keeps copies of the player's save thumbnail and stand node aside ...
    void KeepSavePoint();
    // ... and gives them back; nothing unless they were kept.
    void RestoreSavePoint();

    // --- Page presentation ---
    // The auto-play wait of a page text in ms, after "control/autoplay_speed".
    std::int32_t GetAutoWaitTime(const char* text);
    // Fades the message window out (hide) or in over ms, in frames; 0 ms
    // switches it at once.
    void FadeMessageWindow(bool hide, std::int32_t ms);
    // Some named layer is changing its content.
    bool IsAnyLayerChanging();
    // Every named layer's change ends at once.
    void FinishLayerChanges();
    // The message window hangs under the root job, above the transition.
    bool IsTextWindowRaised() const { return m_textWindowRaised; }

    // --- Page check (director_page_check.cpp) ---
    // The parts of PageCheck, run with the checking player held.
    void CheckPage(IKCDBNode* page);
    void CheckPageText(IKCDBNode* page);
    void CheckPagePlanes(IKCDBNode* plane);
    void CheckStand(IKCDBNode* project, IKCDBNode* plane, std::int32_t slot);
    void CheckPageVoices(const std::string& voices);

    // --- Continual effects (director_continual_effects.cpp) ---
    // The running effects by id, in byte order of the ids.
    const KLibScEffectTable& GetContinualEffects() const { return m_continualEffects; }

protected:
    KLibTimeCounter& GetPageTimer() { return m_pageTimer; }

private:
    KLibSprite* GetSceneSpriteInTree();
    IKCDBNode* GetLocalNode() const;
    void RegisterRequests();
    void BuildStands(IKCDBNode* plane, IKCDBNode* prevPlane, bool cgChanged, std::uint32_t& bits,
                     std::int32_t changeTimeMs);
    void BuildOverlay(IKCDBNode* page, IKCDBNode* prevPage, std::uint32_t& bits, std::int32_t changeTimeMs);
    void SetLayerPicture(const char* name, KLibSprite* picture, std::int32_t changeTimeMs);
    float DefZoom(const char* table, std::int32_t number);

    // --- Page presentation ---
    class RaisedWindowGuard;
    void ChangeScene(IKCDBNode* page, IKCDBNode* prev, bool hide, std::int32_t effectTime);
    void WaitForStands();
    void StartPageVoice(IKCDBNode* page);
    void ShowPageText(IKCDBNode* page, const std::string& text, std::int32_t autoWait, std::int32_t effectTime);
    KLIB_SC_SEQ_RESULT WaitPage(bool hasText, std::int32_t autoWait);
    // One pass of the page wait: -1 goes on, else the wait's result.
    std::int32_t WaitPass(bool hasText, std::int32_t autoWait, bool& first);
    std::int32_t WaitIdlePass(std::int32_t autoWait);
    void EndPage(bool hasText);
    void RaiseTextWindow();
    void LowerTextWindow();
    bool IsTransitionShown();
    bool m_textWindowRaised = false;

    bool m_stopRequested = false;
    bool m_savePointKept = false;
    ref_ptr<IKCDBNode> m_keptStandNode;
    ref_ptr<IKBg> m_keptThumbnail;
    ref_ptr<KLibScVoiceMng> m_voiceManager;
    ref_ptr<KLibScMusicMng> m_musicJob;
    ref_ptr<KLibStandMng> m_standManager;
    bool m_started = false;
    KLibTimeCounter m_pageTimer;
    ref_ptr<KLibSprite> m_sceneSprite;
    ref_ptr<IKScPlayer> m_player;
    std::map<std::string, ref_ptr<KLibScLayer>> m_layers;
    ref_ptr<KLibScTextWindow> m_textWindow;
    ref_ptr<KLibScMenuWindow> m_menuWindow;
    ref_ptr<ManagerJob> m_managerJob;
    PageFlags m_pageFlags;

    // --- Continual effects (director_continual_effects.cpp) ---
    void RunEffectLines(IKCDBNode* page);
    void MatchContinualEffect(IKCDBNode* node, IKCDBNode* page);
    void StartContinualEffect(const std::string& id, IKCDBNode* node, IKCDBNode* page);
    void SweepContinualEffects(IKCDBNode* page);
    // Empties the table and unlinks every effect under the scene sprite from
    // the director.
    void ReleaseContinualEffects();
    KLibScEffectTable m_continualEffects;
};
