// Where the stands of a page belong and how they get there: a row of equal
// slots centred on the screen, arrivals entering and leavers going beyond the
// nearer edge.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/csv_read_number.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "director/stand/stand_values.h"
#include "kernel/numeric.h"
#include "kernel/saturate.h"
#include "scenario/sc_player.h"

namespace {

// One stand's move. An arrival's startX and a leaver's targetX hold the off-screen mark until the
// second pass of SetupStands replaces it; targetY stays 0 throughout.
struct Placement {
    std::string name;
    std::int64_t startX = 0;
    std::int64_t startY = 0;
    std::int64_t targetX = 0;
    std::int64_t targetY = 0;
    std::int32_t kind = kStandMoveOnly;
    bool staying = false;
};

// The bounds of the staying stands' starts and targets.
struct StayingBounds {
    // While false, the four bounds are only seeds and must not be compared against.
    bool any = false;
    std::int64_t minStart;
    std::int64_t maxStart;
    std::int64_t minTarget;
    std::int64_t maxTarget;
};

// Scene and history modes get the target alone, the others "start|target". Four 32-bit numbers of
// up to 11 characters, three separators and the terminator need 48 bytes, so the buffer suffices.
std::string PositionsText(const Placement& place, std::int32_t mode) {
    char text[64];
    if (mode == kStandModeScene || mode == kStandModeHistory)
        std::snprintf(text, sizeof text, "%d,%d", static_cast<int>(SaturateToInt32(place.targetX)),
                      static_cast<int>(SaturateToInt32(place.targetY)));
    else
        std::snprintf(text, sizeof text, "%d,%d|%d,%d", static_cast<int>(SaturateToInt32(place.startX)),
                      static_cast<int>(SaturateToInt32(place.startY)), static_cast<int>(SaturateToInt32(place.targetX)),
                      static_cast<int>(SaturateToInt32(place.targetY)));
    return text;
}

}  // namespace

// Gives 0 for "none", 140 for "high" and 700 for anything else, a missing setting included, as
// Text then returns an empty string.
std::int32_t KLibStandMng::GetMoveTime() {
    IKCDBNode* config = m_player ? m_player->GetConfigNode() : nullptr;
    const std::string effect = stand_values::Text(config, "view/screen_effect");
    if (effect == "none") return 0;
    if (effect == "high") return 700 / 5;
    return 700;
}

// Works in two passes: the first gathers each stand's known positions, the bounds of the staying
// ones and the counts; the second needs all of these to choose the side on which a stand enters or
// leaves.
void KLibStandMng::SetupStands() {
    IKCDBNode* system = m_player ? m_player->GetSystemRoot() : nullptr;
    IKCDBNode* local = m_player ? m_player->GetLocalNode() : nullptr;
    const std::int64_t width = stand_values::Long(system, "app/displaysetting/width");
    const std::int64_t offScreen = -2 * width;
    const float ratio =
        static_cast<float>(TableRealValue(stand_values::Text(local, "constants/standwdith_per_screenwidth")));
    const std::int64_t rowWidth = TruncToInt32(static_cast<float>(width) * ratio);
    // Only stands that stay or arrive take a slot; a count taken from the
    // records themselves cannot disagree with them.
    std::int64_t slots = 0;
    for (const Stand& stand : m_stands)
        if (!IsLeaving(stand.name.c_str())) ++slots;
    const std::int64_t slot = slots > 0 ? rowWidth / slots : 0;

    std::vector<Placement> places;
    // Seeded in reverse, minimum at width and maximum at -width, so the first staying stand within
    // that range sets both.
    StayingBounds bounds{false, width, -width, width, -width};
    std::int64_t k = 0;
    std::int64_t placedBefore = 0;
    for (const Stand& stand : m_stands) {
        Placement place;
        place.name = stand.name;
        const bool arriving = IsArriving(stand.name.c_str());
        const bool leaving = IsLeaving(stand.name.c_str());
        if (arriving) {
            place.startX = offScreen;
        } else {
            std::int32_t x = 0;
            std::int32_t y = 0;
            if (stand.layer) stand.layer->GetPositionXY(x, y);
            place.startX = x;
            place.startY = y;
            // Counts the stands already there, staying or leaving.
            ++placedBefore;
        }
        if (leaving) {
            place.targetX = offScreen;
        } else {
            // The middle of slot k, with x = 0 at the centre of the row. A row of 960 with three
            // stands has slots of 320 and targets -320, 0 and 320.
            place.targetX = slot * k + slot / 2 - rowWidth / 2;
            ++k;
        }
        place.staying = !arriving && !leaving;
        if (place.staying) {
            bounds.any = true;
            bounds.minStart = std::min(bounds.minStart, place.startX);
            bounds.maxStart = std::max(bounds.maxStart, place.startX);
            bounds.minTarget = std::min(bounds.minTarget, place.targetX);
            bounds.maxTarget = std::max(bounds.maxTarget, place.targetX);
        }
        places.push_back(place);
    }

    const std::int64_t shown = k;
    const std::int64_t left = -100 - width / 2;
    const std::int64_t right = width / 2 + 100;
    const std::string moveTime = std::to_string(GetMoveTime());
    for (Placement& place : places) {
        if (place.startX == offScreen) {
            place.kind = kStandMoveArrive;
            const std::int64_t c = place.targetX;
            // Left of all staying stands an arrival enters from the left, right of them from the
            // right, and between them it appears in place. With width 1280 and c = -320 the start
            // is (-740 - 1280 - 320) / 2 = -1170. With none staying, it enters from the right only
            // if the numbers leaving and arriving differ and somebody leaves; otherwise it appears
            // in place.
            if (bounds.any)
                place.startX = c < bounds.minTarget   ? (left - width + c) / 2
                               : c > bounds.maxTarget ? (right + c + width) / 2
                                                      : c;
            else
                place.startX = (placedBefore != 0 && placedBefore != shown) ? (c + right + width) / 2 : c;
        }
        if (place.targetX == offScreen) {
            place.kind = kStandMoveLeave;
            const std::int64_t s = place.startX;
            // Mirrors the arrivals, but compares the present position with the staying stands'
            // starts. With none staying, leavers go left while arrivals come from the right; equal
            // numbers, or nobody arriving, let them vanish in place.
            if (bounds.any)
                place.targetX = s < bounds.minStart   ? (left - width + s) / 2
                                : s > bounds.maxStart ? (right + s + width) / 2
                                                      : s;
            else
                place.targetX = (shown != 0 && placedBefore != shown) ? (s - width + left) / 2 : s;
        }
        const std::string& name = place.name;
        // A move already recorded under this name is kept, not replaced by the computed one.
        if (m_moves.find(name) == m_moves.end())
            SetMove(name, PositionsText(place, m_mode), moveTime, 1.0, kStandLevelPage, place.kind, "spline");
        // Runs for kept moves too, but judges by the positions computed here; a stand that appears
        // or vanishes in place at y 0 gets no call.
        if (place.startX != place.targetX || place.startY != place.targetY) OnStandMove(name.c_str());
    }
    m_arrivals.clear();
}
