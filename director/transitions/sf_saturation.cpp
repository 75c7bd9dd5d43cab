/*
 * Moves between two pictures by adding light instead of blending: one picture is copied whole and
 * the others are added onto it at levels from 0 to 255. Step turns the elapsed time into two
 * levels and Draw only reads them, so Step has to run before the Draw that should show it.
 * SfSaturationWI shares the form, old picture and levels of its base, but runs the levels downward
 * and swaps the pictures' roles.
 */
#include "director/transitions/sf_saturation.h"

#include <cstring>

#include "director/transitions/fade_math.h"
#include "image/blt_sequence.h"

namespace {

// The old picture copied whole, then two pictures added onto it (a level 0
// adds nothing), in one pass over the frame where the pictures allow it.
void CopyThenAdd(IKBg& target, const KLibRect* clip, IKBg* copied, IKBg* first, std::uint8_t firstLevel,
                 IKBg* second, std::uint8_t secondLevel) {
    BltWholePictures(target, clip,
                     {{copied, 255, kBltNormal}, {first, firstLevel, kBltAdditive}, {second, secondLevel, kBltAdditive}});
}

}  // namespace

SfSaturationWO::SfSaturationWO(const char* form)
    : m_form(form && std::strcmp(form, "complex") == 0 ? kComplex : kNormal) {}

SfSaturationWO::~SfSaturationWO() = default;

void SfSaturationWO::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfSaturationWO::End() { m_oldPicture.Reset(); }

// The angle runs from pi down to 0, so the cosine rises from -1 to 1 and the result from 0 to 1; a
// quarter of the way gives about 0.146. The total must not be 0, which both callers ensure by
// asking only for 0 <= t < total.
float SfSaturationWO::EaseInOut(std::int32_t t, std::int32_t total) {
    const float p = static_cast<float>(t) / static_cast<float>(total);
    return (fade::Cos(fade::kPi - p * fade::kPi) + 1.0f) * 0.5f;
}

void SfSaturationWO::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const auto t = static_cast<std::int32_t>(elapsed);
    const auto whole = static_cast<std::int32_t>(total);
    if (t >= whole)
        m_mainLevel = 255;
    else if (t < 0)
        m_mainLevel = 0;
    else
        m_mainLevel = fade::TruncToOpacity(EaseInOut(t, whole) * 255.0f);

    // An ease-in over the last two fifths.
    const std::int64_t phase = PhaseLength(total);
    // With a total of 1000 the phase spans 600 to 1000: t = 800 gives u = 200, q = 0.5 and a level
    // of about 74.
    const std::int64_t u = static_cast<std::int64_t>(t) - (static_cast<std::int64_t>(whole) - phase);
    if (u <= 0) {
        m_phaseLevel = 0;
    } else if (u >= phase) {
        m_phaseLevel = 255;
    } else {
        const float q = static_cast<float>(u) / static_cast<float>(phase);
        m_phaseLevel = fade::TruncToOpacity((1.0f - fade::Cos(q * fade::kPi * 0.5f)) * 255.0f);
    }
}

void SfSaturationWO::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (m_form == kComplex) {
        CopyThenAdd(*target, rect, m_oldPicture.Get(), surface, m_phaseLevel, m_oldPicture.Get(), m_mainLevel);
    } else {
        CopyThenAdd(*target, rect, m_oldPicture.Get(), surface, m_mainLevel, nullptr, 0);
    }
}

SfSaturationWI::SfSaturationWI(const char* form) : SfSaturationWO(form) {}

void SfSaturationWI::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const auto t = static_cast<std::int32_t>(elapsed);
    const auto whole = static_cast<std::int32_t>(total);
    if (t >= whole)
        m_mainLevel = 0;
    else if (t < 0)
        m_mainLevel = 255;
    else
        m_mainLevel = fade::TruncToOpacity((1.0f - EaseInOut(t, whole)) * 255.0f);

    // Falling over the first two fifths.
    const std::int64_t phase = PhaseLength(total);
    if (t >= phase) {
        m_phaseLevel = 0;
    } else if (t < 0) {
        m_phaseLevel = 255;
    } else {
        // Here 0 <= t < phase, so the divisor cannot be 0, even for totals under 3, whose phase
        // length is 0.
        const float q = static_cast<float>(t) / static_cast<float>(phase);
        m_phaseLevel = fade::TruncToOpacity((1.0f - fade::Sin(q * fade::kPi * 0.5f)) * 255.0f);
    }
}

void SfSaturationWI::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    if (m_form == kComplex) {
        // The new scene is the copied base here, so it stands alone once both levels have fallen
        // to 0.
        CopyThenAdd(*target, rect, surface, m_oldPicture.Get(), m_phaseLevel, surface, m_mainLevel);
    } else {
        CopyThenAdd(*target, rect, surface, m_oldPicture.Get(), m_mainLevel, nullptr, 0);
    }
}
