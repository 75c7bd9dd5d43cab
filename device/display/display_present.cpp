// Presentation of one display frame: through the GPU presenter's staging
// picture, or into the client span of the window's surface presenter.
#include <algorithm>
#include <cmath>
#include <vector>

#include "device/display/gd3d9.h"
#include "device/display/klib_display_dx9.h"
#include "device/display/present_plan.h"
#include "device/draw_target.h"
#include "device/menubar.h"
#include "device/multi_rects.h"
#include "image/bg.h"
#include "kernel/root_job.h"
#include "platform/present/gdi_blit.h"
#include "platform/menus/menu_bar.h"
#include "platform/present/presenter.h"
#include "platform/present/renderer_presenter.h"
#include "platform/window/window_geometry.h"

namespace {

platform::WindowRect ToWindowRect(const KLibRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

std::int32_t Width(const KLibRect& rect) { return rect.right - rect.left; }
std::int32_t Height(const KLibRect& rect) { return rect.bottom - rect.top; }

// The picture's pixels as a draw context: its own when it carries one.
platform::DrawContext ContextOf(IKBg* picture) {
    if (platform::DrawContext* own = picture->GetDC()) return *own;
    std::int32_t width = 0;
    std::int32_t height = 0;
    picture->GetSize(&width, &height);
    return {picture->GetPixels(), picture->GetPitch(), width, height};
}

KLibRect Clip(const KLibRect& rect, const KLibRect& bounds) {
    return {std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
            std::min(rect.bottom, bounds.bottom)};
}

bool IsEmpty(const KLibRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// The frame's surface, read by the presenter in place of a copy; held so it
// outlives any change of the frame's target.
class SurfaceSource final : public platform::FrameSource {
public:
    explicit SurfaceSource(IKBg* surface) { m_surface.ResetCom(surface); }
    platform::DrawContext Pixels() override {
        if (!m_surface || !m_surface->GetPixels()) return {};
        return ContextOf(m_surface.Get());
    }

private:
    ref_ptr<IKBg> m_surface;
};

bool SameRect(const KLibRect& a, const KLibRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The client pixels of a stretch from plan.source onto plan.destination that
// read any pixel of `changed` (frame coordinates): its image widened by the
// filter's reach, which is never more than one source pixel beyond a
// destination pixel's own.
KLibRect StretchedImageOf(const PresentPlan& plan, const KLibRect& changed) {
    const double scaleX = static_cast<double>(Width(plan.destination)) / Width(plan.source);
    const double scaleY = static_cast<double>(Height(plan.destination)) / Height(plan.source);
    const auto marginX = static_cast<std::int32_t>(std::ceil(scaleX)) + 2;
    const auto marginY = static_cast<std::int32_t>(std::ceil(scaleY)) + 2;
    const KLibRect image{
        plan.destination.left + static_cast<std::int32_t>(std::floor((changed.left - plan.source.left) * scaleX)) -
            marginX,
        plan.destination.top + static_cast<std::int32_t>(std::floor((changed.top - plan.source.top) * scaleY)) -
            marginY,
        plan.destination.left + static_cast<std::int32_t>(std::ceil((changed.right - plan.source.left) * scaleX)) +
            marginX,
        plan.destination.top + static_cast<std::int32_t>(std::ceil((changed.bottom - plan.source.top) * scaleY)) +
            marginY};
    return Clip(image, plan.destination);
}

}  // namespace

std::int32_t KLibDisplayDx9::MenuOffset() {
    // A full-screen picture moves by the client height the bar took when it
    // appeared, and only while its menu is attached to the window.
    if (!m_current.fullScreen || !m_window) return 0;
    KLibMenubar* menubar = m_window->GetMenubar();
    if (!menubar || !platform::GetMenu(WindowHandle())) return 0;
    return menubar->GetRecordedHeight();
}

void KLibDisplayDx9::PresentFrame(bool runJobs) {
    const std::int32_t menu = MenuOffset();
    platform::WindowRect client;
    if (!platform::GetClientRect(WindowHandle(), &client)) client = {};
    const display_geometry::ViewMapping mapping =
        display_geometry::MapView(client.right - client.left, client.bottom - client.top, menu, m_current.width,
                                  m_current.height);
    m_destination = mapping.destination;
    if (runJobs && m_rootJob) m_rootJob->SetInputRects(&m_destination, &m_appliedView);

    const bool scaled = Width(m_appliedView) != m_current.width || Height(m_appliedView) != m_current.height;
    IKDrawTarget* target = m_rootJob ? m_rootJob->GetCurrentDrawTarget() : nullptr;
    if (!target) return;
    IKBg* surface = target->GetSurface();
    InvalidateFrameChanges(target, surface);
    if (!surface || (!m_dirty.IsDirty() && !scaled)) return;

    if (m_presenter) {
        // The set-up's frame draws nothing yet; a presenter that is not ready
        // keeps everything for its next ready frame.
        if (!runJobs) return;
        if (!m_presenter->IsReady()) {
            Invalidate(nullptr);
            return;
        }
        PresentThroughPresenter(surface, mapping.cut);
        return;
    }
    PresentThroughWindow(surface, runJobs, mapping.cut);
}

// The root job hands over this frame's changes together with the previous
// frame's. What the previous frame changed went into the dirty area then and
// stays there until a present shows it, so while the frame's own target is
// presented frame after frame, only this frame's changes are new: a change is
// presented once, and a frame in which nothing changed presents nothing
// (presenting the previous frame's area again would show the same pixels).
// After anything else (the first frame, a layer's target shown, frames drawn
// that the display did not see) both are taken, as the root job gives them.
void KLibDisplayDx9::InvalidateFrameChanges(IKDrawTarget* target, IKBg* surface) {
    const std::uint64_t drawn = m_rootJob->GetChangeFrameCount();
    const bool ownTarget = target == m_rootJob->GetDrawTarget();
    const bool followsTaken = ownTarget && m_takenOwnTarget && m_takenRootJob == m_rootJob.Get();
    IKMultiRects* changes = m_rootJob->GetFrameDirtyRects();
    if (followsTaken && drawn == m_takenChangeFrames)
        changes = nullptr;
    else if (followsTaken && drawn == m_takenChangeFrames + 1)
        changes = m_rootJob->GetNewFrameChanges();
    m_takenRootJob = m_rootJob.Get();
    m_takenChangeFrames = drawn;
    m_takenOwnTarget = ownTarget;
    if (!changes || !surface) return;
    if (const KLibRect* bounds = changes->GetBounds()) {
        // Clipped first: a dirty area never reaches outside the surface.
        const KLibRect clipped = Clip(*bounds, *surface->GetRect());
        if (!IsEmpty(clipped)) Invalidate(&clipped);
    }
}

void KLibDisplayDx9::DrawPlan(const PresentPlan& plan, const platform::DrawContext& target, IKBg* surface) {
    if (plan.HasCopy()) {
        const platform::DrawContext source = ContextOf(surface);
        if (plan.IsStretch())
            platform::StretchBltHalftone(target, ToWindowRect(plan.destination), source, ToWindowRect(plan.source));
        else
            platform::BitBlt(target, plan.destination.left, plan.destination.top, source, ToWindowRect(plan.source));
    }
    for (const KLibRect& rect : plan.white) platform::FillRect(target, ToWindowRect(rect), platform::kWhiteBrush);
    for (const KLibRect& rect : plan.black) platform::FillRect(target, ToWindowRect(rect), platform::kBlackBrush);
}

void KLibDisplayDx9::DrawStretchedPart(const PresentPlan& plan, const platform::DrawContext& target, IKBg* surface,
                                       const KLibRect& clip) {
    // A view of the target that is only the clip: the stretch keeps its whole
    // mapping and computes the pixels inside the view alone.
    const platform::DrawContext part{
        target.pixels + static_cast<std::ptrdiff_t>(clip.top) * (target.pitch / 4) + clip.left, target.pitch,
        Width(clip), Height(clip)};
    const KLibRect moved{plan.destination.left - clip.left, plan.destination.top - clip.top,
                         plan.destination.right - clip.left, plan.destination.bottom - clip.top};
    platform::StretchBltHalftone(part, ToWindowRect(moved), ContextOf(surface), ToWindowRect(plan.source));
}

std::shared_ptr<platform::FrameSource> KLibDisplayDx9::SourceOf(IKBg* surface) {
    if (std::shared_ptr<platform::FrameSource> shown = m_shownSource.lock(); shown && m_shownSurface == surface)
        return shown;
    auto source = std::make_shared<SurfaceSource>(surface);
    m_shownSource = source;
    m_shownSurface = surface;
    return source;
}

void KLibDisplayDx9::PresentThroughPresenter(IKBg* surface, std::int32_t cut) {
    const KLibRect dirty = m_dirty.IsAllDirty() ? *surface->GetRect() : m_dirty.Union();
    m_dirty.Clear();
    const ::PresentFrame frame{m_appliedView, m_appliedFrame.width, m_appliedFrame.height, m_current.width,
                               m_current.height};
    // A frame presented as it is, the whole surface 1:1 with nothing around
    // it, needs no copy: the presenter reads the surface itself.
    const KLibRect mode{0, 0, m_current.width, m_current.height};
    const PresentPlan whole = PlanPresenterFrame(frame, mode);
    const bool asItIs = m_presenter->CanShowFrameFrom() && whole.HasCopy() && SameRect(whole.source, mode) && SameRect(whole.destination, mode) &&
                        whole.white.empty() && whole.black.empty() && SameRect(*surface->GetRect(), mode);
    const PresentPlan plan = PlanPresenterFrame(frame, dirty);
    if (asItIs && m_presenter->ShowFrameFrom(SourceOf(surface), plan.Bounds())) {
        // Shown from the surface.
    } else if (platform::DrawContext* staging = m_presenter->GetDC()) {
        DrawPlan(plan, *staging, surface);
        const KLibRect touched = plan.Bounds();
        m_presenter->ReleaseDC(&touched);
    }
    if (!m_presenter->Present(cut, Height(m_destination), 0, &m_destination)) Invalidate(nullptr);
}

void KLibDisplayDx9::PresentThroughWindow(IKBg* surface, bool runJobs, std::int32_t cut) {
    platform::Presenter* presenter = platform::GetPresenter(WindowHandle());
    const KLibRect whole = *surface->GetRect();
    // The set-up's frame has no destination yet: unscaled at the origin.
    const KLibRect destination = runJobs ? m_destination : KLibRect{0, 0, Width(whole), Height(whole)};
    double sx = 1.0;
    double sy = 1.0;
    bool stretched = false;
    if (runJobs && Width(whole) > 0 && Height(whole) > 0) {
        sx = static_cast<double>(Width(destination)) / Width(whole);
        sy = static_cast<double>(Height(destination)) / Height(whole);
        stretched = sx != 1.0 || sy != 1.0;
    }
    // A stretched picture is planned whole (every pixel of it as the whole
    // stretch gives it); what changed decides how much of it is redrawn.
    const bool allChanged = m_dirty.IsAllDirty();
    const KLibRect changed = allChanged ? whole : m_dirty.Union();
    if (stretched) Invalidate(nullptr);
    const KLibRect dirty = m_dirty.IsAllDirty() ? whole : m_dirty.Union();
    m_dirty.Clear();
    if (!presenter) return;
    const std::int32_t hidden = sy > 0.0 ? static_cast<std::int32_t>(cut / sy) : 0;
    const platform::DrawContext span = presenter->ClientSpan();
    const KLibRect client{0, 0, span.width, span.height};
    const PresentPlan plan =
        PlanWindowFrame({m_appliedView, m_appliedFrame.width, m_appliedFrame.height, m_current.width, m_current.height},
                        {client, destination, sx, sy, hidden}, dirty);
    // The window keeps what was drawn last: with the placement unchanged
    // since the last whole stretch, only the image of what changed is
    // redrawn, and the black around it stays as it was.
    const StretchedPlacement placement{client, destination, hidden, true};
    const bool samePlacement = m_stretched.drawn && SameRect(m_stretched.client, client) &&
                               SameRect(m_stretched.destination, destination) && m_stretched.hiddenRows == hidden;
    m_stretched = stretched && plan.HasCopy() ? placement : StretchedPlacement{};
    if (stretched && !allChanged && samePlacement && plan.HasCopy() && plan.IsStretch()) {
        const KLibRect part = StretchedImageOf(plan, changed);
        if (IsEmpty(part)) return;
        DrawStretchedPart(plan, span, surface, part);
        presenter->PresentClientRects({ToWindowRect(part)});
        return;
    }
    DrawPlan(plan, span, surface);
    std::vector<platform::WindowRect> touched;
    if (plan.HasCopy()) touched.push_back(ToWindowRect(plan.destination));
    for (const KLibRect& rect : plan.white) touched.push_back(ToWindowRect(rect));
    for (const KLibRect& rect : plan.black) touched.push_back(ToWindowRect(rect));
    presenter->PresentClientRects(touched);
}
