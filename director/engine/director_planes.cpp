// The display planes of a page: what changed against the previous page, and
// the rebuild of the event picture, the background, the stands and the
// overlay.
#include <string>

#include "data/cdb_data.h"
#include "data/csv_read_number.h"
#include "director/engine/sc_director.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "image/bg_helpers.h"
#include "kernel/logical_screen.h"
#include "kernel/numeric.h"
#include "kernel/string_util.h"
#include "sprite/picture/sprite_bg.h"
#include "ui/sc_text_window.h"

namespace {

// Works out which planes differ between two pages and rebuilds them on the director's layers.
// ComparePlanes only reports the differences as bits, while BuildPlanes sets the pictures and
// returns the bits of what it changed; both use the same change tests, so these must stay shared.
// An event picture excludes the background and the stands, and the overlay is handled
// independently of it. Stands go through the stand manager, which needs its touched marks cleared,
// set again and then evaluated in that order.
constexpr std::int32_t kPlaneStandSlots = 10;
constexpr std::int32_t kOverlayFlags = 5;
constexpr std::int32_t kAnchorCentre = 34;

// Number 0 means no event picture, which is also what a missing plane yields.
struct CgState {
    std::int32_t number = 0;
    std::string postfix;
    PlaneInfo info;
};

// Creates the node on a page that lacks it, so the change tests take a null plane as "no previous
// page".
IKCDBNode* PlaneOf(IKCDBNode* page) { return page ? page->GetOrCreateNode("plane") : nullptr; }

std::string TextAt(IKCDBNode* node, const char* path) {
    if (!node) return {};
    const char* text = node->GetString(path);
    return text ? text : "";
}

std::int32_t LongAt(IKCDBNode* node, const char* path) { return node ? node->GetLong(path) : 0; }

PlaneInfo InfoAt(IKCDBNode* plane, const char* path) {
    PlaneInfo info;
    if (plane) KLibScDirector::ReadPlaneInfo(plane->FindNode(path), &info);
    return info;
}

CgState ReadCg(IKCDBNode* plane) {
    CgState cg;
    if (!plane) return cg;
    cg.number = LongAt(plane, "cg/no");
    cg.postfix = TextAt(plane, "cg/view_postfix");
    cg.info = InfoAt(plane, "cg/plane_info");
    return cg;
}

// The first page counts as changed even without a picture. From 0 to 0 the postfix and placement
// are ignored, as nothing shows them; from 5 to 5 either one makes a change.
bool CgChanged(IKCDBNode* prevPlane, const CgState& cur, const CgState& prev) {
    if (!prevPlane) return true;
    if (cur.number != prev.number) return true;
    if (cur.number == 0) return false;
    return !(cur.info == prev.info) || cur.postfix != prev.postfix;
}

// An event picture on the previous page forces a change even for the same number, because
// BuildPlanes emptied the "bg" layer when it showed that picture.
bool BgChanged(IKCDBNode* prevPlane, const CgState& prevCg, std::int32_t bg, std::int32_t prevBg,
               const PlaneInfo& info, const PlaneInfo& prevInfo) {
    if (!prevPlane || prevCg.number != 0 || bg != prevBg) return true;
    return bg != 0 && !(info == prevInfo);
}

// Looks the slot up without creating it, so null tells an absent slot from one with an empty name.
IKCDBNode* SlotOf(IKCDBNode* plane, std::int32_t n) {
    return plane ? plane->FindNode(FormatString("stand/%d", n).c_str()) : nullptr;
}

// Draws the sprite's picture scaled by the zoom and the table factor and
// moved by the placement, about the screen centre, into a black picture of
// the same size, which the sprite then shows.
void RenderZoom(KLibSpriteBg* sprite, const PlaneInfo& info, float defZoom) {
    IKBg* shown = nullptr;
    if (FAILED(sprite->GetBg(&shown, nullptr)) || !shown) return;
    // The sprite's picture comes with a reference of its own, which is released once source holds
    // one.
    ref_ptr<IKBg> source;
    source.ResetCom(shown);
    shown->Release();
    const KLibSize size = *source->GetExtent();
    const KLibSize screen = GetLogicalScreenSize();
    // The placement zoom is in 4096ths: a width of 1280 with a table factor of 1.5 and zoomX 2048
    // gives 1280 * 1.5 * 0.5 = 960.
    const std::int32_t w = TruncToInt32(static_cast<float>(size.width) * defZoom *
                                        (static_cast<float>(info.zoomX) * (1.0f / 4096.0f)));
    const std::int32_t h = TruncToInt32(static_cast<float>(size.height) * defZoom *
                                        (static_cast<float>(info.zoomY) * (1.0f / 4096.0f)));
    ref_ptr<IKBg> canvas;
    // On failure the sprite keeps its unscaled picture.
    if (FAILED(CreateBg(canvas, size.width, size.height, false, false))) return;
    if (w > 0 && h > 0) {
        // On a 1280 wide screen a 960 wide target moved by 100 starts at 640 - 480 + 100 = 260.
        // The clamped addition keeps extreme page values from overflowing.
        const std::int32_t x = AddClampedInt32(screen.width / 2 - w / 2, info.x);
        const std::int32_t y = AddClampedInt32(screen.height / 2 - h / 2, info.y);
        const KLibSize target{w, h};
        const KLibRect clip{0, 0, size.width, size.height};
        canvas->Blt(source.Get(), x, y, 255, nullptr, &target, &clip, kBltFiltered);
    }
    sprite->SetBg(canvas.Get());
}

}  // namespace

// The leading :: picks the free function; without it the method would call itself.
std::int32_t KLibScDirector::ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out) { return ::ReadPlaneInfo(node, out); }

// Gives 0.0, not 1.0, when the table has no string value. The callers compare with 1.0, so such a
// picture goes through RenderZoom, where a zero size draws nothing onto the canvas.
float KLibScDirector::DefZoom(const char* table, std::int32_t number) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* scenario = player ? player->GetScenarioNode() : nullptr;
    if (!scenario) return 0.0f;
    IKCDBData* data = scenario->GetData(FormatString("%s/%d/defzoom", table, number).c_str());
    // The cast below holds only for a string value, so the type is tested first.
    if (!data || data->GetType() != CDB_TYPE_STRING) return 0.0f;
    const char* text = static_cast<IKCDBDataString*>(data)->Get();
    return static_cast<float>(TableRealValue(text ? text : ""));
}

void KLibScDirector::SetLayerPicture(const char* name, KLibSprite* picture, std::int32_t changeTimeMs) {
    // A null picture is how BuildPlanes and BuildOverlay empty a layer; an unknown layer name is
    // ignored.
    if (KLibScLayer* layer = GetLayer(name)) layer->SetPicture(picture, changeTimeMs);
}

std::uint32_t KLibScDirector::ComparePlanes(IKCDBNode* page, IKCDBNode* prevPage) {
    std::uint32_t bits = 0;
    if (!page) return bits;
    IKCDBNode* local = GetLocalNode();
    if (!(local && local->GetLong("system/history/active") == 1)) {
        const bool hide = page->GetLong("page_setting/window/hide") != 0;
        KLibScTextWindow* window = GetTextWindow();
        const bool visible = window && window->IsVisible();
        // Equal values mean a mismatch: hide wanted while visible, or show wanted while hidden.
        // Without a window, visible is false, so a page that does not hide it sets the bit.
        if (hide == visible) bits |= kPlaneWindow;
    }
    IKCDBNode* plane = PlaneOf(page);
    IKCDBNode* prevPlane = PlaneOf(prevPage);
    const CgState cg = ReadCg(plane);
    const CgState prevCg = ReadCg(prevPlane);
    const bool cgChanged = CgChanged(prevPlane, cg, prevCg);
    if (cgChanged) bits |= kPlaneCg;
    // Under an event picture the background and stands are not compared, since BuildPlanes clears
    // or hides them anyway.
    if (cg.number == 0) {
        const std::int32_t bg = LongAt(plane, "bg/no");
        const std::int32_t prevBg = LongAt(prevPlane, "bg/no");
        if (BgChanged(prevPlane, prevCg, bg, prevBg, InfoAt(plane, "bg/plane_info"), InfoAt(prevPlane, "bg/plane_info")))
            bits |= kPlaneBg;
        if (KLibStandMng* stands = GetStandManager()) {
            bool anyNamed = false;
            stands->BeginCompare();
            for (std::int32_t n = 0; n < kPlaneStandSlots; ++n) {
                IKCDBNode* slot = SlotOf(plane, n);
                // Absent slots are passed too, as null, so that the manager is told about all ten.
                stands->CompareStand(n, slot);
                if (slot && !TextAt(slot, "name").empty()) anyNamed = true;
            }
            // EndCompare stands first in the condition so that it closes the comparison every
            // time; behind the other test it could be skipped.
            if (stands->EndCompare() || (cgChanged && anyNamed)) bits |= kPlaneStand;
        }
    }
    if (TextAt(plane, "overlap/name") != TextAt(prevPlane, "overlap/name")) bits |= kPlaneOverlay;
    return bits;
}

// Decides from the two pages alone, not from what the layers show, so prevPage must be the page
// that was built before. The window bit is left to ComparePlanes.
std::uint32_t KLibScDirector::BuildPlanes(IKCDBNode* page, IKCDBNode* prevPage, std::int32_t changeTimeMs) {
    std::uint32_t bits = 0;
    if (!page) return bits;
    IKCDBNode* plane = PlaneOf(page);
    IKCDBNode* prevPlane = PlaneOf(prevPage);
    const CgState cg = ReadCg(plane);
    const CgState prevCg = ReadCg(prevPlane);
    const bool cgChanged = CgChanged(prevPlane, cg, prevCg);
    if (cgChanged) {
        if (cg.number != 0) {
            const float defZoom = DefZoom("cg", cg.number);
            // Passing true records the picture as seen in the global node if the table lists it.
            // An empty postfix goes as null, which leaves the file name unchanged.
            ref_ptr<KLibSpriteBg> sprite =
                CreateCgSprite(cg.number, true, cg.postfix.empty() ? nullptr : cg.postfix.c_str());
            if (sprite) {
                sprite->SetOpacity(static_cast<std::uint8_t>(cg.info.alpha & 0xFF));
                // Unlike the background below, an event picture is also rendered when it is only
                // moved.
                if (cg.info.x != 0 || cg.info.y != 0 || cg.info.zoomX != kPlaneZoomOne ||
                    cg.info.zoomY != kPlaneZoomOne || defZoom != 1.0f)
                    RenderZoom(sprite.Get(), cg.info, defZoom);
                SetLayerPicture("cg", sprite.Get(), changeTimeMs);
            }
        }
        // Set on a change even when the new number is 0 or no sprite could be made.
        bits |= kPlaneCg;
    }
    KLibStandMng* stands = GetStandManager();
    if (cg.number != 0) {
        SetLayerPicture("bg", nullptr, changeTimeMs);
        // With the marks cleared and none set again, RetireUntouched below finds no stand touched
        // on this page.
        if (stands) {
            stands->HideAll(true);
            stands->ClearTouched();
        }
    } else {
        // Done on every page without an event picture, not only when one has just gone.
        SetLayerPicture("cg", nullptr, changeTimeMs);
        const std::int32_t bg = LongAt(plane, "bg/no");
        const PlaneInfo info = InfoAt(plane, "bg/plane_info");
        if (BgChanged(prevPlane, prevCg, bg, LongAt(prevPlane, "bg/no"), info, InfoAt(prevPlane, "bg/plane_info"))) {
            if (bg == 0) {
                SetLayerPicture("bg", nullptr, changeTimeMs);
            } else {
                const float defZoom = DefZoom("bg", bg);
                // Level 0 returns the picture fitted to the screen before any blurring or cache
                // lookup.
                ref_ptr<KLibSpriteBg> sprite = BlurBackground(bg, 0);
                if (sprite) {
                    sprite->SetOpacity(static_cast<std::uint8_t>(info.alpha & 0xFF));
                    // A placement that only moves the background does not
                    // render: only a zoom does.
                    if (info.zoomX != kPlaneZoomOne || info.zoomY != kPlaneZoomOne || defZoom != 1.0f)
                        RenderZoom(sprite.Get(), info, defZoom);
                    SetLayerPicture("bg", sprite.Get(), changeTimeMs);
                }
            }
            bits |= kPlaneBg;
        }
        BuildStands(plane, prevPlane, cgChanged, bits, changeTimeMs);
    }
    // Has to follow BuildStands, which marks the stands that stay.
    if (stands) stands->RetireUntouched();
    BuildOverlay(plane, prevPlane, bits, changeTimeMs);
    return bits;
}

// Rebuilds only the slots that changed, but marks every named one. The caller evaluates the marks
// afterwards.
void KLibScDirector::BuildStands(IKCDBNode* plane, IKCDBNode* prevPlane, bool cgChanged, std::uint32_t& bits,
                                 std::int32_t changeTimeMs) {
    KLibStandMng* stands = GetStandManager();
    if (!stands) return;
    stands->HideAll(false);
    stands->ClearTouched();
    bool anyNamed = false;
    for (std::int32_t n = 0; n < kPlaneStandSlots; ++n) {
        IKCDBNode* cur = SlotOf(plane, n);
        IKCDBNode* prev = prevPlane ? SlotOf(prevPlane, n) : nullptr;
        if (!cur && !prev) continue;
        const std::string name = TextAt(cur, "name");
        const std::string cloth = TextAt(cur, "cloth");
        const std::int32_t face = LongAt(cur, "face");
        if (!name.empty()) anyNamed = true;
        // A slot present on just one page counts as changed. Past this test, an unset flag means
        // that both nodes exist.
        bool set = !cur || !prev || name != TextAt(prev, "name") || cloth != TextAt(prev, "cloth") ||
                   face != LongAt(prev, "face");
        if (!set && !name.empty() && !(InfoAt(cur, "plane_info") == InfoAt(prev, "plane_info"))) set = true;
        // When the event picture changed, unchanged stands are set again too. anyNamed covers this
        // slot and the earlier ones: with slot 0 empty and slot 1 named, forcing starts at slot 1.
        if (!set && cgChanged && anyNamed) {
            stands->SetMode("scene");
            set = true;
        }
        if (set) {
            // A slot that lost its name gets no new sprite, but the change is still reported.
            if (!name.empty()) {
                ref_ptr<KLibSprite> sprite;
                LoadStandDefs(sprite, name.c_str(), cloth.c_str(), face, 0);
                stands->SetStand(sprite.Get(), n, changeTimeMs, cur);
            }
            bits |= kPlaneStand;
        }
        // Unchanged stands are marked as well, or RetireUntouched would take them for ones that
        // left the page.
        if (!name.empty()) stands->MarkTouched(name.c_str());
    }
}

void KLibScDirector::BuildOverlay(IKCDBNode* plane, IKCDBNode* prevPlane, std::uint32_t& bits,
                                  std::int32_t changeTimeMs) {
    const std::string text = TextAt(plane, "overlap/name");
    // The bit tells of a change only; the layer's picture is set again on every call regardless.
    if (text != TextAt(prevPlane, "overlap/name")) bits |= kPlaneOverlay;
    if (text.empty()) {
        SetLayerPicture("ov", nullptr, changeTimeMs);
        return;
    }
    // The text holds name, x, y and opacity, the last three optional: "fog.png,20" means x 20, y 0
    // and opacity 255.
    const std::vector<std::string> items = SplitString(text, ",", false);
    const std::string name = items.empty() ? text : items[0];
    const std::int32_t x = items.size() > 1 ? DecimalValue(items[1]) : 0;
    const std::int32_t y = items.size() > 2 ? DecimalValue(items[2]) : 0;
    const std::int32_t alpha = items.size() > 3 ? DecimalValue(items[3]) : 255;
    KLibScLayer* layer = GetLayer("ov");
    if (!layer) return;
    ref_ptr<KLibSpriteBg> sprite;
    if (FAILED(CreateSpriteBg(sprite))) return;
    sprite->SetBg(LoadBg(("pic/" + name).c_str(), kOverlayFlags).Get());
    sprite->SetAnchorMode(kAnchorCentre);
    const KLibSize screen = GetLogicalScreenSize();
    // Read after the picture and anchor mode are set, since the position below is corrected by it.
    const KLibVector3* anchor = sprite->GetAnchorPoint();
    const float ax = anchor ? anchor->x : 0.0f;
    const float ay = anchor ? anchor->y : 0.0f;
    // Offsets count from the screen centre: on a 1280 wide screen x 20 gives 660, less the
    // anchor's x.
    sprite->SetPositionXYZ(TruncToInt32(static_cast<float>(AddClampedInt32(screen.width / 2, x)) - ax),
                           TruncToInt32(static_cast<float>(AddClampedInt32(screen.height / 2, y)) - ay), 0);
    // Only the low byte counts, so 256 would become 0.
    sprite->SetOpacity(static_cast<std::uint8_t>(alpha & 0xFF));
    layer->SetPicture(sprite.Get(), changeTimeMs);
}
