#include "sprite/picture/stx_sprite.h"

#include <string_view>

#include "image/bg_helpers.h"
#include "kernel/frame_activity.h"
#include "platform/system/random15.h"
#include "sprite/picture/sprite_bg.h"

namespace {

constexpr std::string_view kBlinkOption = "eye";
constexpr std::int32_t kBodyKey = 0;
constexpr std::int32_t kFaceKey = 1;

bool HasPixels(const ref_ptr<IKBg>& picture) { return picture && picture->GetPixels(); }

std::int32_t Width(const KLibRect& r) { return static_cast<std::int32_t>(static_cast<std::int64_t>(r.right) - r.left); }
std::int32_t Height(const KLibRect& r) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(r.bottom) - r.top);
}

// A copy of the picture with the colour (0x00RRGGBB) laid over it by the
// overlay blit at the opacity; the picture itself stays as it is. An empty
// picture stays empty.
ref_ptr<IKBg> TintedCopy(const ref_ptr<IKBg>& picture, std::uint32_t colour, std::uint8_t opacity) {
    if (!HasPixels(picture)) return picture;
    ref_ptr<IKBg> copy;
    if (FAILED(NewBg(copy))) return picture;
    copy->CopyFrom(picture.Get());
    const KLibSize extent = *picture->GetExtent();
    // The overlay blit draws only a source as large as its destination: a
    // tint picture of each picture's own size.
    ref_ptr<IKBg> tint;
    if (FAILED(CreateBg(tint, extent.width, extent.height, true, false))) return copy;
    tint->ColorBlt(colour, 255, nullptr, nullptr, kBltNormal);
    copy->Blt(tint.Get(), 0, 0, opacity, nullptr, nullptr, nullptr, kBltOverlay);
    return copy;
}

}  // namespace

KLibStxSprite::KLibStxSprite() = default;

KLibStxSprite::~KLibStxSprite() = default;

void KLibStxSprite::OnActivate() {}

void KLibStxSprite::KillThread() {}

KLibSpriteBg* KLibStxSprite::GetBodySprite() const { return m_body.Get(); }

KLibSpriteBg* KLibStxSprite::GetFaceSprite() const { return m_face.Get(); }

HRESULT KLibStxSprite::SetStxFile(KLibStxFile* file) {
    if (!file || !file->GetInfo()) return E_FAIL;
    m_file.ResetCom(file);
    const KLibRect& rect = file->GetRect();
    SetPositionXYZ(rect.left, rect.top, 0);
    SetSize(Width(rect), Height(rect));
    return S_OK;
}

HRESULT KLibStxSprite::SetStand(const char* cloth, std::int32_t face, std::int32_t, std::uint32_t tint) {
    if (!m_file) return 1;
    // A failed composition leaves the previous one (empty at first).
    m_file->GetData(cloth, face, &m_stand, false);
    ApplyTint(tint);

    ref_ptr<KLibSpriteBg> body;
    if (SUCCEEDED(CreateSpriteBg(body))) {
        body->SetBg(m_shown.body.Get());
        body->SetPositionXYZ(m_shown.bodyRect.left, m_shown.bodyRect.top, 0);
        AddChild(body.Get(), kBodyKey);
    }
    // The previous body sprite is held by the tree alone now, which lets it
    // go at its next update.
    m_body = body;
    m_stopwatch.Reset();
    if (m_stand.faceOption == kBlinkOption) {
        FillBlinkSchedule();
    } else {
        // A face that does not blink stays at its first frame.
        m_schedule.clear();
        m_cycleLength = 0;
    }
    return S_OK;
}

void KLibStxSprite::ApplyTint(std::uint32_t tint) {
    m_shown = m_stand;
    if (tint == 0 || !HasPixels(m_stand.body)) return;
    // The tint word is 0xBBGGRRAA; the fill takes 0x00RRGGBB.
    const std::uint32_t colour = ((tint >> 8) & 0xFFu) << 16 | ((tint >> 16) & 0xFFu) << 8 | (tint >> 24);
    const std::uint8_t opacity = static_cast<std::uint8_t>(tint & 0xFFu);
    m_shown.body = TintedCopy(m_stand.body, colour, opacity);
    for (KLibStxFaceLayer& frame : m_shown.faces) frame.picture = TintedCopy(frame.picture, colour, opacity);
}

void KLibStxSprite::FillBlinkSchedule() {
    const std::int32_t r1 = platform::Random15();
    const std::int32_t r2 = platform::Random15();
    const std::int32_t r3 = platform::Random15();
    const std::int32_t r4 = platform::Random15();
    m_schedule = {
        {0, 2000 + r1 % 3000}, {1, 50}, {2, 120}, {0, 5000 + r2 % 2000}, {2, 120}, {1, 50}, {2, 120},
        {0, 2000 + r3 % 2000}, {1, 50}, {2, 120}, {0, 4000 + r4 % 2000}, {1, 50}, {2, 120}, {0, 0},
    };
    m_cycleLength = 0;
    for (const BlinkEntry& entry : m_schedule) m_cycleLength += static_cast<std::uint32_t>(entry.duration);
}

std::int32_t KLibStxSprite::ScheduledFrame(std::uint32_t& dueInMs) {
    dueInMs = frame_activity::kNothingDue;
    if (m_schedule.empty() || m_cycleLength == 0) return 0;
    std::uint32_t t = m_stopwatch.GetTime() % m_cycleLength;
    std::size_t i = 0;
    while (i + 1 < m_schedule.size() && t >= static_cast<std::uint32_t>(m_schedule[i].duration)) {
        t -= static_cast<std::uint32_t>(m_schedule[i].duration);
        ++i;
    }
    const auto duration = static_cast<std::uint32_t>(m_schedule[i].duration);
    if (t < duration) dueInMs = duration - t;
    return m_schedule[i].frame;
}

void KLibStxSprite::Exec() {
    const std::size_t frames = m_shown.faces.size();
    if (frames <= 1) {
        if (m_face) {
            m_face->Detach();
            m_face.Reset();
        }
        return;
    }
    if (!m_face) {
        if (FAILED(CreateSpriteBg(m_face))) return;
        // The face changes on its own only at the blink steps told below; a
        // new stand or a move changes the body in the same frame.
        m_face->SetChangesOnSchedule(true);
        AddChild(m_face.Get(), kFaceKey);
    }
    std::uint32_t dueInMs = 0;
    const std::size_t index = static_cast<std::size_t>(ScheduledFrame(dueInMs)) % frames;
    // A blink starts on time however long the frames between wait.
    if (dueInMs != frame_activity::kNothingDue) frame_activity::NoteDueIn(dueInMs);
    const KLibStxFaceLayer& frame = m_shown.faces[index];
    m_face->SetBg(frame.picture.Get());
    m_face->SetPositionXYZ(frame.rect.left, frame.rect.top, 0);
}
