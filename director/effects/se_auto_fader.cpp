#include "director/effects/se_auto_fader.h"

#include <algorithm>
#include <cmath>

#include "data/cdb_node.h"
#include "device/sound.h"
#include "director/effects/effect_values.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "platform/text/cp932.h"

namespace {

constexpr std::int32_t kAutoFadeSilent = -7000;
constexpr std::int32_t kFadeMs = 1000;
// The full-width at sign that joins the speakers' names.
constexpr std::string_view kNameSeparator = "\x81\x97";

IKSeMng* AutoFaderSounds() { return KLibIfSingleton<IKSeMng>::Get(IID_IKSeMng); }

// Rises from 0 at t = 0 to 1 at t = 1000 along half a cosine.
float FadeShare(std::int32_t t) {
    const std::int32_t w = std::min(std::max(t, 0), kFadeMs);
    const float part = static_cast<float>(w) / 1000.0F;
    const auto angle = static_cast<float>(3.141592 - static_cast<double>(part) * 3.141592);
    return (static_cast<float>(std::cos(static_cast<double>(angle))) + 1.0F) * 0.5F;
}

IKCDBNode* TargetNode(IKCDBNode* page, const std::string& targetId) {
    return page ? page->FindNode(("effect/continual/" + targetId).c_str()) : nullptr;
}

}  // namespace

bool IsAmongSpeakers(const std::string& speakers, const std::string& name) {
    std::size_t begin = 0;
    std::size_t pos = 0;
    // Walks by characters: a second byte 0x81 followed by a lead byte 0x97
    // is no separator.
    while (pos < speakers.size()) {
        if (speakers.compare(pos, kNameSeparator.size(), kNameSeparator) == 0) {
            if (speakers.compare(begin, pos - begin, name) == 0) return true;
            pos += kNameSeparator.size();
            begin = pos;
            continue;
        }
        pos += std::max<std::size_t>(platform::CharacterLength(speakers, pos), 1);
    }
    return speakers.compare(begin, std::string::npos, name) == 0;
}

void SEAutoFader::Configure(IKCDBNode* node, IKCDBNode* page) {
    if (!node) {
        Detach();
        return;
    }
    m_trueName = klib_effects::TextAt(node, "param/true_name");
    m_targetId = klib_effects::TextAt(node, "param/target_id");
    m_startVol = node->GetLong("usr/start_vol");
    if (node->GetLong("sys/lifetime") == 0) {
        // The target comes back to its own level, read as its effect reads
        // it; the character has not spoken yet, so nothing is to restore.
        m_startVol = klib_effects::DecimalAt(TargetNode(page, m_targetId), "param/vol");
        node->SetLong("usr/start_vol", m_startVol);
        m_fromVol = m_startVol;
        m_restored = true;
    }
    const bool speaks = IsAmongSpeakers(klib_effects::TextAt(page, "text/true_name"), m_trueName);
    const std::int32_t direction = m_timer.GetState();
    if (speaks && direction == kRestore) m_pending = kMute;
    if (!speaks && direction == kMute) m_pending = kRestore;
}

void SEAutoFader::Exec() {
    IKCDBNode* page = GetPageNode();
    if (!page) return;
    m_handle = ReadTargetHandle(page);
    IKSeMng* sounds = AutoFaderSounds();
    if (!sounds || !sounds->IsPlaying(static_cast<std::uint32_t>(m_handle))) return;

    const auto t = static_cast<std::int32_t>(m_timer.GetTime());
    const auto handle = static_cast<std::uint32_t>(m_handle);
    std::int32_t volume = 0;
    // The volume moves every frame of a fade, down or back.
    const bool fading = t < kFadeMs && (m_timer.GetState() == kMute || !m_restored);
    if (fading) frame_activity::NoteBusy();
    if (m_timer.GetState() == kMute) {
        volume = MuteVolume(t);
        sounds->SetHandleVolume(handle, volume);
    } else if (m_restored) {
        // The target's own fades go on untouched; a mute starts from them.
        volume = sounds->GetHandleVolume(handle);
    } else {
        volume = RestoreVolume(t);
        sounds->SetHandleVolume(handle, volume);
        if (m_fromVol == m_startVol || t >= kFadeMs) m_restored = true;
    }

    if (m_pending != kNoChange) {
        m_timer.Reset(0, m_pending);
        m_restored = false;
        m_pending = kNoChange;
        m_fromVol = volume;
    }
}

void SEAutoFader::KillThread() {
    IKSeMng* sounds = AutoFaderSounds();
    const auto handle = static_cast<std::uint32_t>(m_handle);
    if (GetDirector() && !m_restored && sounds && sounds->IsPlaying(handle))
        sounds->SetHandleVolume(handle, m_startVol);
    KLibScEffect::KillThread();
}

std::int32_t SEAutoFader::ReadTargetHandle(IKCDBNode* page) const {
    IKCDBNode* target = TargetNode(page, m_targetId);
    // A target that has not published a handle yet controls nothing.
    if (!target || !target->GetData("usr/ctrl_id")) return -1;
    return target->GetLong("usr/ctrl_id");
}

std::int32_t SEAutoFader::RestoreVolume(std::int32_t t) const {
    if (m_fromVol == m_startVol) return m_fromVol;
    if (t >= kFadeMs) return m_startVol;
    if (t < 0) return m_fromVol;
    const float f = FadeShare(t);
    return static_cast<std::int32_t>((1.0F - f) * static_cast<float>(m_fromVol) + f * static_cast<float>(m_startVol));
}

std::int32_t SEAutoFader::MuteVolume(std::int32_t t) const {
    if (m_fromVol == kAutoFadeSilent || t >= kFadeMs) return kAutoFadeSilent;
    if (t < 0) return m_fromVol;
    const float f = FadeShare(t);
    return static_cast<std::int32_t>((1.0F - f) * static_cast<float>(m_fromVol) - f * 7000.0F);
}
