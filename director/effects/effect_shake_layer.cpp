/*
 * Computes a displacement per axis from the elapsed time and applies it each frame, either to the
 * display's view rectangle or to the positions of layers. Configure reads the settings and, for
 * layers, records the rest positions that every later displacement is added to. The first Exec
 * only starts the clock; the following ones move the target until the duration has passed or the
 * director ends the effect. Both ways lead to Detach, and KillThread then puts the target back.
 */
#include "director/effects/effect_shake_layer.h"

#include <algorithm>
#include <cmath>

#include "data/cdb_node.h"
#include "device/display.h"
#include "director/effects/effect_values.h"
#include "director/engine/sc_director.h"
#include "director/layer/sc_layer.h"
#include "kernel/if_singleton.h"
#include "kernel/rect.h"
#include "kernel/string_util.h"
#include "sprite/sprite.h"
#include "sprite/sprite_matrix.h"
#include "ui/easing.h"

namespace {

constexpr char kScreen[] = "sc";
constexpr char kStands[] = "st";
constexpr std::int32_t kStandSlots = 10;
// A shake the effect line waits for ends by itself.
constexpr std::int32_t kImmediateDurationMs = 1000;

IKDisplay* Display() { return KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay); }

float Sine(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }

}  // namespace

void Effect_ShakeLayer::Configure(IKCDBNode* node, IKCDBNode* page) {
    if (!node) {
        Detach();
        return;
    }
    IKCDBNode* param = node->GetOrCreateNode("param");
    // Must come before the fresh test, which looks at the duration, and before ReadWaves, which
    // may fill in a default duration that ReadTime would clear.
    ReadTime(param);
    // A shake without a duration also counts as fresh while its first Exec has not run, whatever
    // the node's lifetime says.
    const bool fresh = node->GetLong("sys/lifetime") == 0 || (m_time[0] == 0 && m_timer.GetState() == 0);
    if (fresh) {
        if (klib_effects::TextAt(node, "command") == "shake") {
            ReadWaves(param);
            if (m_target != kScreen) RecordBasePositions();
        }
        m_timer.Reset(0, 0);
    }
    if (page && m_target != kScreen && HasParent()) page->SetLong("page_setting/scene_fade/dynamic", 1);
}

void Effect_ShakeLayer::ReadTime(IKCDBNode* param) {
    m_time = {};
    klib_effects::ScanIntegerTriple(klib_effects::TextAt(param, "time"), m_time);
    // The shake need not outlast its decay: "5000,2000,0" gives a duration of 2000. Zero means
    // unlimited or no fade, so both are tested first; otherwise min(3000, 0) would turn a limited
    // shake into an endless one.
    if (m_time[1] != 0 && m_time[0] != 0) m_time[0] = std::min(m_time[0], m_time[1]);
}

void Effect_ShakeLayer::ReadWaves(IKCDBNode* param) {
    m_target = klib_effects::TextAt(param, "target");
    // The effect line's default target is the screen, also when the node
    // does not carry it.
    if (m_target.empty()) m_target = kScreen;
    m_amplitude = {};
    m_period = {};
    m_phase = {};
    const char* axes[] = {"x", "y"};
    for (int axis = 0; axis < 2; ++axis) {
        // Zeroed for each axis because the scan leaves unread integers alone: "10,200" gives
        // amplitude 10, period 200 and phase 0, and a missing text gives an axis that does not
        // move.
        std::array<std::int32_t, 3> wave{};
        klib_effects::ScanIntegerTriple(klib_effects::TextAt(param, axes[axis]), wave);
        m_amplitude[axis] = wave[0];
        m_period[axis] = wave[1];
        m_phase[axis] = wave[2];
    }
    m_edge = klib_effects::DecimalAt(param, "edge");
    if (klib_effects::TextAt(param, "id").empty() && m_time[0] == 0) m_time[0] = kImmediateDurationMs;
}

void Effect_ShakeLayer::RecordBasePositions() {
    for (const std::string& name : LayerNames()) {
        KLibSprite* layer = FindLayer(name);
        // A base that is already recorded is kept, since a layer in mid-shake stands at a
        // displaced position that must not become its rest position.
        if (!layer || m_basePositions.count(name) != 0) continue;
        // Where the layer stands now is where it goes back to.
        const KLibVector3* position = layer->GetPositionPtr();
        BasePosition& base = m_basePositions[name];
        if (position) base = BasePosition{position->x, position->y, position->z};
    }
}

void Effect_ShakeLayer::Exec() {
    if (m_timer.GetState() == 0) {
        // Starts the time count at the first frame, so time spent between Configure and that frame
        // does not shorten the shake.
        m_timer.Reset(0, 1);
        return;
    }
    const auto t = static_cast<std::int32_t>(m_timer.GetTime());
    // Scales the amplitude from 1 down to 0 over the fade time; without a fade time it stays at
    // full strength.
    const float decay = m_time[1] == 0 ? 1.0F : EaseFloat(m_time[2], m_time[1], t, 1.0F, 0.0F);
    float dx = AxisOffset(0, t, decay);
    float dy = AxisOffset(1, t, decay);
    // A request's handler (a menu over the page) sees the scene at rest.
    if (IsRequestRunning()) dx = dy = 0.0F;
    if (m_target == kScreen) {
        // The casts truncate towards zero, so 2.9 becomes 2 and -2.9 becomes -2; displacements
        // below one pixel vanish.
        ShakeScreen(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy));
    } else {
        for (const std::string& name : LayerNames())
            if (KLibSprite* layer = FindLayer(name)) ShakeLayer(name, layer, dx, dy);
    }
    // The frame at exactly the duration still shakes; the first one after it ends the effect.
    if (m_time[0] != 0 && t > m_time[0]) Detach();
}

void Effect_ShakeLayer::KillThread() {
    if (m_target == kScreen)
        RestoreScreen();
    else
        RestoreLayers();
    KLibScEffect::KillThread();
}

float Effect_ShakeLayer::AxisOffset(int axis, std::int32_t t, float decay) const {
    const std::int32_t period = m_period[axis];
    if (period == 0) return 0.0F;
    const float amplitude = static_cast<float>(m_amplitude[axis]) * decay;
    // The phase is a time offset in the same unit as t, not an angle.
    const std::int32_t at = t + m_phase[axis];
    if (m_edge == 0) {
        // With amplitude 10, period 400, phase 0 and no decay, t = 100 gives a quarter turn and
        // thus an offset of about 10.
        const float angle = static_cast<float>(at) * 6.28318F / static_cast<float>(period);
        return amplitude * Sine(angle);
    }
    const std::int32_t quarter = period / 4;
    // Integer division makes the quarter 0 for periods of 1 to 3, which would divide by zero
    // below.
    if (quarter == 0) return 0.0F;
    // Each quarter uses only the first part of a sine arc, and a larger edge shortens that part,
    // so the wave approaches straight lines with sharp peaks. Dividing by s scales the end of the
    // arc back to the full amplitude.
    const float k = 1.570795F / (static_cast<float>(m_edge) * 5.0F);
    const float s = Sine(k);
    // n picks the quarter and g the share of it that has passed. With amplitude 10, period 400 and
    // edge 1, a time of 50 gives n = 0, g = 0.5 and about 5.06, where the plain sine gives 7.07; a
    // time of 350 gives n = 3 and about -5.06.
    const std::int32_t n = (at / quarter) % 4;
    const float g = static_cast<float>(at % quarter) / static_cast<float>(quarter);
    switch (n) {
        case 0:
            return amplitude * Sine(k * g) / s;
        case 1:
            return amplitude * Sine(k * (1.0F - g)) / s;
        case 2:
            return -amplitude * Sine(k * g) / s;
        case 3:
            return -amplitude * Sine(k * (1.0F - g)) / s;
        default:
            return 0.0F;
    }
}

std::vector<std::string> Effect_ShakeLayer::LayerNames() const {
    if (m_target.empty() || m_target == kScreen) return {};
    if (m_target != kStands) return {m_target};
    std::vector<std::string> names;
    // Yields "st0" to "st9"; callers skip the slots for which no layer is found.
    for (std::int32_t slot = 0; slot < kStandSlots; ++slot) names.push_back(kStands + std::to_string(slot));
    return names;
}

// Looked up by name on each call, so no layer pointer is held from one frame to the next.
KLibSprite* Effect_ShakeLayer::FindLayer(const std::string& name) const {
    KLibScDirector* director = GetDirector();
    return director ? director->GetLayer(name.c_str()) : nullptr;
}

bool Effect_ShakeLayer::IsRequestRunning() const {
    KLibScDirector* director = GetDirector();
    IKScPlayer* player = director ? director->GetPlayer() : nullptr;
    return player && player->IsRequestRunning();
}

void Effect_ShakeLayer::ShakeScreen(std::int32_t dx, std::int32_t dy) {
    IKDisplay* display = Display();
    if (!display) return;
    std::int32_t width = 0;
    std::int32_t height = 0;
    display->GetMode(&width, &height, nullptr, nullptr);
    // Both edges move by the same amount, so the view keeps the size of the display mode: 1280 by
    // 720 with offsets 5 and -3 becomes {5, -3, 1285, 717}.
    const KLibRect view{dx, dy, width + dx, height + dy};
    display->SetViewRect(&view);
}

void Effect_ShakeLayer::ShakeLayer(const std::string& name, KLibSprite* layer, float dx, float dy) {
    const BasePosition& base = m_basePositions[name];
    // Always computed from the recorded base and not from the present position, so offsets do not
    // add up over the frames.
    layer->SetPositionXYZ(static_cast<std::int32_t>(base.x + dx), static_cast<std::int32_t>(base.y + dy),
                          static_cast<std::int32_t>(base.z));
    KLibSpriteMatrix().Apply(layer);
}

void Effect_ShakeLayer::RestoreScreen() { ShakeScreen(0, 0); }

void Effect_ShakeLayer::RestoreLayers() {
    for (const std::string& name : LayerNames()) {
        KLibSprite* layer = FindLayer(name);
        if (!layer) continue;
        const auto found = m_basePositions.find(name);
        const BasePosition base = found == m_basePositions.end() ? BasePosition{} : found->second;
        layer->SetPositionXYZ(static_cast<std::int32_t>(base.x), static_cast<std::int32_t>(base.y),
                              static_cast<std::int32_t>(base.z));
        // Forgotten once restored, so that a later recording takes the layer's position at that
        // time.
        if (found != m_basePositions.end()) m_basePositions.erase(found);
    }
}
