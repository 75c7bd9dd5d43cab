/*
 * Works out the rectangles of one presentation without touching a surface. Both planning functions
 * sort the view into three cases: nothing of the frame to show gives a white fill, a view of the
 * mode's size gives a copy of the dirty part, and another size gives a stretch of the whole
 * visible part. Black bands then cover what the picture leaves free. The presenter's plan limits
 * its bands to the dirty rectangle, while the window's plan fills them over the whole client area
 * each time.
 */
#include "device/display/present_plan.h"

#include <algorithm>

namespace {

// Inverted rectangles count as empty too, which the results of Intersect rely on.
bool IsEmpty(const KLibRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }
std::int32_t Width(const KLibRect& rect) { return rect.right - rect.left; }
std::int32_t Height(const KLibRect& rect) { return rect.bottom - rect.top; }

// Rectangles that do not meet give an inverted result: 0 to 10 with 20 to 30 yields left 20 and
// right 10. Test it with IsEmpty before using its size.
KLibRect Intersect(const KLibRect& a, const KLibRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

KLibRect Offset(const KLibRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void AddClipped(std::vector<KLibRect>& list, const KLibRect& rect, const KLibRect& clip) {
    const KLibRect clipped = Intersect(rect, clip);
    if (!IsEmpty(clipped)) list.push_back(clipped);
}

// The four bands of `outer` around `inner` (top and bottom full width, the
// sides between them), each clipped to `clip`.
void AddBandsAround(std::vector<KLibRect>& list, const KLibRect& outer, const KLibRect& inner, const KLibRect& clip) {
    // The clamps keep the bands inside outer and free of overlap even if inner sticks out or is
    // empty. Outer itself must not be inverted, as std::clamp needs its low bound no greater than
    // its high one. Inner 100,50 to 700,550 in 800 x 600 gives bands of 50 rows above and below
    // and 100 columns at each side.
    const std::int32_t top = std::clamp(inner.top, outer.top, outer.bottom);
    const std::int32_t bottom = std::clamp(inner.bottom, top, outer.bottom);
    const std::int32_t left = std::clamp(inner.left, outer.left, outer.right);
    const std::int32_t right = std::clamp(inner.right, left, outer.right);
    AddClipped(list, {outer.left, outer.top, outer.right, top}, clip);
    AddClipped(list, {outer.left, bottom, outer.right, outer.bottom}, clip);
    AddClipped(list, {outer.left, top, left, bottom}, clip);
    AddClipped(list, {right, top, outer.right, bottom}, clip);
}

// Compares sizes only; a view that is merely moved still counts as unscaled.
bool IsViewScaled(const PresentFrame& frame) {
    return Width(frame.view) != frame.modeWidth || Height(frame.view) != frame.modeHeight;
}

KLibRect FrameRect(const PresentFrame& frame) { return {0, 0, frame.frameWidth, frame.frameHeight}; }
KLibRect ModeRect(const PresentFrame& frame) { return {0, 0, frame.modeWidth, frame.modeHeight}; }

// Where the view's part I lands when the whole view is stretched onto
// `target`, single precision as the presenter's surface is scaled.
KLibRect StretchedPart(const KLibRect& view, const KLibRect& part, const KLibRect& target) {
    // Divides by the view's size, so callers turn away an empty view first.
    const float sx = static_cast<float>(Width(target)) / static_cast<float>(Width(view));
    const float sy = static_cast<float>(Height(target)) / static_cast<float>(Height(view));
    // Each edge is measured from the matching edge of the view, so a part equal to the view lands
    // exactly on the target. With a view 400 wide on a target 800 wide, a part ending at 300 ends
    // at 800 - 100 * 2 = 600. Truncation drops fractions toward the target's edges, which can only
    // widen the picture.
    return {target.left + static_cast<std::int32_t>(static_cast<float>(part.left - view.left) * sx),
            target.top + static_cast<std::int32_t>(static_cast<float>(part.top - view.top) * sy),
            target.right + static_cast<std::int32_t>(static_cast<float>(part.right - view.right) * sx),
            target.bottom + static_cast<std::int32_t>(static_cast<float>(part.bottom - view.bottom) * sy)};
}

}  // namespace

bool PresentPlan::HasCopy() const { return !IsEmpty(source) && !IsEmpty(destination); }

bool PresentPlan::IsStretch() const {
    return Width(source) != Width(destination) || Height(source) != Height(destination);
}

KLibRect PresentPlan::Bounds() const {
    KLibRect bounds{};
    // Keeps the initial rectangle out of the union, which would otherwise stretch the bounds to
    // the origin.
    bool any = false;
    auto add = [&](const KLibRect& rect) {
        if (IsEmpty(rect)) return;
        bounds = any ? KLibRect{std::min(bounds.left, rect.left), std::min(bounds.top, rect.top),
                                std::max(bounds.right, rect.right), std::max(bounds.bottom, rect.bottom)}
                     : rect;
        any = true;
    };
    if (HasCopy()) add(destination);
    for (const KLibRect& rect : white) add(rect);
    for (const KLibRect& rect : black) add(rect);
    return bounds;
}

PresentPlan PlanPresenterFrame(const PresentFrame& frame, const KLibRect& dirty) {
    PresentPlan plan;
    const KLibRect surface = ModeRect(frame);
    if (IsEmpty(frame.view)) {
        plan.white.push_back(surface);
        return plan;
    }
    if (!IsViewScaled(frame)) {
        const KLibRect shown = Intersect(Intersect(frame.view, surface), FrameRect(frame));
        if (IsEmpty(shown)) {
            plan.white.push_back(surface);
            return plan;
        }
        // The presentation pixels that show frame pixels.
        const KLibRect picture = Offset(shown, -frame.view.left, -frame.view.top);
        // From here on the work is in presentation coordinates, and source is moved back into the
        // frame. With the view at -100 to 700, the picture covers 100 to 800; a dirty span of 50
        // to 200 copies frame columns 0 to 100 to 100 to 200 and blackens 50 to 100.
        const KLibRect part = Intersect(dirty, picture);
        if (!IsEmpty(part)) {
            plan.destination = part;
            plan.source = Offset(part, frame.view.left, frame.view.top);
        }
        AddBandsAround(plan.black, surface, picture, dirty);
        return plan;
    }
    const KLibRect shown = Intersect(frame.view, FrameRect(frame));
    if (IsEmpty(shown)) {
        plan.white.push_back(surface);
        return plan;
    }
    // The copy is not cut to the dirty rectangle here; only the black bands are.
    plan.source = shown;
    plan.destination = Intersect(StretchedPart(frame.view, shown, surface), surface);
    AddBandsAround(plan.black, surface, plan.destination, dirty);
    return plan;
}

PresentPlan PlanWindowFrame(const PresentFrame& frame, const WindowPlacementOfFrame& placement,
                            const KLibRect& dirty) {
    PresentPlan plan;
    const KLibRect& client = placement.client;
    const KLibRect& d = placement.destination;
    if (IsEmpty(frame.view)) {
        plan.white.push_back(client);
        return plan;
    }
    if (!IsViewScaled(frame)) {
        const KLibRect shown = Intersect(Intersect(frame.view, ModeRect(frame)), FrameRect(frame));
        if (IsEmpty(shown)) {
            plan.white.push_back(client);
            return plan;
        }
        const KLibRect picture = Offset(shown, -frame.view.left, -frame.view.top);
        // Scales every edge from D's corner and truncates it separately, so rectangles that share
        // an edge still share it afterwards. At scale 1.5 and D's left at 10, the span 3 to 5
        // becomes 14 to 17.
        auto place = [&](const KLibRect& rect) {
            return KLibRect{d.left + static_cast<std::int32_t>(rect.left * placement.scaleX),
                            d.top + static_cast<std::int32_t>(rect.top * placement.scaleY),
                            d.left + static_cast<std::int32_t>(rect.right * placement.scaleX),
                            d.top + static_cast<std::int32_t>(rect.bottom * placement.scaleY)};
        };
        const KLibRect part = Intersect(dirty, picture);
        if (!IsEmpty(part)) {
            // Only the top of the source skips the hidden rows. A part no taller than hiddenRows
            // leaves the source empty, and HasCopy then reports nothing to copy.
            plan.source = {part.left + frame.view.left, part.top + frame.view.top + placement.hiddenRows,
                           part.right + frame.view.left, part.bottom + frame.view.top};
            plan.destination = place(part);
        }
        // Two rings are needed: the client area around D, then the rest of D around the placed
        // picture.
        AddBandsAround(plan.black, client, d, client);
        AddBandsAround(plan.black, d, place(picture), client);
        return plan;
    }
    // A view of another size than the mode: stretched into D.
    const KLibRect shown = Intersect(frame.view, FrameRect(frame));
    if (IsEmpty(shown) || IsEmpty(d)) {
        plan.white.push_back(client);
        return plan;
    }
    plan.source = shown;
    // The placement's scale factors play no part here; the scale follows from the sizes of D and
    // the view.
    plan.destination = StretchedPart(frame.view, shown, d);
    AddBandsAround(plan.black, client, d, client);
    AddBandsAround(plan.black, d, plan.destination, client);
    return plan;
}
