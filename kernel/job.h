// The job tree: all per-frame work, and every visible object, is a
// KLibJob hanging under a KLibRootJob.
//
// A job keeps its children ordered by a 32-bit key (equal keys in insertion
// order) and holds one reference to each. Changes posted on a job that hangs
// in an active tree wait for that job's next Update; changes to a detached
// subtree, and moves between two active parents, take effect at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/callback.h"
#include "kernel/kept_blocks.h"
#include "kernel/micro_thread.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

class KLibRootJob;
struct IKBg;
struct IKDrawTarget;
struct IKInput;
struct IKMouse;
struct IKMultiRects;
struct KLibPoint;
struct KLibRect;
struct KLibSize;
struct KLibSpriteDrawState;

// Kind bits, read by the root job to file a job into its frame lists.
inline constexpr std::uint32_t kJobKindSprite = 0x1;       // has draw states
inline constexpr std::uint32_t kJobKindDraws = 0x2;        // draws itself
inline constexpr std::uint32_t kJobKindFreezeBelow = 0x4;  // freezes the earlier render groups
inline constexpr std::uint32_t kJobKindGroupTarget = 0x8;  // with kJobKindGroup: a target of its own
inline constexpr std::uint32_t kJobKindInput = 0x1000;     // takes input
inline constexpr std::uint32_t kJobKindModal = 0x2000;     // modal window
inline constexpr std::uint32_t kJobKindScriptWindow = 0x4000;
inline constexpr std::uint32_t kJobKindGroup = 0x100000;
inline constexpr std::uint32_t kJobKindGroupSprite = kJobKindGroup | kJobKindGroupTarget;

// Tree changes, as posted with KLibJob::PostTask.
enum KLibJobTask : std::int32_t {
    kTaskAddChild = 1,      // queued; begin hooks when the parent is active
    kTaskRemoveChild = 2,   // queued; end hooks when the parent is active
    kTaskAddMoved = 3,      // queued; the child is only activated
    kTaskRemoveMoved = 4,   // queued; the child is only deactivated
    kTaskInsertNow = 5,     // at once, no reference change, no hooks
    kTaskEraseNow = 6,      // at once, no reference change, no hooks
};

class KLibJob : public KLibCounted<IUnknown> {
public:
    // Entries come from the thread's kept nodes: a page of text lists and
    // drops thousands of children at once.
    using Children = std::multimap<std::int32_t, KLibJob*, std::less<std::int32_t>,
                                   KLibKeptNodeAllocator<std::pair<const std::int32_t, KLibJob*>, 8192>>;
    using VisitCallback = IKCallbackProc_v1<KLibJob*>;

    // A keyboard navigation entry of an input sprite: kNavigateNone no move,
    // kNavigateOwnDirection a search in the key's own direction,
    // kNavigateLeft ... kNavigateDown a search that way, any other value the
    // sprite to focus (NavigationLinkTo).
    using NavigationLink = std::intptr_t;
    static constexpr NavigationLink kNavigateNone = 0;
    static constexpr NavigationLink kNavigateOwnDirection = -1;
    static constexpr NavigationLink kNavigateLeft = -2;
    static constexpr NavigationLink kNavigateRight = -3;
    static constexpr NavigationLink kNavigateUp = -4;
    static constexpr NavigationLink kNavigateDown = -5;

    struct NavigationRecord {
        NavigationLink left = kNavigateOwnDirection;
        NavigationLink right = kNavigateOwnDirection;
        NavigationLink up = kNavigateOwnDirection;
        NavigationLink down = kNavigateOwnDirection;
        std::uint32_t flag = 0;  // read by nobody
    };

    static NavigationLink NavigationLinkTo(KLibJob* job) { return reinterpret_cast<NavigationLink>(job); }

    // An open enumeration of a job's children. The job moves an open handle
    // past a child entry before erasing it, so an enumeration survives
    // children leaving at once (a move made by a hook during a walk).
    struct EnumHandle {
        std::uint8_t reverse = 0;
        KLibJob* owner = nullptr;
        // Forward: the next child to return. Reverse: the child returned
        // last (the next one is the entry before it).
        Children::iterator position;
        // Set when an erase moved the position.
        bool moved = false;
        EnumHandle* prevOpen = nullptr;
        EnumHandle* nextOpen = nullptr;
    };

    KLibJob();
    ~KLibJob() override;

    // Unwinds a suspended micro-thread body before the last reference goes.
    // Notes a release that leaves one reference: the tree's own may have
    // become the last.
    ULONG Release() override;

    virtual KLibRootJob* IsActive();
    virtual KLibJob* GetParent();
    virtual std::int32_t GetKey();
    virtual HRESULT AddChild(KLibJob* child, std::int32_t key);
    virtual HRESULT Detach();
    virtual bool HasParent();
    virtual std::uint32_t GetKind();
    // A sprite whose every change is a step it told the frame step of ahead
    // (frame_activity::NoteDueIn), such as a wait cursor's next picture: a
    // frame whose only change is such a step asks for no frame after it
    // sooner than anything is due.
    void SetChangesOnSchedule(bool onSchedule) { m_changesOnSchedule = onSchedule; }
    bool ChangesOnSchedule() const { return m_changesOnSchedule; }
    virtual HRESULT SetKind(std::uint32_t kind);
    virtual void KeepAlive();
    virtual bool IsKeptAlive();
    virtual EnumHandle* EnumChildren();
    virtual KLibJob* NextChild(EnumHandle* handle);
    virtual HRESULT EndEnumChildren(EnumHandle* handle);
    virtual EnumHandle* EnumChildrenReverse();
    virtual KLibJob* PrevChild(EnumHandle* handle);
    virtual HRESULT EndEnumChildrenReverse(EnumHandle* handle);
    // Begin hook.
    virtual void OnActivate();
    // Per-frame work of an active job: resumes the job's micro-thread, if
    // any, and detaches the job once its body has ended.
    virtual void Exec();
    // End hook: ends the job's micro-thread, if any.
    virtual void KillThread();
    // Body of the job's micro-thread; empty here.
    virtual void ThreadMain();
    virtual HRESULT PostTask(std::int32_t kind, KLibJob* job, std::int32_t key);
    // Runs the job's work, then applies the tree changes queued on it.
    virtual HRESULT Update();
    // Stores the parent link and key; nothing else.
    virtual HRESULT SetParent(KLibJob* parent, std::int32_t key);
    virtual void Activate(KLibRootJob* root);
    virtual void Deactivate();
    // Walks the subtree of `job`, each parent before its children (children
    // in ascending key order).
    virtual HRESULT VisitPreOrder(KLibJob* job, VisitCallback* callback);
    // Walks the subtree of `job`, children in descending key order, each
    // subtree before its parent.
    virtual HRESULT VisitPostOrder(KLibJob* job, VisitCallback* callback);

    // What the job tree and the root job ask of the jobs they file by kind:
    // drawing sprites (kJobKindSprite), group sprites (kJobKindGroupSprite)
    // and input sprites (kJobKindInput). A plain job has no draw state,
    // draws nothing, opens no group and takes no input; the sprite classes
    // override these.

    // Marks the area last drawn dirty on its target; with reset, the world
    // states go back to their defaults.
    virtual void InvalidateDrawArea(bool reset);
    // This frame's and the previous frame's world draw states; null for a
    // job that is no sprite.
    virtual KLibSpriteDrawState* GetDrawState();
    virtual KLibSpriteDrawState* GetPrevDrawState();
    // The requested size; null for a job that is no sprite.
    virtual KLibSize* GetSizePtr();
    // Computes the world state from the parent's (or null); true when it
    // differs from the previous frame's.
    virtual bool UpdateDrawState(const KLibSpriteDrawState* parent, IKDrawTarget* target);
    // Hit test of a point in screen pixels.
    virtual bool HitTest(const KLibPoint& point);
    virtual void PreDraw();
    // Draws the job as the world state describes it into the surface,
    // touching only pixels inside the rectangle.
    virtual HRESULT Draw(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect* rect);
    // True only when Draw with these arguments sets every pixel of the
    // rectangle (cut to the surface) to a value that does not depend on what
    // was there: the frame's clear under such a sprite, drawn first, can be
    // left out. A subclass drawing otherwise than its base answers false.
    virtual bool PaintsOver(IKBg* surface, const KLibSpriteDrawState* state, const KLibRect& rect);
    virtual void PostDraw();
    // A group sprite's own off-screen target.
    virtual IKDrawTarget* GetDrawTarget();
    // The target of the group a group sprite is filed into; null lets go.
    virtual void SetOuterTarget(IKDrawTarget* target);
    // Before the group's sprites are updated: the changes of the group
    // below, or null when that group is frozen.
    virtual void MergeOuterDirty(IKMultiRects* outerChanges);
    // After the group was drawn.
    virtual void EndLayer();
    // Per-frame input: flags bit 1 disabled, bit 0 locked or outside the
    // modal scope; the keyboard only for a job with a navigation record.
    // True when the job held the focus.
    virtual bool OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard);
    virtual const NavigationRecord* GetNavigation();
    virtual void OnFocusGained(bool byPointer);
    virtual void OnFocusLost(bool byPointer);

    // Gives the job a micro-thread running ThreadMain, first resumed by the
    // job's next per-frame step. A body the job had before is killed.
    void CreateThread(std::uint32_t stackSize);
    // From inside the job's body: gives up the rest of this frame. Without a
    // micro-thread, a fatal error.
    void _halt();
    bool HasThread() const { return static_cast<bool>(m_thread); }

    // For tests and diagnostics: how many entries list the job.
    std::size_t CountChildEntries(const KLibJob* child) const;

private:
    // One counted reference to a job, without a shared holder: the queues
    // take and drop one per posted change, thousands for a page of text.
    class HeldJob {
    public:
        HeldJob() = default;
        explicit HeldJob(KLibJob* job) : m_job(job) {
            if (m_job) m_job->AddRef();
        }
        HeldJob(HeldJob&& other) noexcept : m_job(std::exchange(other.m_job, nullptr)) {}
        HeldJob& operator=(HeldJob&& other) noexcept {
            if (this != &other) {
                Reset();
                m_job = std::exchange(other.m_job, nullptr);
            }
            return *this;
        }
        HeldJob(const HeldJob&) = delete;
        HeldJob& operator=(const HeldJob&) = delete;
        ~HeldJob() { Reset(); }

        KLibJob* Get() const { return m_job; }
        KLibJob* operator->() const { return m_job; }
        explicit operator bool() const { return m_job != nullptr; }
        // Forgets the job before releasing it: the release may run code that
        // reaches this record again.
        void Reset() {
            if (KLibJob* job = std::exchange(m_job, nullptr)) job->Release();
        }

    private:
        KLibJob* m_job = nullptr;
    };

    struct TaskRecord {
        std::int32_t kind = 0;
        std::int32_t key = 0;
        HeldJob job;
    };
    // The removals queued on a job, in the order they were posted; for a job
    // posted more than once the last one counts.
    using RemovalList = std::vector<TaskRecord>;

    // The four callbacks with which Update walks an added or removed subtree.
    void BeginVisit(KLibJob* job);
    void ActivateVisit(KLibJob* job);
    void EndVisit(KLibJob* job);
    void MovedVisit(KLibJob* job);
    void WalkSubtree(KLibJob* top, void (KLibJob::*visit)(KLibJob*), bool preOrder);

    void ApplyRemovals();
    void ApplyAdditions();
    // Runs the leave hooks of the child at the cursor, then drops it.
    void RemoveChild(EnumHandle& cursor, KLibJob* child, bool end, bool movedAway);

    // Moves `child` from its current parent to this active job.
    void MoveChildHere(KLibJob* child, std::int32_t key);
    // Drops the additions of `job` queued here (or not yet applied by the
    // running pass); the kind of the last one dropped, or 0 when none was.
    std::int32_t DropQueuedAdditions(KLibJob* job);
    void InsertChild(std::int32_t key, KLibJob* job);
    // Erases one entry, first moving every open enumeration past it.
    void EraseChildEntry(Children::iterator entry);
    void EraseFirstEntryOf(KLibJob* job);

    EnumHandle* OpenHandle(bool reverse);
    void LinkHandle(EnumHandle* handle);
    void UnlinkHandle(EnumHandle* handle);
    bool CheckHandle(EnumHandle* handle, bool reverse);
    void CloseHandle(EnumHandle* handle);

    Children m_children;
    std::vector<TaskRecord> m_additions;
    RemovalList m_removals;
    KLibJob* m_parent = nullptr;
    KLibRootJob* m_root = nullptr;
    std::int32_t m_key = 0;
    std::uint8_t m_keepAlive = 0;
    std::uint32_t m_kind = 0;
    // The additions the running pass is applying, and the index of the next
    // one; a move can still withdraw those not yet applied.
    std::vector<TaskRecord>* m_applying = nullptr;
    std::size_t m_applyingNext = 0;
    // Open enumerations of this job's children. One handle lives in the job
    // itself, so the frame's walk (one open enumeration per job at a time)
    // allocates nothing.
    EnumHandle* m_openHandles = nullptr;
    EnumHandle m_ownHandle;
    bool m_ownHandleInUse = false;
    bool m_changesOnSchedule = false;
    // The count of jobs held once when the last sweep for unreferenced
    // children began; 0 before the first sweep.
    std::uint64_t m_sweptAt = 0;
    ref_ptr<KLibMicroThread> m_thread;
};
