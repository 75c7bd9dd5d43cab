#include "kernel/job.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <utility>

#include "kernel/error_reporter.h"
#include "kernel/fatal_error.h"
#include "kernel/root_job.h"

namespace {

// What a job's micro-thread is made with; its start sets the size asked for.
constexpr std::uint32_t kConstructionStackSize = 32768;

// Counts the releases that left a job with one reference. A child is
// dropped for want of references when the tree's reference is its last; a
// listed child holds the tree's reference, so its count falls to 1 only by a
// release, and while this count stands still no child that a finished sweep
// kept has become droppable: the sweep (a walk over every child on each
// Update of a job) has nothing to find.
std::atomic<std::uint64_t> g_heldOnce{1};

void NoteHeldOnce(ULONG count) {
    if (count == 1) g_heldOnce.fetch_add(1, std::memory_order_relaxed);
}

// A queue's buffer is kept for the next changes unless a large batch grew it:
// a long text's thousands of characters would otherwise hold it for good.
// The largest such buffer waits as the thread's spare for its next large
// batch, which would otherwise grow one step at a time again.
constexpr std::size_t kKeptQueueCapacity = 32;

template <class Records>
Records& SpareQueueBuffer() {
    thread_local Records spare;  // always empty
    return spare;
}

template <class Records>
void KeepQueueBuffer(Records& queue, Records& spent) {
    spent.clear();
    if (!queue.empty()) return;
    if (spent.capacity() <= kKeptQueueCapacity) {
        queue.swap(spent);
        return;
    }
    Records& spare = SpareQueueBuffer<Records>();
    if (spent.capacity() > spare.capacity()) spare.swap(spent);
}

// Before a full queue grows past the kept size, it moves into the thread's
// spare when that is larger.
template <class Records>
void GrowIntoSpare(Records& queue) {
    if (queue.size() < kKeptQueueCapacity || queue.size() < queue.capacity()) return;
    Records& spare = SpareQueueBuffer<Records>();
    if (spare.capacity() <= queue.capacity()) return;
    for (auto& record : queue) spare.push_back(std::move(record));
    queue.clear();
    queue.swap(spare);
}

bool IsDrawingSprite(std::uint32_t kind) {
    return (kind & (kJobKindSprite | kJobKindDraws)) == (kJobKindSprite | kJobKindDraws);
}

}  // namespace

KLibJob::KLibJob() = default;

KLibJob::~KLibJob() {
    // A body still suspended here (the job was deleted without its last
    // release) is unwound while the job's own members still stand.
    m_thread.Reset();
    // No hooks run here. A child whose link still names this job is left
    // without a parent, so that it never reaches back into freed memory; a
    // child moved away keeps its new parent.
    for (auto& entry : m_children) {
        KLibJob* child = entry.second;
        if (child->GetParent() == this) child->SetParent(nullptr, 0);
    }
    for (auto& entry : m_children) entry.second->Release();
    m_children.clear();
    for (TaskRecord& record : m_additions) {
        if (record.job && record.job->GetParent() == this) record.job->SetParent(nullptr, 0);
    }
    while (m_openHandles) {
        EnumHandle* handle = m_openHandles;
        UnlinkHandle(handle);
        if (handle != &m_ownHandle) delete handle;
    }
}

ULONG KLibJob::Release() {
    // The last reference: a suspended body is unwound first, while the whole
    // job still stands, since the body may use its job on the way out. The
    // reference being let go keeps the job alive meanwhile.
    if (m_thread && RefCountForTesting() == 1 && !m_thread->IsRunning()) {
        ref_ptr<KLibMicroThread> thread = m_thread;
        thread->Kill();
    }
    const ULONG count = KLibCounted<IUnknown>::Release();
    NoteHeldOnce(count);
    return count;
}

KLibRootJob* KLibJob::IsActive() { return m_root; }

KLibJob* KLibJob::GetParent() { return m_parent; }

std::int32_t KLibJob::GetKey() { return m_key; }

HRESULT KLibJob::AddChild(KLibJob* child, std::int32_t key) {
    if (!child) return S_OK;
    // A job under itself or under one of its descendants would make the
    // walks endless.
    for (KLibJob* ancestor = this; ancestor; ancestor = ancestor->GetParent()) {
        if (ancestor == child) return S_OK;
    }
    if (!child->HasParent()) {
        PostTask(kTaskAddChild, child, key);
        child->SetParent(this, key);
        if (!IsActive()) Update();
        return S_OK;
    }
    if (child->GetKey() == key) return S_OK;
    if (IsActive()) {
        MoveChildHere(child, key);
        return S_OK;
    }
    child->GetParent()->PostTask(kTaskRemoveMoved, child, 0);
    PostTask(kTaskAddMoved, child, key);
    child->SetParent(this, key);
    Update();
    return S_OK;
}

void KLibJob::MoveChildHere(KLibJob* child, std::int32_t key) {
    const HeldJob hold(child);
    KLibJob* oldParent = child->GetParent();
    // While the child's addition is still queued on the old parent there is
    // no entry to move: the addition itself moves, so the child ends up
    // listed once, with one reference and its begin hooks run once.
    if (const std::int32_t queuedKind = oldParent->DropQueuedAdditions(child)) {
        PostTask(queuedKind, child, key);
        child->SetParent(this, key);
        return;
    }
    const bool joinsActiveTree = !child->IsActive();
    oldParent->PostTask(kTaskEraseNow, child, 0);
    PostTask(kTaskInsertNow, child, key);
    child->SetParent(this, key);
    // Taken from a detached parent, the child joins the active tree here:
    // it becomes active with its begin hooks, as a child added fresh would.
    if (joinsActiveTree) WalkSubtree(child, &KLibJob::BeginVisit, true);
}

HRESULT KLibJob::Detach() {
    if (KLibJob* parent = GetParent()) parent->PostTask(kTaskRemoveChild, this, 0);
    if (!IsActive()) Update();
    return S_OK;
}

bool KLibJob::HasParent() { return GetParent() != nullptr; }

std::uint32_t KLibJob::GetKind() { return m_kind; }

HRESULT KLibJob::SetKind(std::uint32_t kind) {
    m_kind = kind;
    return S_OK;
}

void KLibJob::KeepAlive() { m_keepAlive = 1; }

bool KLibJob::IsKeptAlive() { return m_keepAlive != 0; }

void KLibJob::OnActivate() {}

void KLibJob::Exec() {
    // Held for the resume: the body may give the job a new micro-thread.
    ref_ptr<KLibMicroThread> thread = m_thread;
    if (!thread) return;
    if (!thread->Resume() && m_thread.Get() == thread.Get()) Detach();
}

void KLibJob::KillThread() {
    if (!m_thread) return;
    if (m_thread->IsRunning()) {
        // Called from inside the body (it removed its own job): unwinding
        // here would cut through the tree's update, so the body ends at its
        // next _halt instead.
        m_thread->RequestQuit();
        return;
    }
    m_thread->Kill();
}

void KLibJob::ThreadMain() {}

// A plain job is no sprite.

void KLibJob::InvalidateDrawArea(bool) {}
KLibSpriteDrawState* KLibJob::GetDrawState() { return nullptr; }
KLibSpriteDrawState* KLibJob::GetPrevDrawState() { return nullptr; }
KLibSize* KLibJob::GetSizePtr() { return nullptr; }
bool KLibJob::UpdateDrawState(const KLibSpriteDrawState*, IKDrawTarget*) { return false; }
bool KLibJob::HitTest(const KLibPoint&) { return false; }
void KLibJob::PreDraw() {}
HRESULT KLibJob::Draw(IKBg*, const KLibSpriteDrawState*, const KLibRect*) { return S_OK; }
bool KLibJob::PaintsOver(IKBg*, const KLibSpriteDrawState*, const KLibRect&) { return false; }
void KLibJob::PostDraw() {}
IKDrawTarget* KLibJob::GetDrawTarget() { return nullptr; }
void KLibJob::SetOuterTarget(IKDrawTarget*) {}
void KLibJob::MergeOuterDirty(IKMultiRects*) {}
void KLibJob::EndLayer() {}
bool KLibJob::OnInput(std::uint32_t, IKMouse*, IKInput*) { return false; }
const KLibJob::NavigationRecord* KLibJob::GetNavigation() { return nullptr; }
void KLibJob::OnFocusGained(bool) {}
void KLibJob::OnFocusLost(bool) {}

void KLibJob::CreateThread(std::uint32_t stackSize) {
    ref_ptr<KLibMicroThread> old = m_thread;
    m_thread.Attach(new KLibMicroThread(kConstructionStackSize), true);
    m_thread->Start(new KLibFunctionContainer_v0(this, &KLibJob::ThreadMain), stackSize);
    // A running old body lives on in the step that resumed it: from inside
    // it, it is unwound from here; from a body it resumed, it ends at its
    // next _halt. A suspended old body is killed as its last reference goes.
    if (old && old->IsRunning()) old->Kill();
}

void KLibJob::_halt() {
    if (!m_thread) FatalError("%s", "JOB中から_halt()は呼べません");
    m_thread->Yield();
}

HRESULT KLibJob::PostTask(std::int32_t kind, KLibJob* job, std::int32_t key) {
    if (kind < kTaskAddChild || kind > kTaskEraseNow) {
        g_errorReporter.Show("%s", "不正なタスクです");
        return S_OK;
    }
    if (!job) return S_OK;
    HeldJob hold(job);
    switch (kind) {
        case kTaskAddChild:
        case kTaskAddMoved:
            GrowIntoSpare(m_additions);
            m_additions.push_back(TaskRecord{kind, key, std::move(hold)});
            break;
        case kTaskRemoveChild:
        case kTaskRemoveMoved:
            if (DropQueuedAdditions(job)) {
                // The removal cancelled an addition that never took place.
                job->SetParent(nullptr, 0);
                break;
            }
            GrowIntoSpare(m_removals);
            m_removals.push_back(TaskRecord{kind, key, std::move(hold)});
            break;
        case kTaskInsertNow:
            InsertChild(key, job);
            break;
        case kTaskEraseNow:
            EraseFirstEntryOf(job);
            break;
    }
    return S_OK;
}

std::int32_t KLibJob::DropQueuedAdditions(KLibJob* job) {
    std::int32_t droppedKind = 0;
    for (auto record = m_additions.begin(); record != m_additions.end();) {
        if (record->job.Get() == job) {
            droppedKind = record->kind;
            record = m_additions.erase(record);
        } else {
            ++record;
        }
    }
    if (m_applying) {
        for (std::size_t i = m_applyingNext; i < m_applying->size(); ++i) {
            TaskRecord& record = (*m_applying)[i];
            if (record.job.Get() != job) continue;
            droppedKind = record.kind;
            record.kind = 0;
            record.job.Reset();
        }
    }
    return droppedKind;
}

HRESULT KLibJob::Update() {
    if (IsActive()) Exec();
    // The common frame: nothing queued and no sweep due.
    if (m_additions.empty() && m_removals.empty() &&
        (m_children.empty() || m_sweptAt == g_heldOnce.load(std::memory_order_relaxed)))
        return S_OK;
    do {
        ApplyRemovals();
        ApplyAdditions();
    } while (!m_additions.empty() || !m_removals.empty());
    return S_OK;
}

void KLibJob::ApplyRemovals() {
    // Most updates have no removal queued: nothing is looked up for them.
    RemovalList working;
    working.swap(m_removals);
    if (m_children.empty()) {
        KeepQueueBuffer(m_removals, working);
        return;
    }
    // Nothing queued and no release has left a job with one reference since
    // the last sweep began: every child it kept is still held elsewhere or
    // kept alive, and every child listed since came in held by a queued
    // task or a move, whose release would have counted. (A job with
    // thousands of children, as a long text, would otherwise walk them all
    // on each addition.)
    const std::uint64_t heldOnce = g_heldOnce.load(std::memory_order_relaxed);
    if (working.empty() && m_sweptAt == heldOnce) {
        KeepQueueBuffer(m_removals, working);
        return;
    }
    // The queued jobs sorted once, each with its last posting, so that the
    // walk finds a child's removal by a binary search instead of one lookup
    // structure entry made and freed per posting.
    struct Queued {
        KLibJob* job;
        std::size_t record;
    };
    // The thread's scratch list is borrowed (a nested pass, from a leave
    // hook, finds it empty and makes its own).
    thread_local std::vector<Queued> scratch;
    std::vector<Queued> queued;
    queued.swap(scratch);
    queued.clear();
    queued.reserve(working.size());
    for (std::size_t i = 0; i < working.size(); ++i) queued.push_back(Queued{working[i].job.Get(), i});
    std::sort(queued.begin(), queued.end(), [](const Queued& a, const Queued& b) {
        return a.job != b.job ? std::less<KLibJob*>()(a.job, b.job) : a.record < b.record;
    });
    // Of the postings of one job, the last.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        if (i + 1 < queued.size() && queued[i + 1].job == queued[i].job) continue;
        queued[kept++] = queued[i];
    }
    queued.resize(kept);
    std::size_t unmatched = kept;
    constexpr std::size_t kTaken = static_cast<std::size_t>(-1);

    EnumHandle cursor;
    cursor.owner = this;
    cursor.position = m_children.begin();
    LinkHandle(&cursor);
    while (cursor.position != m_children.end()) {
        KLibJob* child = cursor.position->second;
        bool remove = false;
        bool end = false;
        bool movedAway = false;
        // Read, not an AddRef and Release pair: that pair would itself
        // count as a job held once.
        if (!child->IsKeptAlive() && child->RefCountForTesting() == 1) remove = end = true;
        TaskRecord record;
        if (unmatched > 0) {
            const auto found = std::lower_bound(
                queued.begin(), queued.end(), child,
                [](const Queued& entry, KLibJob* job) { return std::less<KLibJob*>()(entry.job, job); });
            if (found != queued.end() && found->job == child && found->record != kTaken) {
                record = std::move(working[found->record]);
                found->record = kTaken;
                --unmatched;
                if (record.kind == kTaskRemoveChild) {
                    remove = end = true;
                } else if (record.kind == kTaskRemoveMoved) {
                    remove = movedAway = true;
                    end = false;
                }
            }
        }
        if (!remove) {
            ++cursor.position;
            continue;
        }
        RemoveChild(cursor, child, end, movedAway);
    }
    UnlinkHandle(&cursor);
    // Noted once the sweep is whole: a sweep nested in a leave hook still
    // walks while this one is under way.
    m_sweptAt = heldOnce;
    KeepQueueBuffer(m_removals, working);
    if (queued.capacity() > scratch.capacity()) queued.swap(scratch);
}

void KLibJob::RemoveChild(EnumHandle& cursor, KLibJob* child, bool end, bool movedAway) {
    cursor.moved = false;
    if (IsActive()) WalkSubtree(child, end ? &KLibJob::EndVisit : &KLibJob::MovedVisit, false);
    // A hook that moved the child elsewhere took its entry (and the tree's
    // reference) with it.
    if (cursor.moved) return;
    if (!movedAway && child->GetParent() == this) child->SetParent(nullptr, 0);
    EraseChildEntry(cursor.position);
    child->Release();
}

void KLibJob::ApplyAdditions() {
    if (m_additions.empty()) return;
    std::vector<TaskRecord> working;
    working.swap(m_additions);
    std::vector<TaskRecord>* outerApplying = m_applying;
    const std::size_t outerNext = m_applyingNext;
    m_applying = &working;
    for (std::size_t i = 0; i < working.size(); ++i) {
        m_applyingNext = i + 1;
        // A move may withdraw a later record while this one's hooks run; the
        // vector itself never grows here.
        if (!working[i].job) continue;
        KLibJob* job = working[i].job.Get();
        const std::int32_t kind = working[i].kind;
        const std::int32_t key = working[i].key;
        job->AddRef();
        job->SetParent(this, key);
        InsertChild(key, job);
        if (IsActive()) {
            WalkSubtree(job, kind == kTaskAddChild ? &KLibJob::BeginVisit : &KLibJob::ActivateVisit, true);
        }
    }
    m_applying = outerApplying;
    m_applyingNext = outerNext;
    KeepQueueBuffer(m_additions, working);
}

void KLibJob::WalkSubtree(KLibJob* top, void (KLibJob::*visit)(KLibJob*), bool preOrder) {
    ref_ptr<VisitCallback> callback = MakeCallback(this, visit);
    if (preOrder) {
        VisitPreOrder(top, callback.Get());
    } else {
        VisitPostOrder(top, callback.Get());
    }
}

void KLibJob::BeginVisit(KLibJob* job) {
    job->Activate(IsActive());
    job->OnActivate();
}

void KLibJob::ActivateVisit(KLibJob* job) { job->Activate(IsActive()); }

void KLibJob::EndVisit(KLibJob* job) {
    job->KillThread();
    if (IsDrawingSprite(job->GetKind())) job->InvalidateDrawArea(true);
    if (KLibRootJob* root = job->IsActive()) root->ForgetJob(job);
    job->Deactivate();
}

void KLibJob::MovedVisit(KLibJob* job) {
    if (IsDrawingSprite(job->GetKind())) job->InvalidateDrawArea(false);
    // A job moved out of the active tree may be freed with its new parent:
    // the root job must not keep naming it.
    if (KLibRootJob* root = job->IsActive()) root->ForgetJob(job);
    job->Deactivate();
}

HRESULT KLibJob::SetParent(KLibJob* parent, std::int32_t key) {
    m_parent = parent;
    m_key = key;
    return S_OK;
}

void KLibJob::Activate(KLibRootJob* root) { m_root = root; }

void KLibJob::Deactivate() { m_root = nullptr; }

HRESULT KLibJob::VisitPreOrder(KLibJob* job, VisitCallback* callback) {
    callback->Invoke(job);
    // A job without children when its enumeration would open has nothing to
    // give it: most jobs of a frame's walk are leaves, and skip the handle.
    if (job->m_children.empty()) return S_OK;
    EnumHandle* handle = job->EnumChildren();
    while (KLibJob* child = job->NextChild(handle)) VisitPreOrder(child, callback);
    job->EndEnumChildren(handle);
    return S_OK;
}

HRESULT KLibJob::VisitPostOrder(KLibJob* job, VisitCallback* callback) {
    EnumHandle* handle = job->EnumChildrenReverse();
    while (KLibJob* child = job->PrevChild(handle)) VisitPostOrder(child, callback);
    job->EndEnumChildrenReverse(handle);
    callback->Invoke(job);
    return S_OK;
}

void KLibJob::InsertChild(std::int32_t key, KLibJob* job) {
    // A multimap inserts after every entry with the same key; most children
    // join at the end (a text's characters), where the hint makes that O(1).
    m_children.emplace_hint(m_children.end(), key, job);
}

void KLibJob::EraseChildEntry(Children::iterator entry) {
    for (EnumHandle* handle = m_openHandles; handle; handle = handle->nextOpen) {
        if (handle->position == entry) {
            handle->position = std::next(entry);
            handle->moved = true;
        }
    }
    m_children.erase(entry);
}

void KLibJob::EraseFirstEntryOf(KLibJob* job) {
    for (auto entry = m_children.begin(); entry != m_children.end(); ++entry) {
        if (entry->second == job) {
            EraseChildEntry(entry);
            return;
        }
    }
}

std::size_t KLibJob::CountChildEntries(const KLibJob* child) const {
    std::size_t count = 0;
    for (const auto& entry : m_children) {
        if (entry.second == child) ++count;
    }
    return count;
}

// Enumeration handles.

KLibJob::EnumHandle* KLibJob::OpenHandle(bool reverse) {
    EnumHandle* handle;
    if (!m_ownHandleInUse) {
        m_ownHandleInUse = true;
        handle = &m_ownHandle;
    } else {
        handle = new EnumHandle;
    }
    handle->reverse = reverse ? 1 : 0;
    handle->owner = this;
    handle->position = reverse ? m_children.end() : m_children.begin();
    handle->moved = false;
    LinkHandle(handle);
    return handle;
}

void KLibJob::LinkHandle(EnumHandle* handle) {
    handle->prevOpen = nullptr;
    handle->nextOpen = m_openHandles;
    if (m_openHandles) m_openHandles->prevOpen = handle;
    m_openHandles = handle;
}

void KLibJob::UnlinkHandle(EnumHandle* handle) {
    if (handle->prevOpen) {
        handle->prevOpen->nextOpen = handle->nextOpen;
    } else {
        m_openHandles = handle->nextOpen;
    }
    if (handle->nextOpen) handle->nextOpen->prevOpen = handle->prevOpen;
    handle->prevOpen = handle->nextOpen = nullptr;
}

bool KLibJob::CheckHandle(EnumHandle* handle, bool reverse) {
    if (handle && handle->owner == this && (handle->reverse != 0) == reverse) return true;
    g_errorReporter.Show("%s", "KLibJob::列挙ハンドルが異常です");
    return false;
}

void KLibJob::CloseHandle(EnumHandle* handle) {
    UnlinkHandle(handle);
    handle->owner = nullptr;
    if (handle == &m_ownHandle) {
        m_ownHandleInUse = false;
    } else {
        delete handle;
    }
}

KLibJob::EnumHandle* KLibJob::EnumChildren() { return OpenHandle(false); }

KLibJob* KLibJob::NextChild(EnumHandle* handle) {
    if (!CheckHandle(handle, false)) return nullptr;
    if (handle->position == m_children.end()) return nullptr;
    KLibJob* child = handle->position->second;
    ++handle->position;
    return child;
}

HRESULT KLibJob::EndEnumChildren(EnumHandle* handle) {
    if (CheckHandle(handle, false)) CloseHandle(handle);
    return S_OK;
}

KLibJob::EnumHandle* KLibJob::EnumChildrenReverse() { return OpenHandle(true); }

KLibJob* KLibJob::PrevChild(EnumHandle* handle) {
    if (!CheckHandle(handle, true)) return nullptr;
    if (handle->position == m_children.begin()) return nullptr;
    --handle->position;
    return handle->position->second;
}

HRESULT KLibJob::EndEnumChildrenReverse(EnumHandle* handle) {
    if (CheckHandle(handle, true)) CloseHandle(handle);
    return S_OK;
}
