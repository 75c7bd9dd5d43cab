// The standing-picture sprite: one character's figure, composed from its
// standing-picture file for a cloth and a face, optionally tinted, shown as
// a body child and a face child. A face whose option is "eye" blinks on a
// randomised schedule driven by the sprite's stopwatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "kernel/time_counter.h"
#include "sprite/picture/stx_file.h"
#include "sprite/sprite.h"

class KLibSpriteBg;

class KLibStxSprite : public KLibSprite {
public:
    struct BlinkEntry {
        std::int32_t frame = 0;
        std::int32_t duration = 0;  // milliseconds; 0 ends the schedule
    };

    KLibStxSprite();
    ~KLibStxSprite() override;

    void OnActivate() override;
    // The face animation: the face child shows the frame the schedule gives
    // for the stopwatch's time.
    void Exec() override;
    void KillThread() override;

    // E_FAIL without a file or for a file never read; otherwise holds it and
    // takes its rectangle as position and size. Composes nothing yet.
    HRESULT SetStxFile(KLibStxFile* file);
    // Composes and shows the cloth and face (1 without a file, else 0). A
    // tint 0xBBGGRRAA other than 0 lays its colour over the body and the
    // frames with the overlay blit at opacity AA, on copies of them.
    HRESULT SetStand(const char* cloth, std::int32_t face, std::int32_t reserved, std::uint32_t tint);

    // Loads the picture of one layer node of the file: through the picture
    // cache under "[<file name>:<layer name>]" when the file has a name,
    // else uncached. True when `out` then holds a picture.
    static bool LoadBg(KLibStxFile* file, IKCDBNode* node, ref_ptr<IKBg>& out, const std::string& layerName);

    // For tests and diagnostics.
    const std::vector<BlinkEntry>& GetBlinkSchedule() const { return m_schedule; }
    const KLibStxData& GetStandData() const { return m_stand; }
    const KLibStxData& GetShownData() const { return m_shown; }
    KLibSpriteBg* GetBodySprite() const;
    KLibSpriteBg* GetFaceSprite() const;

private:
    void FillBlinkSchedule();
    // The frame the schedule shows at the stopwatch's time; dueInMs gets the
    // time until the schedule's next entry.
    std::int32_t ScheduledFrame(std::uint32_t& dueInMs);
    // The shown copies of the stand data, tinted.
    void ApplyTint(std::uint32_t tint);

    ref_ptr<KLibSpriteBg> m_body;
    ref_ptr<KLibSpriteBg> m_face;
    std::vector<BlinkEntry> m_schedule;
    std::uint32_t m_cycleLength = 0;
    KLibTimeCounter m_stopwatch;
    // The composition as the file gave it (never tinted), and what is shown:
    // the same pictures, or tinted private copies of them.
    KLibStxData m_stand;
    KLibStxData m_shown;
    ref_ptr<KLibStxFile> m_file;
};
