// The root job's frame: the walk that files every job, the change pass and the
// draw pass. The focus and the input pass live in root_job_focus.cpp.
#include "kernel/root_job.h"

#include <algorithm>

#include "device/draw_target.h"
#include "device/input.h"
#include "device/mouse.h"
#include "device/multi_rects.h"
#include "kernel/frame_activity.h"
#include "kernel/interface_mng.h"
#include "kernel/rect.h"
#include "kernel/service_ids.h"
#include "platform/system/clock.h"

namespace {

constexpr std::size_t kReservedSprites = 100000;
constexpr std::size_t kReservedInputs = 10000;
constexpr std::size_t kReservedGroups = 100;
constexpr std::size_t kReservedPathDepth = 64;

IKMultiRects* DirtySetOf(IKDrawTarget* target) { return target ? target->GetDirtyRects() : nullptr; }

// Marks the area a world state covers dirty on the target the state names.
void AddStateToItsTarget(const KLibSpriteDrawState* state) {
    if (!state) return;
    if (IKMultiRects* dirty = DirtySetOf(state->target)) dirty->AddDrawState(state);
}

ref_ptr<IKMultiRects> MakeDirtySet(const KLibRect& frame) {
    ref_ptr<IKMultiRects> set;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibMultiRects, set.GetOutAddress())) || !set) {
        set.Reset();
        return set;
    }
    set->SetupGrid(&frame, &KLibRootJob::kDirtyCellSize);
    return set;
}

}  // namespace

KLibRootJob::KLibRootJob() {
    m_sprites.reserve(kReservedSprites);
    m_inputs.reserve(kReservedInputs);
    m_groups.reserve(kReservedGroups);
    m_walkPath.reserve(kReservedPathDepth);
    m_previousGroups.reserve(kReservedGroups);
    m_counterFrequency = platform::PerformanceFrequency();
    m_fileCallback = MakeCallback(this, &KLibRootJob::FileAndUpdate);
}

KLibRootJob::~KLibRootJob() { Clear(); }

KLibRootJob* KLibRootJob::IsActive() { return this; }

HRESULT KLibRootJob::SetParent(KLibJob*, std::int32_t) { return E_FAIL; }

void KLibRootJob::OnActivate() {}
void KLibRootJob::Exec() {}
void KLibRootJob::KillThread() {}
void KLibRootJob::ThreadMain() {}

HRESULT KLibRootJob::SetDrawEnable(bool enable) {
    m_drawEnabled = enable ? 1 : 0;
    return S_OK;
}

bool KLibRootJob::IsDrawEnable() { return m_drawEnabled != 0; }

HRESULT KLibRootJob::SetFrameSize(const KLibSize* size) {
    if (!size) return S_OK;
    ref_ptr<IKDrawTarget> target;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibDrawTarget2D, target.GetOutAddress())) || !target) {
        // Without a target the frames only walk the tree.
        m_drawTarget.Reset();
        return S_OK;
    }
    m_drawTarget = target;
    target->SetSize(size);
    if (IKMultiRects* dirty = target->GetDirtyRects()) dirty->AddRect(nullptr);
    const KLibSize* stored = target->GetSize();
    const KLibSize surfaceSize = stored ? *stored : *size;
    const KLibRect frame{0, 0, surfaceSize.width, surfaceSize.height};
    m_frameSet = MakeDirtySet(frame);
    m_currentSet = MakeDirtySet(frame);
    m_previousSet = MakeDirtySet(frame);
    m_scheduledSet = MakeDirtySet(frame);
    return S_OK;
}

const KLibSize* KLibRootJob::GetFrameSize() { return m_drawTarget ? m_drawTarget->GetSize() : nullptr; }

HRESULT KLibRootJob::SetDrawTarget(IKDrawTarget* target, bool clear) {
    m_clear = clear ? 1 : 0;
    if (target && target != m_drawTarget.Get()) {
        if (IKMultiRects* dirty = target->GetDirtyRects()) dirty->AddRect(nullptr);
    }
    m_drawTarget.ResetCom(target);
    return S_OK;
}

IKDrawTarget* KLibRootJob::GetDrawTarget() { return m_drawTarget.Get(); }

HRESULT KLibRootJob::SetInputDevices(IKMouse* mouse, IKInput* keyboard) {
    m_mouse.ResetCom(mouse);
    m_keyboard.ResetCom(keyboard);
    return S_OK;
}

HRESULT KLibRootJob::GetInputDevices(IKMouse** mouse, IKInput** keyboard) {
    if (mouse && m_mouse) m_mouse.CopyTo(mouse);
    if (keyboard && m_keyboard) m_keyboard.CopyTo(keyboard);
    return S_OK;
}

HRESULT KLibRootJob::Clear() {
    const std::uint8_t drawEnabled = m_drawEnabled;
    m_drawEnabled = 0;
    RunFrame();
    EnumHandle* handle = EnumChildren();
    while (KLibJob* child = NextChild(handle)) child->Detach();
    EndEnumChildren(handle);
    RunFrame();
    m_drawEnabled = drawEnabled;
    return S_OK;
}

HRESULT KLibRootJob::SetInputRects(const KLibRect* screen, const KLibRect* view) {
    if (screen) m_screenRect = *screen;
    if (view) m_viewRect = *view;
    if (m_mouse) m_mouse->SetRects(&m_screenRect, &m_viewRect);
    return S_OK;
}

HRESULT KLibRootJob::GetInputRects(KLibRect* screen, KLibRect* view) {
    if (screen) *screen = m_screenRect;
    if (view) *view = m_viewRect;
    return S_OK;
}

KLibJob* KLibRootJob::GetFocus() { return m_focus; }

KLibJob* KLibRootJob::GetModalScope() { return m_modalScope; }

KLibJob* KLibRootJob::GetFocusLock() { return m_focusLock; }

IKDrawTarget* KLibRootJob::GetCurrentDrawTarget() {
    return m_groups.empty() ? m_drawTarget.Get() : m_groups.back().target.Get();
}

IKMultiRects* KLibRootJob::GetFrameDirtyRects() { return m_frameSet.Get(); }

IKMultiRects* KLibRootJob::GetNewFrameChanges() { return m_currentSet.Get(); }

std::int64_t KLibRootJob::GetDrawRate() const {
    if (m_drawTimeSum == 0) return 0;
    return kDrawSampleCount * m_counterFrequency / m_drawTimeSum;
}

// The frame.

HRESULT KLibRootJob::RunFrame() {
    m_sprites.clear();
    m_inputs.clear();
    // Last frame's groups (and their targets) stay alive until the walk has
    // ended.
    m_previousGroups.swap(m_groups);
    m_groups.clear();
    m_walkPath.clear();
    VisitPreOrder(this, m_fileCallback.Get());
    m_walkPath.clear();
    m_previousGroups.clear();
    if (!m_drawEnabled || !m_drawTarget) return S_OK;
    switch (m_drawTarget->GetType()) {
        case 1:
            CollectChanges();
            UpdateInput();
            DrawGroups();
            break;
        case 2:
            CollectChanges();
            UpdateInput();
            break;
        default:
            UpdateInput();
            break;
    }
    return S_OK;
}

void KLibRootJob::FileAndUpdate(KLibJob* job) {
    const std::uint32_t kind = job->GetKind();
    // The walk goes parents first: the path to the parent is what remains of
    // the path to the job visited before. A parent not on it (the root has
    // none) leaves the path alone and the entry without a filed parent.
    KLibJob* parent = job->GetParent();
    std::size_t depth = m_walkPath.size();
    while (depth > 0 && m_walkPath[depth - 1].job != parent) --depth;
    KLibJob* filedParent = nullptr;
    std::uint32_t parentKind = 0;
    if (parent && depth > 0) {
        m_walkPath.resize(depth);
        filedParent = parent;
        parentKind = m_walkPath.back().kind;
    }
    // Entries are built in place from their fields: a copy of an entry just
    // written field by field would wait on those stores, once per job.
    m_walkPath.emplace_back(job, kind, filedParent, parentKind);
    // Only jobs that have a draw state take part in drawing and input, so
    // every filed entry has one.
    if ((kind & (kJobKindSprite | kJobKindInput)) && job->GetDrawState()) {
        if (kind & kJobKindSprite) FileSprite(job, kind, filedParent, parentKind);
        if (kind & kJobKindInput) m_inputs.emplace_back(job, kind, filedParent, parentKind);
    }
    job->Update();
}

void KLibRootJob::FileSprite(KLibJob* job, std::uint32_t kind, KLibJob* parent, std::uint32_t parentKind) {
    const std::size_t entry = m_sprites.size();
    m_sprites.emplace_back(job, kind, parent, parentKind);
    if (m_groups.empty()) {
        RenderGroup root;
        root.first = root.last = entry;
        root.target = m_drawTarget;
        m_groups.push_back(std::move(root));
    }
    if ((kind & kJobKindGroupSprite) == kJobKindGroupSprite) {
        KLibJob* effector = job;
        RenderGroup& rootGroup = m_groups.front();
        if (m_groups.size() == 1 && rootGroup.first == entry) rootGroup.first = rootGroup.last = kNoEntry;
        effector->SetOuterTarget(m_groups.back().target.Get());
        if (kind & kJobKindFreezeBelow) {
            for (RenderGroup& group : m_groups) group.frozen = true;
        }
        RenderGroup group;
        group.owner = effector;
        group.first = entry;
        group.target.ResetCom(effector->GetDrawTarget());
        m_groups.push_back(std::move(group));
    }
    m_groups.back().last = entry;
}

void KLibRootJob::CollectChanges() {
    std::swap(m_currentSet, m_previousSet);
    if (m_currentSet) m_currentSet->Clear();
    if (m_scheduledSet) m_scheduledSet->Clear();
    m_changedOffSchedule = false;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        RenderGroup& group = m_groups[g];
        if (group.frozen) continue;
        if (g != 0 && group.owner) {
            const RenderGroup& below = m_groups[g - 1];
            group.owner->MergeOuterDirty(below.frozen ? nullptr : DirtySetOf(below.target.Get()));
        }
        if (group.first == kNoEntry) continue;
        for (std::size_t i = group.first; i <= group.last; ++i) {
            const Entry& entry = m_sprites[i];
            KLibJob* sprite = entry.job;
            const bool changed = sprite->UpdateDrawState(ParentStateOf(entry), group.target.Get());
            if (changed && (entry.kind & kJobKindDraws)) {
                AddStateToItsTarget(sprite->GetDrawState());
                AddStateToItsTarget(sprite->GetPrevDrawState());
                NoteChangeKind(sprite);
            }
        }
    }
}

void KLibRootJob::NoteChangeKind(KLibJob* sprite) {
    if (m_changedOffSchedule) return;
    // Only states drawn straight into the frame share its grid; a step drawn
    // through a layer of its own counts as a change like any other.
    const KLibSpriteDrawState* states[] = {sprite->GetDrawState(), sprite->GetPrevDrawState()};
    bool onSchedule = sprite->ChangesOnSchedule() && m_scheduledSet && m_groups.size() == 1;
    for (const KLibSpriteDrawState* state : states)
        if (state && state->visible && state->target != m_drawTarget.Get()) onSchedule = false;
    if (!onSchedule) {
        m_changedOffSchedule = true;
        return;
    }
    for (const KLibSpriteDrawState* state : states) m_scheduledSet->AddDrawState(state);
}

bool KLibRootJob::ChangedOnlyOnSchedule() {
    if (m_changedOffSchedule || !m_scheduledSet || !m_currentSet) return false;
    const std::int32_t count = m_currentSet->Count();
    const std::int32_t scheduledCount = m_scheduledSet->Count();
    if (count <= 0 || scheduledCount <= 0) return false;
    const KLibRect* changed = m_currentSet->GetRects();
    const KLibRect* scheduled = m_scheduledSet->GetRects();
    if (!changed || !scheduled) return false;
    return std::all_of(changed, changed + count, [&](const KLibRect& rect) {
        return std::any_of(scheduled, scheduled + scheduledCount,
                           [&](const KLibRect& area) { return RectInside(rect, area); });
    });
}

const KLibSpriteDrawState* KLibRootJob::ParentStateOf(const Entry& entry) {
    KLibJob* parent = entry.job->GetParent();
    if (!parent) return nullptr;
    // A job moved during the walk has a parent the walk did not file it
    // under: that parent's kind is read afresh.
    const std::uint32_t parentKind = parent == entry.parent ? entry.parentKind : parent->GetKind();
    return (parentKind & kJobKindSprite) ? parent->GetDrawState() : nullptr;
}

void KLibRootJob::DrawGroups() {
    if (m_groups.empty()) {
        // Nothing was filed: the target's dirty areas are cleared and
        // reported every frame, since nothing empties them.
        IKMultiRects* dirty = DirtySetOf(m_drawTarget.Get());
        const std::int32_t count = dirty ? dirty->Count() : 0;
        const KLibRect* rects = count > 0 ? dirty->GetRects() : nullptr;
        if (rects) {
            if (m_clear) {
                m_drawRects.assign(rects, rects + count);
                for (const KLibRect& rect : m_drawRects) m_drawTarget->Clear(&rect);
            }
            if (m_currentSet) m_currentSet->AddFrom(dirty);
        }
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g) DrawGroup(g);
    if (m_frameSet) {
        // The frame step waits longer after frames that changed nothing, or
        // only what was told ahead (the next step tells its own time).
        const bool changed = !m_currentSet || m_currentSet->Count() > 0;
        frame_activity::NoteDrawn(changed && !ChangedOnlyOnSchedule());
        ++m_changeFrames;
        m_frameSet->Clear();
        if (m_currentSet) m_frameSet->AddFrom(m_currentSet.Get());
        if (m_previousSet) m_frameSet->AddFrom(m_previousSet.Get());
    }
}

void KLibRootJob::PrePostOnly(const RenderGroup& group) {
    if (group.first == kNoEntry) return;
    for (std::size_t i = group.first; i <= group.last; ++i) {
        const Entry& entry = m_sprites[i];
        if (!(entry.kind & kJobKindDraws)) continue;
        KLibJob* sprite = entry.job;
        sprite->PreDraw();
        sprite->PostDraw();
    }
}

void KLibRootJob::DrawGroup(std::size_t index) {
    RenderGroup& group = m_groups[index];
    IKDrawTarget* target = group.target.Get();
    IKMultiRects* dirty = DirtySetOf(target);
    const std::int32_t count = dirty ? dirty->Count() : 0;
    const KLibRect* rects = count > 0 ? dirty->GetRects() : nullptr;
    if (!rects || group.frozen) {
        PrePostOnly(group);
        return;
    }
    // A copy: drawing may add to the set, which would move its list.
    m_drawRects.assign(rects, rects + count);
    IKBg* surface = target->GetSurface();
    if (m_clear && index == 0) {
        // Where the group's first sprite paints every pixel whatever was
        // there (an opaque background), clearing first would change nothing.
        KLibJob* first = nullptr;
        if (group.first != kNoEntry && (m_sprites[group.first].kind & kJobKindDraws)) first = m_sprites[group.first].job;
        for (const KLibRect& rect : m_drawRects)
            if (!first || !first->PaintsOver(surface, first->GetDrawState(), rect)) target->Clear(&rect);
    }
    const std::int64_t start = platform::PerformanceCounter();
    if (group.first != kNoEntry) {
        for (std::size_t i = group.first; i <= group.last; ++i) {
            const Entry& entry = m_sprites[i];
            if (!(entry.kind & kJobKindDraws)) continue;
            KLibJob* sprite = entry.job;
            const KLibSpriteDrawState* state = sprite->GetDrawState();
            sprite->PreDraw();
            if (state->visible) {
                for (const KLibRect& rect : m_drawRects) sprite->Draw(surface, state, &rect);
            }
            sprite->PostDraw();
        }
    }
    RecordDrawSample(platform::PerformanceCounter() - start);
    if (index + 1 == m_groups.size() && m_currentSet) m_currentSet->AddFrom(dirty);
    if (index == 0) {
        dirty->Clear();
    } else if (group.owner) {
        group.owner->EndLayer();
    }
}

void KLibRootJob::RecordDrawSample(std::int64_t ticks) {
    m_drawTimeSum -= m_drawTimeSamples[m_nextSample];
    m_drawTimeSamples[m_nextSample] = ticks;
    m_drawTimeSum += ticks;
    m_nextSample = (m_nextSample + 1) % kDrawSampleCount;
}
