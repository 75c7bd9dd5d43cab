/*
 * Runs a screen distortion through fade-in, full strength and fade-out, with the timer's state
 * deciding what each Exec does. Configure builds the distortion on its first node and requests the
 * fade-out on a null one. The distortion hangs under the root job and not under this effect, so
 * the two are detached separately, together in Leave.
 */
#include "director/effects/effect_yugami.h"

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "director/effects/effect_distortion.h"
#include "director/engine/published.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"

namespace {

// A parameter's text as a decimal integer; 0 when absent or not a text.
std::int32_t ParamValue(IKCDBNode* params, const char* name) {
    IKCDBData* data = params ? params->GetData(name) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return 0;
    const char* text = static_cast<IKCDBDataString*>(data)->Get();
    return text ? DecimalValue(text) : 0;
}

// The opacity of a fade at t ms of T: rising 0 to 255, or falling.
std::uint8_t FadeOpacity(std::int32_t t, std::int32_t total, bool rising) {
    // Tested first so that a fade time of 0 gives the end value at once; past both tests total is
    // above 0 and the division is valid.
    if (t >= total) return rising ? 255 : 0;
    if (t < 0) return rising ? 0 : 255;
    const float share = static_cast<float>(t) / static_cast<float>(total);
    // Truncated, not rounded: 250 of 1000 ms gives 63 when rising (63.75) and 191 when falling
    // (191.25).
    return static_cast<std::uint8_t>(TruncToInt32((rising ? share : 1.0f - share) * 255.0f));
}

}  // namespace

Effect_Yugami::Effect_Yugami() { KeepAlive(); }

Effect_Yugami::~Effect_Yugami() = default;

KLibSpriteEffector* Effect_Yugami::GetDistortion() const { return m_distortion.Get(); }

void Effect_Yugami::Configure(IKCDBNode* node, IKCDBNode*) {
    if (!node) {
        switch (m_timer.GetState()) {
            case kFadedOut:
                Leave();
                break;
            // A repeated null node must not reset the timer, or the fade-out would begin again
            // each time.
            case kFadingOut:
                break;
            default:
                m_timer.Reset(0, kFadingOut);
                break;
        }
        return;
    }
    ReadParams(node);
    // A node that arrives during the fade-out refreshes the numbers but does not bring the effect
    // back, as the state is no longer kNotConfigured.
    if (m_timer.GetState() == kNotConfigured) StartDistortion();
}

void Effect_Yugami::ReadParams(IKCDBNode* node) {
    IKCDBNode* params = node->GetOrCreateNode("param");
    m_stepX = ParamValue(params, "lx");
    m_stepY = ParamValue(params, "ly");
    m_rate = ParamValue(params, "rad_rate");
    m_secondRate = ParamValue(params, "spd_rate");
    m_fadeInTime = ParamValue(params, "fadein_time");
    m_fadeOutTime = ParamValue(params, "fadeout_time");
}

void Effect_Yugami::StartDistortion() {
    // The rates are percentages: 150 becomes 1.5.
    m_distortion = ref_ptr<KLibEffectDistortion>::New(m_stepX, m_stepY, static_cast<float>(m_rate) / 100.0f,
                                                      static_cast<float>(m_secondRate) / 100.0f);
    if (ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob))
        root->AddChild(m_distortion.Get(), kDistortionKey);
    m_timer.Reset(0, kFadingIn);
    // Applied before the first Exec, so the distortion does not begin with whatever opacity it was
    // built with.
    SetStrength(0);
}

void Effect_Yugami::Exec() {
    const auto t = static_cast<std::int32_t>(m_timer.GetTime());
    switch (m_timer.GetState()) {
        case kFadingIn:
            SetStrength(FadeOpacity(t, m_fadeInTime, true));
            // At exactly the fade time the opacity is already 255; the state changes on the first
            // frame after it.
            if (t > m_fadeInTime) m_timer.Reset(0, kFull);
            break;
        case kFull:
            SetStrength(255);
            break;
        case kFadingOut:
            SetStrength(FadeOpacity(t, m_fadeOutTime, false));
            if (t > m_fadeOutTime) {
                // Set before leaving, so a later null node finds kFadedOut and leaves again
                // instead of starting another fade.
                m_timer.Reset(0, kFadedOut);
                Leave();
            }
            break;
        case kFadedOut:
            SetStrength(0);
            break;
        default:
            break;
    }
}

void Effect_Yugami::Leave() {
    // Only the job tree lets go of the distortion here; m_distortion still holds its reference.
    if (m_distortion) m_distortion->Detach();
    Detach();
}

void Effect_Yugami::SetStrength(std::uint8_t opacity) {
    if (m_distortion) m_distortion->SetOpacity(opacity);
}
