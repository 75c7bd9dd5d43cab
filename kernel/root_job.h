// The root of a job tree. Once per frame RunFrame walks the whole tree (every
// job is filed into the frame's lists and updated), then, when drawing is on
// and a draw target is set, runs the change pass (world draw states and dirty
// areas), the input pass (pointer hit test, keyboard focus, delivery) and the
// draw pass (each render group's dirty rectangles redrawn sprite by sprite).
//
// The focus, the focus lock and the modal scope are borrowed pointers; the
// job tree clears them when the job they name leaves the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/job.h"
#include "kernel/ref_ptr.h"
#include "sprite/sprite_draw_state.h"

struct IKDrawTarget;
struct IKMultiRects;
struct IKMouse;
struct IKInput;

class KLibRootJob : public KLibJob {
public:
    struct Entry {
        // Built in place from its fields (a constructor, not an aggregate,
        // so that every compiler takes the field list in emplace_back).
        Entry() = default;
        Entry(KLibJob* job, std::uint32_t kind, KLibJob* parent, std::uint32_t parentKind)
            : job(job), kind(kind), parent(parent), parentKind(parentKind) {}

        KLibJob* job;
        std::uint32_t kind;
        // The parent the walk met the job under, and the kind the walk read
        // from it; null and 0 when the walk did not meet the parent first.
        // A group sprite's kind is read once per frame: reading it consumes
        // a flag.
        KLibJob* parent;
        std::uint32_t parentKind;
    };

    static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

    // The sprites filed after a group sprite, in walk order, until the next
    // group sprite opens a newer group.
    struct RenderGroup {
        KLibJob* owner = nullptr;  // null for the root group
        std::size_t first = kNoEntry;         // positions in the sprite list
        std::size_t last = kNoEntry;
        bool frozen = false;  // neither updated nor drawn this frame
        ref_ptr<IKDrawTarget> target;
    };

    static constexpr int kDrawSampleCount = 50;
    // Merge grid of the frame's dirty sets.
    static constexpr KLibSize kDirtyCellSize{16, 32};

    KLibRootJob();
    ~KLibRootJob() override;

    KLibRootJob* IsActive() override;
    // A root job keeps no parent link.
    HRESULT SetParent(KLibJob* parent, std::int32_t key) override;
    void OnActivate() override;
    void Exec() override;
    void KillThread() override;
    void ThreadMain() override;

    virtual HRESULT SetDrawEnable(bool enable);
    virtual bool IsDrawEnable();
    virtual HRESULT RunFrame();
    // Replaces the draw target by a new 2D target of this size, marks it all
    // dirty and makes new frame, current and previous sets.
    virtual HRESULT SetFrameSize(const KLibSize* size);
    virtual const KLibSize* GetFrameSize();
    virtual HRESULT SetDrawTarget(IKDrawTarget* target, bool clear);
    // The frame's draw target (a root job's group target).
    IKDrawTarget* GetDrawTarget() override;
    virtual HRESULT SetInputDevices(IKMouse* mouse, IKInput* keyboard);
    virtual HRESULT GetInputDevices(IKMouse** mouse, IKInput** keyboard);
    // Empties the tree, running every job's end hooks.
    virtual HRESULT Clear();
    // screen: where the frame is shown in the window; view: the rectangle in
    // frame coordinates that it shows (bounds the first keyboard focus).
    virtual HRESULT SetInputRects(const KLibRect* screen, const KLibRect* view);
    virtual HRESULT GetInputRects(KLibRect* screen, KLibRect* view);
    virtual KLibJob* GetFocus();
    virtual HRESULT SetFocus(KLibJob* sprite, bool byPointer);
    virtual HRESULT SetModalScope(KLibJob* job);
    virtual KLibJob* GetModalScope();
    virtual HRESULT SetFocusLock(KLibJob* sprite);
    virtual KLibJob* GetFocusLock();
    // The target of the frame's last render group, or the draw target when
    // no group was opened.
    virtual IKDrawTarget* GetCurrentDrawTarget();
    // This frame's and the previous frame's changes, for presentation.
    virtual IKMultiRects* GetFrameDirtyRects();
    // This frame's changes alone, and how many frames have built the sets so
    // far: a presenter that showed every frame's changes as they came needs
    // only the new ones.
    IKMultiRects* GetNewFrameChanges();
    std::uint64_t GetChangeFrameCount() const { return m_changeFrames; }

    // Render groups drawn per second of drawing time, averaged over the last
    // samples; 0 before any was taken.
    std::int64_t GetDrawRate() const;

    // Called by the job tree for each job leaving this root's tree: gives up
    // the focus lock, the focus and the modal scope that name it.
    void ForgetJob(KLibJob* job);

    // For tests.
    const std::vector<Entry>& SpriteList() const { return m_sprites; }
    const std::vector<Entry>& InputList() const { return m_inputs; }
    const std::vector<RenderGroup>& RenderGroups() const { return m_groups; }

private:
    enum class Direction { Left, Right, Up, Down };

    void FileAndUpdate(KLibJob* job);
    void FileSprite(KLibJob* job, std::uint32_t kind, KLibJob* parent, std::uint32_t parentKind);
    // The world state a sprite composes against: its parent's, when the
    // parent is a sprite.
    const KLibSpriteDrawState* ParentStateOf(const Entry& entry);
    void CollectChanges();
    // Files a changed sprite's states where the frame step's pacing looks:
    // among the steps told ahead, or as a change of its own.
    void NoteChangeKind(KLibJob* sprite);
    // Whether every rectangle changed this frame lies in the areas of steps
    // told ahead (and at least one does).
    bool ChangedOnlyOnSchedule();
    void UpdateInput();
    void DrawGroups();
    void DrawGroup(std::size_t index);
    void PrePostOnly(const RenderGroup& group);
    void RecordDrawSample(std::int64_t ticks);

    bool IsInModalScope(KLibJob* job);
    // A sprite named by a navigation link, when it is one of this frame's
    // input sprites (a link is never dereferenced otherwise).
    KLibJob* LinkedInputSprite(std::intptr_t link);
    KLibJob* FindFirstFocus();
    KLibJob* FindFocusInDirection(Direction direction);
    void MoveFocusByKeyboard(IKInput* keyboard, KLibJob* hit);
    // The focus a modal window took away comes back once no modal window
    // is among this frame's input sprites, if the sprite can still hold it.
    void GiveBackFocusTakenByModal();
    void DeliverInput(IKMouse* mouse, IKInput* keyboard);

    std::vector<Entry> m_sprites;
    std::vector<Entry> m_inputs;
    // The jobs from the root down to the one being filed, with their kinds.
    std::vector<Entry> m_walkPath;
    std::vector<RenderGroup> m_groups;
    std::vector<RenderGroup> m_previousGroups;
    ref_ptr<IKMultiRects> m_frameSet;
    ref_ptr<IKMultiRects> m_currentSet;
    ref_ptr<IKMultiRects> m_previousSet;
    // The areas this frame's steps told ahead changed, on the frame's grid,
    // and whether any other sprite changed.
    ref_ptr<IKMultiRects> m_scheduledSet;
    bool m_changedOffSchedule = false;
    std::uint64_t m_changeFrames = 0;
    std::uint8_t m_drawEnabled = 1;
    ref_ptr<IKDrawTarget> m_drawTarget;
    ref_ptr<IKInput> m_keyboard;
    ref_ptr<IKMouse> m_mouse;
    KLibJob* m_focus = nullptr;
    // The focus a modal window above it took away (a dialog over the game):
    // without it the player's last button would need a pointer move or an
    // arrow key before it answers again once the dialog has gone.
    KLibJob* m_focusTakenByModal = nullptr;
    KLibJob* m_modalScope = nullptr;
    KLibJob* m_focusLock = nullptr;
    std::uint8_t m_clear = 1;
    KLibRect m_screenRect;
    KLibRect m_viewRect;
    std::int64_t m_drawTimeSum = 0;
    std::int64_t m_drawTimeSamples[kDrawSampleCount] = {};
    std::int32_t m_nextSample = 0;
    std::int64_t m_counterFrequency = 0;

    // The input list as the delivery holds it (kept for its storage).
    struct HeldEntry {
        ref_ptr<KLibJob> job;
        std::uint32_t kind;
    };
    std::vector<HeldEntry> m_heldInputs;

    // The filing callback, made once; the rectangles of the group being drawn.
    ref_ptr<VisitCallback> m_fileCallback;
    std::vector<KLibRect> m_drawRects;
};
