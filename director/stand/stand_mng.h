// The standing pictures ("stands") of the current scene: one record per
// character on screen, each shown through its own display plane, with the
// moves that carry them across a row centred on the screen. The manager is a
// job under the director's scene sprite; its frame advances the moves.
//
// Per page: ResetMode, CheckSceneMode, the comparison (BeginCompare,
// CompareStand per slot, EndCompare), the build (SetStand per slot,
// ClearTouched, MarkTouched, RetireUntouched), SetupStands, then frames until
// the moves end. A leaving stand's record goes with the end of its move.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "director/layer/plane_info.h"
#include "director/stand/stand_path.h"
#include "kernel/job.h"
#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "platform/system/wintypes.h"

class KLibScLayer;
class KLibSprite;
struct IKCDBNode;
struct IKSceneFader;
struct IKScPlayer;

// Modes of the manager.
inline constexpr std::int32_t kStandModeMove = 0;     // "stmove": arrivals and leavers travel
inline constexpr std::int32_t kStandModeScene = 1;    // "scene": everything placed at once
inline constexpr std::int32_t kStandModeHistory = 2;  // "history": moves end at once

// Kinds of a move.
inline constexpr std::int32_t kStandMoveOnly = 0;
inline constexpr std::int32_t kStandMoveArrive = 1;  // fades in
inline constexpr std::int32_t kStandMoveLeave = 2;   // fades out, then the stand goes

// Skip levels of the moves: the page's own moves, and scripted ones.
inline constexpr std::int32_t kStandLevelPage = 1;
inline constexpr std::int32_t kStandLevelScript = 2;

class KLibStandMng : public KLibJob {
public:
    struct Stand {
        std::int32_t index = -1;  // page slot 0 .. 9; -1 counts as absent
        std::string name;
        std::string cloth;
        std::int32_t face = 0;
        ref_ptr<KLibScLayer> layer;
        bool touched = false;
        PlaneInfo planeInfo;
    };

    // Built on a move's first spline frame.
    struct MoveData {
        std::shared_ptr<std::vector<double>> xs;
        std::shared_ptr<std::vector<double>> ys;
        double maxX = 0.0;
        double maxY = 0.0;
        double minX = 0.0;
        double minY = 0.0;
        std::unique_ptr<mv_base> pathX;
        std::unique_ptr<mv_base> pathY;
    };

    struct MoveEntry {
        std::int32_t level = 0;
        std::int32_t kind = kStandMoveOnly;
        // Elapsed ms of the current segment; its state is the segment index,
        // -1 while the move waits to start.
        KLibTimeCounter timer;
        // "move/num", and per point "move/%d" with "pos", "time", "movetype".
        ref_ptr<IKCDBNode> description;
        std::shared_ptr<MoveData> spline;
    };

    using StandVisitor = std::function<void(const char* name, const char* cloth, std::int32_t face,
                                            std::int32_t x, std::int32_t y)>;

    // The player is held for the manager's life.
    explicit KLibStandMng(IKScPlayer* player);
    ~KLibStandMng() override;

    // Advances the moves, once a frame.
    void Exec() override;

    // Called for every stand SetupStands moves somewhere else. Nothing here.
    virtual void OnStandMove(const char* name);
    // Called when a move of two or more points ends by itself (skipped 0)
    // and when a move FinishMoves ended is closed (skipped 1): the wait
    // level becomes 0.
    virtual void OnMoveEnd(const char* name, std::int32_t skipped);

    // Every stand, arrival, leaver and move gone; mode 0.
    void ResetAll();
    // The same, the mode kept.
    void ClearAll();

    // "scene", "stmove", "history"; another word leaves the mode.
    void SetMode(const char* word);
    void ResetMode();
    std::int32_t GetMode() const { return m_mode; }
    // Mode "scene" when exactly one of the two pages (either may be null)
    // names no stand.
    void CheckSceneMode(IKCDBNode* pageA, IKCDBNode* pageB);

    // Takes one page stand slot ("name", "cloth", "face", "plane_info") with
    // the sprite that shows it. Null slot: nothing.
    void SetStand(KLibSprite* sprite, std::int32_t index, std::int32_t changeTimeMs, IKCDBNode* slot);

    // The page comparison: what changed against the stands held.
    void BeginCompare();
    void CompareStand(std::int32_t index, IKCDBNode* slot);
    bool EndCompare();

    // The build's marks: untouched stands are queued for leaving.
    void ClearTouched();
    void MarkTouched(const char* name);
    void RetireUntouched();

    // Every stand layer hidden (true) or shown (false).
    void HideAll(bool hide);

    // Computes the row of targets and starts the moves.
    void SetupStands();

    // The layer of the first stand of that slot; null when none.
    KLibScLayer* GetStandLayer(std::int32_t index);
    // Once per stand in slot order: name, cloth, face and its layer's
    // position (truncated). Nothing for an empty function.
    void ForEachStand(const StandVisitor& visit);

    static std::int32_t ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out);

    // 0 for "view/screen_effect" "none", 140 for "high", else 700.
    std::int32_t GetMoveTime();
    // True while any move is held.
    bool IsMoving() const { return !m_moves.empty(); }
    // Every move of that level or below jumps to its end on the next frame.
    void FinishMoves(std::int32_t level);
    // Replaces the stand's move with the points of positions ("x,y|x,y...")
    // and the times ("ms|ms...", each scaled): the i-th time item leads from
    // point i, the last one serves every later point. No position item: the
    // move is only erased.
    void SetMove(const std::string& name, const std::string& positions, const std::string& times, double timeScale,
                 std::int32_t level, std::int32_t kind, const std::string& movetype);

    // The run mode up to which page presentation waits for the moves; 0 for
    // none.
    std::int32_t GetWaitLevel() const { return m_waitLevel; }
    void SetWaitLevel(std::int32_t level) { m_waitLevel = level; }

    // Operations the game does not call: the slot of a stand, its place in
    // slot order (-1 when absent), its removal, and a clear (false empties
    // the stands and the moves; true changes nothing).
    std::int32_t GetStandIndex(const char* name) const;
    std::int32_t GetStandOrder(const char* name) const;
    void RemoveStand(const char* name);
    void Clear(bool keep);

    // The transition that holds moves back: by default the display's scene
    // fader; tests hand their own (borrowed; null returns to the default).
    void SetSceneFader(IKSceneFader* fader) { m_fader = fader; }

    // For the director and for tests.
    const std::list<Stand>& GetStands() const { return m_stands; }
    const Stand* FindStand(const char* name) const;
    bool IsArriving(const char* name) const;
    bool IsLeaving(const char* name) const;
    const MoveEntry* FindMove(const char* name) const;
    bool HasChanged() const { return m_changed; }

private:
    struct MoveResult;

    Stand* FindStandRecord(const std::string& name);
    void SortStands();
    void CancelLeave(const std::string& name);
    bool IsTransitionShown();
    void ClearLists();

    std::list<Stand> m_stands;
    std::list<std::string> m_arrivals;
    std::list<std::string> m_leaving;
    std::map<std::string, MoveEntry> m_moves;
    std::int32_t m_waitLevel = 0;
    bool m_changed = false;
    std::int32_t m_mode = kStandModeMove;
    ref_ptr<IKScPlayer> m_player;
    IKSceneFader* m_fader = nullptr;
};
