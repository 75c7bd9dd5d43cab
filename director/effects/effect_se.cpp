/*
 * Plays one sound per effect and drives its volume through a timer state machine that Exec steps
 * once per call. Configure only prepares: a node loads the settings and arms kStart, while a null
 * node sets m_ending, which Exec picks up in the fade-in or playing state. Start obtains the
 * handle, and the FadeIn, FadeOut and KillThread steps all work on that handle. m_currentVol
 * carries the level reached by the fade-in over to the fade-out, so an early end continues from
 * there without a jump.
 */
#include "director/effects/effect_se.h"

#include <algorithm>
#include <cmath>

#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/effects/effect_values.h"
#include "kernel/if_singleton.h"

namespace {

// Doubles as a marker in the fade functions: a volume of exactly this value skips the curve and
// stays silent.
constexpr std::int32_t kSilent = -7000;

IKSeMng* Sounds() { return KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng); }

// The fades' curve value at t of T ms: cos(u * pi / 2) for u = t / T
// clamped to [0, 1], the angle rounded to single precision first.
float FadeCosine(std::int32_t t, std::int32_t fadeMs) {
    // Divides by fadeMs, so it must be positive; both callers return earlier for zero or less.
    const float u = static_cast<float>(std::min(std::max(t, 0), fadeMs)) / static_cast<float>(fadeMs);
    const auto angle = static_cast<float>(static_cast<double>(u) * 3.141592 * 0.5);
    return static_cast<float>(std::cos(static_cast<double>(angle)));
}

}  // namespace

std::int32_t SeFadeInVolume(std::int32_t vol, std::int32_t t, std::int32_t fadeMs) {
    if (vol == kSilent || t < 0) return kSilent;
    if (fadeMs <= 0 || t >= fadeMs) return vol;
    // The cosine falls from 1 to 0, so rise starts slowly and steepens. With vol -1000 at 500 of
    // 1000 ms, rise is about 0.293 and the result is -293 - 4950, truncated to -5242.
    const float rise = 1.0F - FadeCosine(t, fadeMs);
    const float value = static_cast<float>(vol) * rise - 7000.0F * (1.0F - rise);
    return static_cast<std::int32_t>(value);
}

std::int32_t SeFadeOutVolume(std::int32_t current, std::int32_t t, std::int32_t fadeMs) {
    if (current == kSilent) return kSilent;
    if (t < 0) return current;
    if (fadeMs <= 0 || t >= fadeMs) return kSilent;
    // Mirrors the fade-in, weighting from the current level towards -7000. From -1000 at 500 of
    // 1000 ms, fall is about 0.293 and the result is -707 - 2050, truncated to -2757.
    const float fall = 1.0F - FadeCosine(t, fadeMs);
    const float value = (1.0F - fall) * static_cast<float>(current) - fall * 7000.0F;
    return static_cast<std::int32_t>(value);
}

Effect_Se::Effect_Se() {
    KeepAlive();
    m_timer.Reset(0, kIdle);
}

void Effect_Se::Configure(IKCDBNode* node, IKCDBNode*) {
    if (!node) {
        // An idle effect has nothing to fade and leaves at once. In other states only the flag is
        // set, and the fade-out runs over later Exec calls.
        if (m_timer.GetState() == kIdle)
            Detach();
        else
            m_ending = true;
        return;
    }
    const std::string command = klib_effects::TextAt(node, "command");
    const bool fresh = node->GetLong("sys/lifetime") == 0;
    // A looping sound that no longer plays (after a load, say) starts again.
    IKSeMng* sounds = Sounds();
    // Without a sound manager a loop also counts as stopped, so each Configure arms the start
    // again.
    const bool loopStopped =
        command == "se_loop" && !(sounds && sounds->IsPlaying(static_cast<std::uint32_t>(m_handle)));
    // A sound that carries on across pages skips this block, so its volume, its fade times and its
    // position in the state machine stay as they are.
    if (fresh || loopStopped) {
        IKCDBNode* param = node->GetOrCreateNode("param");
        m_path = "se/" + klib_effects::TextAt(param, "file");
        m_vol = klib_effects::DecimalAt(param, "vol");
        m_fadeInMs = klib_effects::DecimalAt(param, "fadein");
        m_fadeOutMs = klib_effects::DecimalAt(param, "fadeout");
        if (command == "se") m_loop = false;
        if (command == "se_loop") m_loop = true;
        m_timer.Reset(0, kStart);
    }
    // Refreshed on every page, since PublishHandle builds the node's path from it.
    m_id = node->GetName() ? node->GetName() : "";
}

void Effect_Se::OnActivate() {
    m_handle = -1;
    m_ending = false;
}

void Effect_Se::Exec() {
    switch (m_timer.GetState()) {
        case kIdle:
            PublishHandle(-1);
            break;
        case kStart:
            Start();
            break;
        case kFadingIn:
            if (m_ending)
                m_timer.Reset(0, kFadeOutRequested);
            else
                FadeIn(static_cast<std::int32_t>(m_timer.GetTime()));
            break;
        case kPlaying:
            if (m_ending) m_timer.Reset(0, kFadeOutRequested);
            break;
        case kFadeOutRequested:
            // Resets the timer once more, so that the time FadeOut receives counts from the start
            // of kFadingOut.
            m_timer.Reset(0, kFadingOut);
            break;
        case kFadingOut:
            FadeOut(static_cast<std::int32_t>(m_timer.GetTime()));
            break;
        default:
            break;
    }
}

void Effect_Se::KillThread() {
    // The stop comes before the base class's own teardown, and is skipped when no sound was ever
    // started.
    if (m_handle != -1)
        if (IKSeMng* sounds = Sounds()) sounds->Stop(static_cast<std::uint32_t>(m_handle));
    KLibScEffect::KillThread();
}

void Effect_Se::Start() {
    std::uint32_t handle = IKSeMng::kNoHandle;
    IKSeMng* sounds = Sounds();
    // A failed play is not retried: the effect still runs through its states, with the no-handle
    // value in place of a sound.
    if (sounds && FAILED(sounds->PlayFile(m_path.c_str(), m_loop, &handle))) handle = IKSeMng::kNoHandle;
    m_handle = static_cast<std::int32_t>(handle);
    // Silent until the first fade-in frame; an end before it fades from here.
    m_currentVol = kSilent;
    SetVolume(kSilent);
    m_timer.Reset(0, kFadingIn);
    PublishHandle(m_handle);
}

void Effect_Se::FadeIn(std::int32_t t) {
    if (t >= m_fadeInMs) {
        m_currentVol = m_vol;
        SetVolume(m_vol);
        m_timer.Reset(0, kPlaying);
        return;
    }
    // Stored as well as applied, because an end during the fade-in makes FadeOut start from this
    // value.
    m_currentVol = SeFadeInVolume(m_vol, t, m_fadeInMs);
    SetVolume(m_currentVol);
}

void Effect_Se::FadeOut(std::int32_t t) {
    if (t < m_fadeOutMs) {
        // m_currentVol stays unchanged during the fade, as each frame computes from the same
        // starting level; writing the result back would compound the curve.
        SetVolume(SeFadeOutVolume(m_currentVol, t, m_fadeOutMs));
        return;
    }
    m_currentVol = kSilent;
    SetVolume(kSilent);
    m_timer.Reset(0, kIdle);
    Detach();
    PublishHandle(-1);
}

void Effect_Se::SetVolume(std::int32_t volume) {
    if (m_handle == -1) return;
    if (IKSeMng* sounds = Sounds()) sounds->SetHandleVolume(static_cast<std::uint32_t>(m_handle), volume);
}

void Effect_Se::PublishHandle(std::int32_t handle) {
    // Once ended, the node of its id is gone or belongs to the effect that
    // replaced it, whose handle must stay.
    if (m_ending) return;
    IKCDBNode* page = GetPageNode();
    IKCDBNode* node = page ? page->FindNode(("effect/continual/" + m_id).c_str()) : nullptr;
    if (node) node->SetLong("usr/ctrl_id", handle);
}
