/*
 * Converts between a list's value range and the y of a thumb on a vertical track, and drives the
 * thumb by dragging. SetRange stores the range and track that the conversions read, so it has to
 * run before them. A press records the cursor and thumb positions; OnInput then turns pointer
 * movement into a new y and reports the matching value through the callback. UpdateStateImage
 * carries the thumb's shown cell over to the optional grip sprites.
 */
#include "ui/scroll_pick.h"

#include <algorithm>
#include <utility>

#include "device/input.h"
#include "device/mouse.h"
#include "kernel/interface_mng.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"
#include "sprite/picture/bg_info.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/picture_cells.h"

namespace {

// (1 - f) x from + f x to in single precision, truncated: the point a
// fraction f of the way, as the thumb's maps compute it.
std::int32_t Interpolate(std::int32_t from, std::int32_t to, float f) {
    return TruncToInt32((1.0f - f) * static_cast<float>(from) + f * static_cast<float>(to));
}

// The published keyboard service with a reference for the caller, or empty.
ref_ptr<IKInput> PublishedInput() {
    ref_ptr<IKInput> input;
    IKInterfaceMng* mng = GetInterfaceMng();
    IUnknown* object = nullptr;
    if (mng && SUCCEEDED(mng->QueryInstance(IID_IKInput, reinterpret_cast<void**>(&object))) && object) {
        input.ResetCom(static_cast<IKInput*>(object));
        object->Release();
    }
    return input;
}

}  // namespace

AvgScrollPick::AvgScrollPick(IKBg* picture, AvgUICallback callback, const AvgUICallbackStatus& record,
                             bool reversed)
    : AVGZoomButton(picture, kTypeLatch, false),
      m_reversed(reversed),
      m_callback(std::move(callback)),
      m_record(record) {
    KLibBgInfo info(picture);
    KLibRect cell;
    info.GetPatternRect(0, &cell);
    m_cellWidth = PositiveSpan(cell.left, cell.right);
    m_cellHeight = PositiveSpan(cell.top, cell.bottom);
    m_resizable = picture && info.GetLayerCount("%zoom") > 0;
}

AvgScrollPick::~AvgScrollPick() { DropGrip(); }

void AvgScrollPick::SetPosition(const KLibVector3& position) {
    SetPositionXYZ(TruncToInt32(position.x), TruncToInt32(position.y), TruncToInt32(position.z));
}

void AvgScrollPick::SetPositionXYZ(std::int32_t x, std::int32_t y, std::int32_t z) {
    // SetPosition, SetThumbPos and SetRange all place the thumb through here, so this clamp is
    // what keeps it on the track.
    AVGZoomButton::SetPositionXYZ(x, ClampToTrack(y), z);
}

void AvgScrollPick::SetSizeFrom(const KLibSize& size) { AVGZoomButton::SetSize(size.width, size.height); }

std::int32_t AvgScrollPick::TrackLast() const { return Difference(m_trackEnd, m_thumbLength); }

std::int32_t AvgScrollPick::ClampToTrack(std::int32_t y) const {
    // Not std::clamp: a thumb longer than its track has its last position
    // before the start, and then the last position wins.
    return std::min(std::max(y, m_trackStart), TrackLast());
}

// Example: min 0, content end 1000, track 100 to 500 and view 200 give a range of 0 to 800, a
// resizable thumb of 80 (if its cell is no taller) and a last position of 420.
void AvgScrollPick::SetRange(std::int32_t min, std::int32_t contentEnd, std::int32_t trackStart,
                             std::int32_t trackEnd, std::int32_t viewLength) {
    m_rangeMin = min;
    m_viewLength = viewLength;
    m_trackStart = trackStart;
    m_trackEnd = trackEnd;
    m_rangeMax = std::max(min, Difference(contentEnd, viewLength));
    // Reads the range and track set above, and its result feeds TrackLast. Placing the thumb again
    // at its own position comes last because the clamp needs the new length.
    m_thumbLength = ThumbLengthFor(contentEnd);
    AVGZoomButton::SetSize(m_cellWidth, m_thumbLength);
    SetPosition(*GetPositionPtr());
}

std::int32_t AvgScrollPick::ThumbLengthFor(std::int32_t contentEnd) const {
    if (!m_resizable) return m_cellHeight;
    const std::int64_t track = static_cast<std::int64_t>(m_trackEnd) - m_trackStart;
    const std::int64_t content = static_cast<std::int64_t>(contentEnd) - m_rangeMin;
    // A negative view length can leave an empty content with a range; the
    // thumb then fills the track as for an empty range.
    if (m_rangeMax == m_rangeMin || content <= 0) return Difference(m_trackEnd, m_trackStart);
    // 64-bit, as track times view can overflow 32 bits: 400 * 200 / 1000 = 80. The cell height is
    // applied before the track, so on a track shorter than the cell the track wins.
    std::int64_t length = track * m_viewLength / content;
    length = std::max<std::int64_t>(length, m_cellHeight);
    length = std::min(length, track);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, INT32_MIN, INT32_MAX));
}

// With range 0 to 800 and positions 100 to 420, value 200 is a quarter of the way and gives y 180;
// reversed, the ends swap and it gives 340. Past the two tests d is at least 0 and below r, so the
// division never meets zero.
std::int32_t AvgScrollPick::ValueToPos(std::int32_t value) const {
    std::int32_t start = m_trackStart;
    std::int32_t end = TrackLast();
    if (m_reversed) std::swap(start, end);
    const std::int64_t d = static_cast<std::int64_t>(value) - m_rangeMin;
    const std::int64_t r = static_cast<std::int64_t>(m_rangeMax) - m_rangeMin;
    if (start == end) return start;
    if (d >= r) return end;
    if (d < 0) return start;
    return Interpolate(start, end, static_cast<float>(d) / static_cast<float>(r));
}

// The inverse of ValueToPos: y 180 in the same example gives 200, or 600 when reversed. The
// position need not be clamped first, since one outside the track gives the value at that end.
std::int32_t AvgScrollPick::PosToValue(std::int32_t pos) const {
    std::int32_t low = m_rangeMin;
    std::int32_t high = m_rangeMax;
    if (m_reversed) std::swap(low, high);
    const std::int64_t d = static_cast<std::int64_t>(pos) - m_trackStart;
    const std::int64_t r = static_cast<std::int64_t>(m_trackEnd) - m_thumbLength - m_trackStart;
    if (low == high) return low;
    if (d >= r) return high;
    if (d < 0) return low;
    return Interpolate(low, high, static_cast<float>(d) / static_cast<float>(r));
}

void AvgScrollPick::SetThumbPos(std::int32_t y) {
    const std::int32_t x = TruncToInt32(GetPositionPtr()->x);
    SetPositionXYZ(x, ClampToTrack(y), 0);
}

void AvgScrollPick::SetValue(std::int32_t value) {
    // The drag reports values while it runs; an owner answering with SetValue would otherwise pull
    // the thumb away from the pointer.
    if (m_dragging) return;
    SetThumbPos(ValueToPos(std::clamp(value, m_rangeMin, m_rangeMax)));
}

KLibSpriteBg* AvgScrollPick::Grip() { return m_grip.Get(); }

KLibSpriteBg* AvgScrollPick::GripOverlay() { return m_gripOverlay.Get(); }

void AvgScrollPick::OnPressStart(bool /*byMouse*/) {
    m_dragging = true;
    m_cursorAtPress = PolledCursor();
    const KLibVector3* position = GetPositionPtr();
    m_thumbAtPress = KLibPoint{TruncToInt32(position->x), TruncToInt32(position->y)};
}

KLibPoint AvgScrollPick::PolledCursor() const {
    // The root job hands the keyboard only to sprites that navigate, so the
    // thumb asks the published service; the mouse is the fallback.
    ref_ptr<IKInput> input = PublishedInput();
    const KLibPoint* cursor = input ? input->GetCursorPos() : nullptr;
    if (!cursor && m_mouse) cursor = m_mouse->GetPos();
    return cursor ? *cursor : KLibPoint{};
}

bool AvgScrollPick::OnInput(std::uint32_t flags, IKMouse* mouse, IKInput* keyboard) {
    // Set before the base call because a press start inside it may need the mouse for
    // PolledCursor; cleared afterwards so that no pointer outlives the call.
    m_mouse = mouse;
    const bool result = AVGZoomButton::OnInput(flags, mouse, keyboard);
    m_mouse = nullptr;
    if (!m_dragging || !mouse || !mouse->HasMoved()) return result;
    const KLibPoint* pointer = mouse->GetPos();
    if (!pointer) return result;
    // Measured from the press, not from the last move, so rounding and clamping do not build up.
    // Thumb at 180, pressed at 190, pointer now at 230: y is 220, which reports 300 in the example
    // range.
    const std::int32_t y = AddClampedInt32(m_thumbAtPress.y, Difference(pointer->y, m_cursorAtPress.y));
    SetThumbPos(y);
    AvgUICallbackStatus copy = m_record;
    // The value goes behind those the record already holds, on a copy, so m_record does not grow
    // with each move.
    copy.values.push_back(PosToValue(y));
    if (m_callback) m_callback(copy);
    return result;
}

void AvgScrollPick::OnPressState(bool /*cancelled*/, bool /*byMouse*/) {
    m_dragging = false;
    SetOn(false);
}

void AvgScrollPick::DropGrip() {
    for (ref_ptr<KLibSpriteBg>* sprite : {&m_grip, &m_gripOverlay}) {
        // Detaches a sprite only while it is still a child of this thumb; the reference is dropped
        // either way.
        if (*sprite && (*sprite)->GetParent() == this) (*sprite)->Detach();
        sprite->Reset();
    }
}

void AvgScrollPick::SetGripImage(IKBg* picture) {
    DropGrip();
    if (!picture) return;
    if (FAILED(CreateSpriteBg(m_grip)) || !m_grip) return;
    m_grip->SetBg(picture);
    AddChild(m_grip.Get(), 0);
    StateCells cells;
    // Only the answer about the additive overlay is used. The cells are discarded because the grip
    // follows the thumb's own shown cell.
    if (!BuildStateCells(picture, cells)) return;
    if (FAILED(CreateSpriteBg(m_gripOverlay)) || !m_gripOverlay) return;
    m_gripOverlay->SetBg(picture);
    m_gripOverlay->SetBltMode(kBltAdditive);
    m_gripOverlay->SetVisible(false);
    AddChild(m_gripOverlay.Get(), 0);
}

bool AvgScrollPick::ShowGripCell(KLibSpriteBg& sprite, std::int32_t index) {
    if (index == -1) {
        sprite.SetVisible(false);
        return false;
    }
    // Goes back to pattern cell 0 first, so that the shift counts from there and not from the cell
    // shown last.
    sprite.SetPattern(0);
    KLibRect cell;
    sprite.GetSourceRect(&cell);
    const KLibRect shown = ShiftRect(cell, CellStep(cell, index));
    sprite.SetSourceRect(&shown);
    sprite.SetVisible(true);
    return true;
}

void AvgScrollPick::UpdateStateImage() {
    AVGZoomButton::UpdateStateImage();
    // Read after the base has updated the thumb's look, so that the grip does not lag a state
    // behind.
    const StateCell& cell = GetShownCell();
    if (m_grip && ShowGripCell(*m_grip, cell.primary)) m_grip->SetOpacity(cell.opacity);
    if (m_gripOverlay) ShowGripCell(*m_gripOverlay, cell.overlay);
    if (m_grip) CentreGrip();
}

// Needs a grip. Each half is truncated by itself: height 80 with a grip of 21 gives 40 - 10 = 30.
// A grip larger than the thumb gets a negative offset and sticks out on both sides; the overlay
// shares the grip's position.
void AvgScrollPick::CentreGrip() {
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetSize(width, height);
    std::int32_t gripWidth = 0;
    std::int32_t gripHeight = 0;
    m_grip->GetSize(gripWidth, gripHeight);
    const std::int32_t x = Difference(width / 2, gripWidth / 2);
    const std::int32_t y = Difference(height / 2, gripHeight / 2);
    m_grip->SetPositionXYZ(x, y, 0);
    if (m_gripOverlay) m_gripOverlay->SetPositionXYZ(x, y, 0);
}
