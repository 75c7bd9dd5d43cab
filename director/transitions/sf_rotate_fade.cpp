/*
 * Turns or zooms the old picture away while the new one fades in over it and settles into place.
 * Step reduces the time to one eased progress value, PoseOf derives the angles, scales and opacity
 * from it, and Draw paints the old picture and then the new one, each by the method its flags
 * select. Begin does not touch the progress, so Step has to run before the first Draw of a
 * transition.
 */
#include "director/transitions/sf_rotate_fade.h"

#include "director/transitions/fade_math.h"

namespace {

// The whole picture turned by `angle` and scaled by `scale` about the
// target's centre.
void DrawSpinning(IKBg* target, IKBg* picture, float angle, float scale, std::uint8_t opacity, const KLibRect* clip) {
    const KLibSize extent = *target->GetExtent();
    const std::int32_t w = extent.width;
    const std::int32_t h = extent.height;
    const std::int32_t hw = w / 2;
    const std::int32_t hh = h / 2;
    // The source corners lie one row up, as the block fade cuts its blocks:
    // the quad mapping reads one row below its corners, and at angle 0 and
    // scale 1 the picture must cover the target exactly.
    const KLibPoint source[4] = {{0, -1}, {w, -1}, {0, h - 1}, {w, h - 1}};
    // Corners are measured from the centre so that turning and scaling leave the centre where it
    // is. At 800 x 600, angle 0 and scale 1, the corner (-400, -300) lands on (0, 0) and (400,
    // 300) on (800, 600).
    const std::int32_t offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
    const float cosine = fade::Cos(angle);
    const float sine = fade::Sin(angle);
    KLibPoint destination[4];
    for (int i = 0; i < 4; ++i) {
        const float px = static_cast<float>(offsets[i][0]);
        const float py = static_cast<float>(offsets[i][1]);
        destination[i] = {TruncToInt32((px * cosine - py * sine) * scale + 0.5f + static_cast<float>(hw)),
                          TruncToInt32((px * sine + py * cosine) * scale + 0.5f + static_cast<float>(hh))};
    }
    target->QuadBlt(picture, source, destination, opacity, clip, false, kBltNormal);
}

// The whole picture scaled by `scale` about the target's centre.
void DrawZooming(IKBg* target, IKBg* picture, float scale, std::uint8_t opacity, const KLibRect* clip) {
    const KLibSize extent = *target->GetExtent();
    const KLibSize size{TruncToInt32(static_cast<float>(extent.width) * scale),
                        TruncToInt32(static_cast<float>(extent.height) * scale)};
    // Half the scaled size is taken from the target's centre, so a scale above 1 gives a negative
    // origin: 800 x 600 at 1.5 becomes 1200 x 900 at (-200, -150).
    const std::int32_t x = extent.width / 2 - size.width / 2;
    const std::int32_t y = extent.height / 2 - size.height / 2;
    target->Blt(picture, x, y, opacity, nullptr, &size, clip, kBltNormal);
}

}  // namespace

SfRotateFade::SfRotateFade(std::int32_t flags, float turns) : m_flags(flags), m_turns(turns) {}

SfRotateFade::~SfRotateFade() = default;

void SfRotateFade::Begin(std::uint32_t, IKBg* oldPicture) { m_oldPicture.ResetCom(oldPicture); }

void SfRotateFade::Step(std::uint32_t total, std::uint32_t elapsed, IKBg*) {
    const auto e = static_cast<std::int32_t>(elapsed);
    const auto t = static_cast<std::int32_t>(total);
    // Testing for the end first makes a total of 0 finish at once and leaves t above 0 for the
    // division below. At half time q is -0.5 and the progress already 0.75.
    if (e >= t) {
        m_progress = 1.0f;
    } else if (e < 0) {
        m_progress = 0.0f;
    } else {
        // A quadratic ease-out.
        const float q = static_cast<float>(static_cast<std::int64_t>(e) - t) / static_cast<float>(t);
        m_progress = 1.0f - q * q;
    }
}

SfRotateFade::Pose SfRotateFade::PoseOf(float progress) const {
    const std::int32_t l = TruncToInt32(progress * 1000.0f);
    const bool done = l >= 1000;
    const float largest = m_turns * fade::kPi * 2.0f;
    const float remaining = static_cast<float>(l - 1000) / 1000.0f;
    Pose pose;
    if (largest != 0.0f) {
        // Dividing by 1200 rather than 1000 stops the cosine at 75 degrees, so the old picture
        // ends at about 0.74 of the full angle, still turning.
        pose.oldAngle =
            largest * (1.0f - fade::Cos(static_cast<float>(l) / 1200.0f * fade::kPi * 0.5f));
        // The new picture starts at the full angle and unwinds to upright. For one turn at
        // progress 0.75 this is 360 * 0.0625 = 22.5 degrees.
        if (!done) pose.newAngle = largest * (remaining * remaining);
    }
    if (m_flags & kReverse) {
        pose.oldAngle = -pose.oldAngle;
        pose.newAngle = -pose.newAngle;
    }
    // The old picture grows from 1 to 2 while the new one shrinks from 2 to 1.
    pose.oldScale = done ? 2.0f : 2.0f - fade::Cos(static_cast<float>(l) / 1000.0f * fade::kPi * 0.5f);
    pose.newScale = done ? 1.0f : 1.0f + remaining * remaining;
    pose.newOpacity = fade::TruncToOpacity(progress * 255.0f);
    return pose;
}

void SfRotateFade::Draw(IKBg* target, const KLibRect* rect, IKBg* surface) {
    if (!target) return;
    const Pose pose = PoseOf(m_progress);
    if (IKBg* old = m_oldPicture.Get()) {
        // Spin is tested before zoom and wins if both flags are set; it applies the same scale, so
        // nothing of the zoom is lost.
        if (m_flags & kSpinOld)
            DrawSpinning(target, old, pose.oldAngle, pose.oldScale, 255, rect);
        else if (m_flags & kZoomOld)
            DrawZooming(target, old, pose.oldScale, 255, rect);
        else
            target->Blt(old, 0, 0, 255, nullptr, nullptr, rect, kBltNormal);
    }
    if (!surface) return;
    if (m_flags & kSpinNew)
        DrawSpinning(target, surface, pose.newAngle, pose.newScale, pose.newOpacity, rect);
    else if (m_flags & kZoomNew)
        DrawZooming(target, surface, pose.newScale, pose.newOpacity, rect);
    else
        target->Blt(surface, 0, 0, pose.newOpacity, nullptr, nullptr, rect, kBltNormal);
}
