// The moves of the stands: paths of points with times, run once a frame,
// straight or along a B-spline through the whole path, fading arrivals in
// and leavers out, held back while a scene transition is on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/display.h"
#include "director/layer/sc_layer.h"
#include "director/stand/stand_mng.h"
#include "director/stand/stand_values.h"
#include "kernel/if_singleton.h"
#include "kernel/numeric.h"
#include "kernel/saturate.h"
#include "kernel/string_util.h"
#include "ui/easing.h"

// What one move gives its stand in a frame; Exec collects these and applies them after all moves
// have been computed.
struct KLibStandMng::MoveResult {
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t opacity = 255;
};

namespace {

// SetMove writes and ReadPoint reads through the same paths, for example "move/2/pos" for index 2.
std::string PointPath(std::int32_t index, const char* leaf) {
    char path[48];
    std::snprintf(path, sizeof path, "move/%d/%s", static_cast<int>(index), leaf);
    return path;
}

// Converting an out-of-range double to an integer is undefined in C++, so the ends are clamped and
// NaN gives 0. In range the fraction is dropped towards zero: -1.9 becomes -1.
std::int32_t TruncDouble(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// One point of a move's description; a point that wrote nothing reads as
// (0, 0) with time 0.
struct MovePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t time = 0;
    bool linear = false;
};

// Only the exact word "linear" selects straight travel; anything else, also no word, takes the
// spline.
MovePoint ReadPoint(IKCDBNode* description, std::int32_t index) {
    MovePoint point;
    point.x = stand_values::LongAt(description, PointPath(index, "pos").c_str(), 0);
    point.y = stand_values::LongAt(description, PointPath(index, "pos").c_str(), 1);
    point.time = stand_values::Long(description, PointPath(index, "time").c_str());
    point.linear = stand_values::Text(description, PointPath(index, "movetype").c_str()) == "linear";
    return point;
}

// Sum of the times of the points [0, end).
std::int32_t TimeBefore(const std::vector<MovePoint>& points, std::int32_t end) {
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < end && i < static_cast<std::int32_t>(points.size()); ++i) sum += points[i].time;
    return SaturateToInt32(sum);
}

// One axis of a straight segment from a to b.
std::int32_t LinearAxis(std::int32_t a, std::int32_t b, std::int32_t e, std::int32_t T) {
    if (a == b) return a;
    if (e >= T) return b;
    if (e < 0) return a;
    const float u = static_cast<float>(e) / static_cast<float>(T);
    return TruncToInt32((1.0f - u) * static_cast<float>(a) + u * static_cast<float>(b));
}

// Each axis is scaled to 0 .. 1 before its path is built, and Exec scales the result back with the
// kept minimum and range. The values 100, 300, 500 become 0, 0.5, 1 with minimum 100 and maximum
// 500. Equal values are left alone, as their range of 0 cannot be divided by.
std::shared_ptr<KLibStandMng::MoveData> BuildSpline(const std::vector<MovePoint>& points) {
    auto data = std::make_shared<KLibStandMng::MoveData>();
    auto xs = std::make_shared<std::vector<double>>();
    auto ys = std::make_shared<std::vector<double>>();
    for (const MovePoint& point : points) {
        xs->push_back(point.x);
        ys->push_back(point.y);
    }
    const auto normalise = [](std::vector<double>& values, double& low, double& high) {
        if (values.empty()) return;
        const auto [min, max] = std::minmax_element(values.begin(), values.end());
        low = *min;
        high = *max;
        if (high == low) return;
        for (double& value : values) value = (value - low) / (high - low);
    };
    normalise(*xs, data->minX, data->maxX);
    normalise(*ys, data->minY, data->maxY);
    data->xs = xs;
    data->ys = ys;
    data->pathX = std::make_unique<mv_bspline>(xs);
    data->pathY = std::make_unique<mv_bspline>(ys);
    return data;
}

}  // namespace

void KLibStandMng::SetMove(const std::string& name, const std::string& positions, const std::string& times,
                           double timeScale, std::int32_t level, std::int32_t kind, const std::string& movetype) {
    // Erasing first gives the name a fresh entry below, without the spline cached for the former
    // points.
    m_moves.erase(name);
    // A move needs a point to end on: without any, the stand keeps no move.
    if (positions.empty()) return;
    const std::vector<std::string> items = SplitString(positions, "|", false);
    if (items.empty()) return;
    const std::vector<std::string> timeItems = SplitString(times, "|", false);

    MoveEntry& entry = m_moves[name];
    entry.description = ref_ptr<KLibCDBNode>::New();
    IKCDBNode* description = entry.description.Get();
    // Without a time item every point takes 0 ms.
    std::int32_t time = timeItems.empty() ? 0 : DecimalValue(timeItems[0]);
    // Three points with the times "300|500" and scale 1 get 300, 500 and 500. An item without a
    // comma writes nothing but keeps its index and uses up its time item, so the later points stay
    // matched to their times.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        const std::size_t comma = item.find(',');
        if (comma != std::string::npos) {
            const std::int32_t index = static_cast<std::int32_t>(i);
            description->SetLongAt(PointPath(index, "pos"), DecimalValue(item.substr(0, comma)), 0);
            description->SetLongAt(PointPath(index, "pos"), DecimalValue(item.substr(comma + 1)), 1);
            description->SetLong(PointPath(index, "time"), TruncDouble(static_cast<double>(time) * timeScale));
            description->SetString(PointPath(index, "movetype"), movetype);
        }
        if (i + 1 < timeItems.size()) time = DecimalValue(timeItems[i + 1]);
    }
    description->SetLong("move/num", static_cast<std::int32_t>(std::min<std::size_t>(items.size(), 0x7FFFFFFF)));
    // State -1 makes Exec hold the move until no transition is shown.
    entry.timer.Reset(0, -1);
    entry.level = level;
    entry.kind = kind;
}

// A script level of 2 also ends page moves of level 1, but not the other way round. For three
// points the state becomes 3, past the last index 2, which Exec then closes. As the state is no
// longer negative, a move still waiting for a transition ends as well.
void KLibStandMng::FinishMoves(std::int32_t level) {
    for (auto& [name, entry] : m_moves) {
        if (entry.level > level) continue;
        // A segment index past the last point closes the move at its end.
        entry.timer.SetState(std::max(stand_values::Long(entry.description.Get(), "move/num"), 1));
    }
}

// A fader handed in takes precedence over the display's. With neither, no transition counts as
// shown and moves start freely.
bool KLibStandMng::IsTransitionShown() {
    IKSceneFader* fader = m_fader;
    if (!fader) {
        IKDisplay* display = KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay);
        fader = display ? display->GetSceneFader() : nullptr;
    }
    return fader && fader->IsRunning();
}

// Works in three passes: compute each move's result, apply the results to the layers, then drop
// the ended moves and the stands that have left. Records are therefore removed only after the
// walk.
void KLibStandMng::Exec() {
    std::vector<MoveResult> results;
    std::vector<std::string> ended;
    std::vector<std::string> names;
    // The walk goes over copied names and looks each one up again, because OnMoveEnd is virtual
    // and an override may change the move table.
    for (const auto& [name, entry] : m_moves) names.push_back(name);

    for (const std::string& name : names) {
        const auto found = m_moves.find(name);
        if (found == m_moves.end() || !FindStandRecord(name)) continue;
        MoveEntry& entry = found->second;
        IKCDBNode* description = entry.description.Get();
        const std::int32_t count = stand_values::Long(description, "move/num");
        if (count <= 0) continue;
        const std::int32_t last = count - 1;
        const std::int32_t state = entry.timer.GetState();
        const std::int32_t elapsed = static_cast<std::int32_t>(entry.timer.GetTime());
        const std::int32_t endOpacity = entry.kind == kStandMoveLeave ? 0 : 255;

        const auto place = [&](std::int32_t index, std::int32_t opacity) {
            const MovePoint point = ReadPoint(description, index);
            results.push_back({name, point.x, point.y, opacity});
        };
        // The point is read before OnMoveEnd is called, while the entry is sure to exist. The
        // opacity is 255 even for a leaver; one in the leaving list is removed later in this same
        // call.
        const auto closeAtLast = [&]() {
            place(last, 255);
            OnMoveEnd(name.c_str(), 1);
            ended.push_back(name);
        };
        // OnMoveEnd is not called for a one-point move, so the wait level keeps its value.
        const auto closeSinglePoint = [&]() {
            place(0, endOpacity);
            ended.push_back(name);
        };

        // Checked before the waiting state, so in history mode a move ends at once even under a
        // transition.
        if (m_mode == kStandModeHistory) {
            if (count == 1)
                closeSinglePoint();
            else
                closeAtLast();
            continue;
        }
        if (state < 0) {
            // Starting only sets segment 0 with time 0; travel begins in the next frame. A
            // one-point move already shows its stand while it waits, a longer one leaves the layer
            // untouched.
            if (!IsTransitionShown()) entry.timer.Reset(0, 0);
            if (last == 0) place(0, endOpacity);
            continue;
        }
        if (count == 1 && state == 0) {
            closeSinglePoint();
            continue;
        }
        // Past the last segment: a move FinishMoves ended.
        if (state >= last) {
            closeAtLast();
            continue;
        }

        std::vector<MovePoint> points;
        for (std::int32_t i = 0; i < count; ++i) points.push_back(ReadPoint(description, i));
        // The state lies between 0 and last - 1 here, so the point after it exists.
        const MovePoint& from = points[state];
        const MovePoint& to = points[state + 1];
        const std::int32_t segmentTime = from.time;
        // The last point's time is left out, as no segment starts there. With the times 300, 500,
        // 500 the total is 800, and 100 ms into segment 1 gives t = 400, half of the way.
        const std::int32_t total = TimeBefore(points, last);
        const std::int32_t t = AddClampedInt32(TimeBefore(points, state), elapsed);
        MoveResult result{name, 0, 0, 255};
        // A straight segment runs on its own time, the spline on the time of the whole path. The
        // fades below use the whole path in both cases.
        if (from.linear) {
            result.x = LinearAxis(from.x, to.x, elapsed, segmentTime);
            result.y = LinearAxis(from.y, to.y, elapsed, segmentTime);
        } else {
            // Built once and kept with the entry; this holds because SetMove replaces the whole
            // entry when the points change.
            if (!entry.spline) entry.spline = BuildSpline(points);
            const MoveData& spline = *entry.spline;
            result.x = TruncDouble(spline.minX +
                                   EvaluatePath(spline.pathX.get(), total, t, 0.0, spline.maxX - spline.minX));
            result.y = TruncDouble(spline.minY +
                                   EvaluatePath(spline.pathY.get(), total, t, 0.0, spline.maxY - spline.minY));
        }
        if (entry.kind == kStandMoveArrive) result.opacity = EaseInt(kEaseLinear, total, t, 0, 255);
        if (entry.kind == kStandMoveLeave) result.opacity = EaseInt(kEaseLinear, total, t, 255, 0);
        // At most one segment is passed per frame, and the overrun is dropped: 310 ms in a 300 ms
        // segment starts the next one at 0.
        if (elapsed >= segmentTime) {
            if (state + 1 < last) {
                entry.timer.Reset(0, state + 1);
            } else {
                // Set outright, since a truncated spline value may miss the last point by a
                // little.
                result.x = to.x;
                result.y = to.y;
                OnMoveEnd(name.c_str(), 0);
                ended.push_back(name);
            }
        }
        results.push_back(result);
    }

    for (const MoveResult& result : results) {
        Stand* stand = FindStandRecord(result.name);
        if (!stand || !stand->layer) continue;
        stand->layer->SetPositionXYZ(result.x, result.y, 0);
        stand->layer->SetVisible(true);
        // Clamped before the narrowing, which would otherwise turn 256 into 0.
        stand->layer->SetOpacity(static_cast<std::uint8_t>(std::clamp(result.opacity, 0, 255)));
    }
    for (const std::string& name : ended) {
        // A stand that is not leaving keeps its record and loses only the move.
        if (IsLeaving(name.c_str())) {
            if (Stand* stand = FindStandRecord(name); stand && stand->layer) stand->layer->SetPicture(nullptr, 0);
            RemoveStand(name.c_str());
        }
        m_moves.erase(name);
    }
}
