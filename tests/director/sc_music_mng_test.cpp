// The director's music job on an injected clock: a fade run frame by frame,
// ended at once, and the lowering under voices subtracted from its level, as
// the track volumes a recording music manager receives.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "director/engine/sc_music_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "tests/director/volume_recording_music.h"
#include "tests/fixtures/manual_clock.h"

namespace {

enum class Op { Start, Frame, Finish, Lower };

// One call on the job (Start: from, to, time; Frame: the clock at a ms after
// the origin, then Exec; Lower: the depth), the track volumes it writes, and
// whether a fade runs after it.
struct Step {
    Op op;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    // Compared whole and in order, so an empty list means the step must write nothing at all.
    std::vector<std::int32_t> writes;
    bool fading = false;
};

struct MusicCase {
    const char* what;
    std::vector<Step> steps;
};

// gtest builds a new fixture for each case, so the level, the lowering and the clock carry over
// from step to step but not from case to case.
class ScMusicMngTest : public ::testing::TestWithParam<MusicCase> {
protected:
    // The clock is published before the job is made. The job gets its music manager directly, so
    // nothing has to be registered under IID_IKMusicMng here.
    ScMusicMngTest() {
        GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
        job = ref_ptr<KLibScMusicMng>::New();
        job->SetMusicManager(music.Get());
    }
    // The clock is withdrawn while scope still exists: members are destroyed after this body, and
    // scope, declared first, goes last.
    ~ScMusicMngTest() override { GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr); }

    void Run(const Step& step) {
        switch (step.op) {
        case Op::Start:
            job->StartFade(step.a, step.b, step.c);
            break;
        case Op::Frame:
            // A negative offset wraps in unsigned arithmetic and lands before the origin: -16
            // gives 7000 - 16 = 6984.
            clock->now = kOrigin + static_cast<std::uint32_t>(step.a);
            job->Exec();
            break;
        case Op::Finish:
            job->FinishFade();
            break;
        case Op::Lower:
            job->SetLowering(step.a);
            break;
        }
    }

    static constexpr std::uint32_t kOrigin = 7000;
    std::unique_ptr<KLibInterfaceMng> scope = std::make_unique<KLibInterfaceMng>();
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(kOrigin);
    ref_ptr<VolumeRecordingMusic> music = ref_ptr<VolumeRecordingMusic>::New();
    ref_ptr<KLibScMusicMng> job;
};

// The steps of a case run on one job, so each expectation rests on the steps before it. In the
// first case 250 of 1000 ms take the level to -2000 + 2000 * 250 / 1000 = -1500. The frame at
// exactly 1000 ms still counts as fading; the one after it writes the end level once more and ends
// the fade.
TEST_P(ScMusicMngTest, WritesTheLevelLessTheLoweringFrameByFrame) {
    const MusicCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        music->trackVolumes.clear();
        Run(c.steps[i]);
        EXPECT_EQ(music->trackVolumes, c.steps[i].writes);
        EXPECT_EQ(job->IsFading(), c.steps[i].fading);
    }
    // The music manager's own volume is the observe job's alone.
    EXPECT_TRUE(music->volumes.empty());
}

// Starting a fade is expected to write nothing, even with time 0: the first level comes with the
// next frame, FinishFade or change of lowering.
Step Start(std::int32_t from, std::int32_t to, std::int32_t time) { return {Op::Start, from, to, time, {}, true}; }
// The time is counted from the origin, not from the previous frame.
Step Frame(std::int32_t ms, std::vector<std::int32_t> writes, bool fading) {
    return {Op::Frame, ms, 0, 0, std::move(writes), fading};
}
Step Finish(std::vector<std::int32_t> writes) { return {Op::Finish, 0, 0, 0, std::move(writes), false}; }
Step Lower(std::int32_t depth, std::vector<std::int32_t> writes, bool fading) {
    return {Op::Lower, depth, 0, 0, std::move(writes), fading};
}

// The clamp to -10000..0 applies to the level less the lowering, not to the stored level: from
// level 300 a lowering of 200 still gives 0, and 400 gives 300 - 400 = -100. Setting the depth the
// job already has writes nothing, while FinishFade writes its level even when no fade runs. The
// INT_MIN and INT_MAX steps include differences that do not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScMusicMngTest,
    ::testing::Values(
        MusicCase{"a fade from -2000 to 0 over a second",
                  {Start(-2000, 0, 1000), Frame(0, {-2000}, true), Frame(250, {-1500}, true),
                   Frame(500, {-1000}, true), Frame(1000, {0}, true), Frame(1016, {0}, false),
                   Frame(1032, {}, false)}},
        MusicCase{"from equal to to: that level until the time has passed",
                  {Start(-700, -700, 300), Frame(0, {-700}, true), Frame(150, {-700}, true),
                   Frame(300, {-700}, true), Frame(316, {-700}, false), Frame(332, {}, false)}},
        MusicCase{"time 0: the to level at once, ended once time has passed",
                  {Start(-3000, -200, 0), Frame(0, {-200}, true), Frame(16, {-200}, false)}},
        MusicCase{"finished mid-fade: the to level at once, no frame after",
                  {Start(-2000, 0, 1000), Frame(500, {-1000}, true), Finish({0}), Frame(516, {}, false)}},
        MusicCase{"finished before any fade: level 0",
                  {Finish({0})}},
        MusicCase{"a negative elapsed time holds the from level",
                  {Start(-2000, 0, 1000), Frame(-16, {-2000}, true)}},
        MusicCase{"lowered during a fade at -500",
                  {Start(-1000, 0, 1000), Frame(500, {-500}, true), Lower(1000, {-1500}, true),
                   Frame(750, {-1250}, true), Lower(1000, {}, true), Frame(1016, {-1000}, false),
                   Lower(500, {-500}, false), Lower(0, {0}, false)}},
        MusicCase{"lowered before any fade: from level 0",
                  {Lower(1000, {-1000}, false), Lower(1000, {}, false), Lower(0, {0}, false)}},
        MusicCase{"the lowering stays under a fade that starts later",
                  {Lower(1000, {-1000}, false), Start(-500, -500, 0), Frame(0, {-1500}, true),
                   Frame(16, {-1500}, false), Finish({-1500})}},
        MusicCase{"clamped to silence",
                  {Start(-9500, -9500, 0), Frame(0, {-9500}, true), Lower(1000, {-10000}, true),
                   Start(INT_MIN, INT_MIN, 0), Frame(16, {-10000}, false)}},
        MusicCase{"clamped to full",
                  {Start(300, 300, 0), Frame(0, {0}, true), Lower(-500, {0}, true), Lower(200, {0}, true),
                   Lower(400, {-100}, true), Start(INT_MAX, INT_MAX, 0), Lower(INT_MIN, {0}, true)}},
        MusicCase{"levels at the ends of the range",
                  {Start(INT_MAX, 0, 100000000), Frame(1, {0}, true), Start(INT_MIN, 0, 100000000),
                   Frame(2, {-10000}, true), Lower(INT_MAX, {-10000}, true)}}),
    [](const ::testing::TestParamInfo<MusicCase>& info) {
        // gtest wants unique names of letters, digits and underscores, so two cases must still
        // differ after this replacement. The cast is needed because isalnum is undefined for
        // negative char values.
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// SetLowering(250) on level 0 writes -250, StartFade writes nothing, and FinishFade writes -100 -
// 250 = -350.
TEST(ScMusicMngPublished, WithoutItsOwnMusicManagerTheJobSetsThePublishedOne) {
    auto scope = std::make_unique<KLibInterfaceMng>();
    ref_ptr<ManualClock> clock = ref_ptr<ManualClock>::New(0);
    ref_ptr<VolumeRecordingMusic> music = ref_ptr<VolumeRecordingMusic>::New();
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, clock.Get());
    GetInterfaceMng()->RegisterInstance(IID_IKMusicMng, music.Get());
    {
        ref_ptr<KLibScMusicMng> job = ref_ptr<KLibScMusicMng>::New();
        job->SetLowering(250);
        job->StartFade(-100, -100, 0);
        job->FinishFade();
    }
    // Nor does a job without any music manager fail.
    GetInterfaceMng()->RegisterInstance(IID_IKMusicMng, nullptr);
    // Its SetLowering must reach no music manager, so the list compared below still holds the
    // first job's two writes alone.
    ref_ptr<KLibScMusicMng> alone = ref_ptr<KLibScMusicMng>::New();
    alone->SetLowering(250);
    GetInterfaceMng()->RegisterInstance(IID_IKCounter, nullptr);
    EXPECT_EQ(music->trackVolumes, (std::vector<std::int32_t>{-250, -350}));
}

}  // namespace
