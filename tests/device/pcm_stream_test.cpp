// The streamed sound on the manual output, stepped by the device's timer
// messages with an injected clock: fades, the end of the data, loops, seeks,
// the status, the services' arithmetic and the failures that end a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "device/sound/pcm_stream.h"
#include "kernel/frame_activity.h"
#include "kernel/root_job.h"
#include "platform/system/frame_timing.h"
#include "tests/device/sound_fixture.h"
#include "tests/device/wide_format_files.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;
using namespace wav_fixture;

// Bytes of the ring of a 44100 Hz 16-bit stereo sound: four seconds.
constexpr std::uint32_t kRing = 44100 * 4 * 4;

class PcmStreamTest : public SoundFixture {
protected:
    // A 16-bit stereo ramp of frames frames, with a "loop" cue when
    // cue >= 0, as "music/name.wav", opened.
    ref_ptr<IKPcmStream> OpenRamp(std::uint32_t frames, std::int64_t cue = -1, const char* name = "music/ramp") {
        ramp = Ramp(frames, 2);
        std::vector<Chunk> chunks{Fmt(PcmFormat(2, 16)), Data(Pcm16Bytes(ramp))};
        if (cue >= 0) {
            chunks.push_back(Cue({{1, static_cast<std::uint32_t>(cue)}}));
            chunks.push_back(Labels({{1, "loop"}}));
        }
        WriteFile(std::string(name) + ".wav", Riff(chunks));
        return OpenFile(name);
    }

    ref_ptr<IKPcmStream> OpenFile(const char* name) {
        ref_ptr<IKPcmStream> stream = NewStream();
        EXPECT_EQ(stream->Open(name, nullptr), S_OK);
        return stream;
    }

    // Starts the stream and runs the timer step in which it begins.
    void Start(IKPcmStream& stream, bool loop, std::int32_t loopStart = -1) {
        ASSERT_EQ(stream.PlayEx(loop, loopStart), S_OK);
        EXPECT_TRUE(stream.IsPlaying());
        Step();
    }

    // Timer periods of output until at least frames frames were heard.
    void PlayFor(std::size_t frames) {
        while (heard.size() < frames * 2) PlayStep();
    }

    ProbeBuffer* Ring() { return NewestBuffer(); }

    std::size_t StreamJobs() {
        std::size_t count = 0;
        KLibJob::EnumHandle* handle = device->GetJobRoot()->EnumChildren();
        while (device->GetJobRoot()->NextChild(handle)) ++count;
        device->GetJobRoot()->EndEnumChildren(handle);
        return count;
    }

    std::vector<std::int16_t> ramp;
};

std::int32_t FadeVolume(std::int32_t volume, float factor) {
    return static_cast<std::int32_t>(static_cast<float>(volume + 10000) * factor - 10000.0f);
}

TEST_F(PcmStreamTest, FadesInAlongAStraightLineFromSixTenths) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    stream->SetFadeTimes(1000, 0);
    Start(*stream, true);
    const std::uint32_t begun = now;
    ASSERT_NE(Ring(), nullptr);
    EXPECT_EQ(Ring()->flags, platform::DSBCAPS_CTRLFREQUENCY | platform::DSBCAPS_CTRLVOLUME |
                                 platform::DSBCAPS_CTRLPAN | platform::DSBCAPS_LOCSOFTWARE |
                                 platform::DSBCAPS_GLOBALFOCUS);
    // Silent until the first step, which comes at once.
    EXPECT_EQ(Ring()->volumes.front(), -10000);
    struct Point {
        std::uint32_t at;
        std::int32_t volume;
    };
    for (const Point point : {Point{0, -4000}, {500, -2000}, {1000, 0}, {1500, 0}}) {
        while (now < begun + point.at) Step();
        EXPECT_EQ(Ring()->LastVolume(), point.volume) << point.at;
    }
    EXPECT_EQ(static_cast<KLibPcmStream*>(stream.Get())->GetFadeState(), KLibPcmStream::kSteady);

    // No fade-in: the volume at once.
    ref_ptr<IKPcmStream> plain = OpenRamp(44100, -1, "music/plain");
    plain->SetVolume(-1000);
    Start(*plain, true);
    EXPECT_EQ(Ring()->LastVolume(), -1000);
}

// The volume moves at each service, which rides the frames: while a fade
// lasts each step asks for the next frame within the service's interval, so
// the frame step's longer quiet wait does not coarsen it; a steady stream
// asks for nothing.
TEST_F(PcmStreamTest, WhileItFadesEachStepAsksForTheNextFrameWithinTheServiceInterval) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    stream->SetFadeTimes(300, 300);
    const auto stepAsks = [&] {
        frame_activity::Take();
        Step();
        return frame_activity::Take().dueInMs;
    };
    Start(*stream, true);
    EXPECT_EQ(stepAsks(), KLibPcmDevice::kTimerIntervalMs);
    while (static_cast<KLibPcmStream*>(stream.Get())->GetFadeState() != KLibPcmStream::kSteady) Step();
    EXPECT_EQ(stepAsks(), frame_activity::kNothingDue);
    stream->Stop();
    EXPECT_EQ(stepAsks(), KLibPcmDevice::kTimerIntervalMs);
    while (stream->IsPlaying()) Step();
    EXPECT_EQ(stepAsks(), frame_activity::kNothingDue);
}

TEST_F(PcmStreamTest, StopFadesOutFromTheFullVolumeAndThenEnds) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    stream->SetFadeTimes(0, 0);
    Start(*stream, true);
    Step();
    EXPECT_EQ(stream->Stop(), S_OK);
    EXPECT_TRUE(stream->IsPlaying());
    Step();  // starts the fade-out
    EXPECT_TRUE(stream->IsPlaying());
    Step();  // ends it
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_EQ(StreamJobs(), 1u);
    Step();
    EXPECT_EQ(StreamJobs(), 0u);

    // Stopped during the fade-in, the fade-out starts from the full factor.
    ref_ptr<IKPcmStream> fading = OpenRamp(44100, -1, "music/fading");
    fading->SetFadeTimes(1000, 1000);
    Start(*fading, true);
    Step(200);
    fading->Stop();
    Step();
    Step();
    EXPECT_EQ(Ring()->LastVolume(), FadeVolume(0, 1.0f - 0.4f * (50.0f / 1000.0f)));
    EXPECT_EQ(Ring()->LastVolume(), -200);
    while (fading->IsPlaying()) Step();
    EXPECT_GT(now, 100000u + 1200);
}

TEST_F(PcmStreamTest, StopExEndsAtOnceAndClosesTheStream) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    Start(*stream, true);
    EXPECT_EQ(stream->GetLength(), 44100u);
    EXPECT_EQ(stream->StopEx(), S_OK);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_EQ(stream->GetLength(), 0u);
    EXPECT_EQ(stream->PlayEx(true, -1), E_FAIL);
    EXPECT_FALSE(stream->IsPlaying());
    ASSERT_EQ(stream->Open("music/ramp", nullptr), S_OK);
    EXPECT_EQ(stream->PlayEx(true, -1), S_OK);
}

struct LoopCase {
    const char* name;
    bool loop;
    std::int32_t loopStart;
    std::size_t heardFrom;  // the frame heard after the end; -1: silence
};

TEST_F(PcmStreamTest, LoopsToTheCueOrTheGivenFrameOrEnds) {
    constexpr std::uint32_t kFrames = 22050;
    const LoopCase cases[] = {
        {"own cue", true, -1, 5000},
        {"given frame", true, 8000, 8000},
        {"once", false, -1, static_cast<std::size_t>(-1)},
        {"once with a start", false, 8000, static_cast<std::size_t>(-1)},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        ref_ptr<IKPcmStream> stream = OpenRamp(kFrames, 5000);
        Start(*stream, c.loop, c.loopStart);
        std::size_t endedAt = 0;
        while (heard.size() < (kFrames + 6000) * 2) {
            PlayStep();
            if (!stream->IsPlaying() && !endedAt) endedAt = heard.size() / 2;
        }
        EXPECT_EQ(Frames(heard, 0, kFrames), ramp);
        if (c.heardFrom != static_cast<std::size_t>(-1)) {
            EXPECT_EQ(Frames(heard, kFrames, 3000), Frames(ramp, c.heardFrom, 3000));
            EXPECT_EQ(endedAt, 0u);
            continue;
        }
        // Silence after the data, and the end at the first service after the
        // play cursor passed it (services come every other step here).
        EXPECT_EQ(Frames(heard, kFrames, 6000), std::vector<std::int16_t>(12000, 0));
        EXPECT_GE(endedAt, kFrames);
        EXPECT_LE(endedAt, kFrames + 2 * kFramesPerStep);
    }
}

// Streamed too, formats the output cannot take sound for their own length
// and the stream then ends.
TEST_F(PcmStreamTest, WideSamplesFloatAndManyChannelsPlayAudiblyForTheirLength) {
    constexpr std::uint32_t kFrames = 22050;
    for (const WideFormatFile& file : WideFormatFiles(kFrames)) {
        SCOPED_TRACE(file.name);
        heard.clear();
        WriteFile("music/wide.wav", file.bytes);
        ref_ptr<IKPcmStream> stream = OpenFile("music/wide");
        Start(*stream, false);
        std::size_t endedAt = 0;
        while (heard.size() < (kFrames + 6000) * 2) {
            PlayStep();
            if (!stream->IsPlaying() && !endedAt) endedAt = heard.size() / 2;
        }
        EXPECT_GT(SoundingFrames(heard, 0, kFrames), kFrames * 9 / 10);
        EXPECT_EQ(SoundingFrames(heard, kFrames, kFrames + 6000), 0u);
        EXPECT_GE(endedAt, kFrames);
        EXPECT_LE(endedAt, kFrames + 2 * kFramesPerStep);
    }
}

TEST_F(PcmStreamTest, StartsWhereTheDecoderStands) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    EXPECT_EQ(stream->Seek(10000), S_OK);
    Start(*stream, false);
    PlayFor(3000);
    EXPECT_EQ(Frames(heard, 0, 3000), Frames(ramp, 10000, 3000));

    // A stream that ended by itself has nothing left: started again without
    // a seek it plays silence and ends at its first service.
    while (stream->IsPlaying()) PlayStep();
    heard.clear();
    Start(*stream, false);
    PlayStep();
    EXPECT_TRUE(stream->IsPlaying());
    PlayStep();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(heard, std::vector<std::int16_t>(heard.size(), 0));
}

TEST_F(PcmStreamTest, TheVolumeTakesEffectAtTheNextStepUnderTheMaster) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    Start(*stream, true);
    device->SetMasterVolume(-5000);
    EXPECT_EQ(stream->SetVolume(-5000), S_OK);
    EXPECT_EQ(stream->GetVolume(), -5000);
    Step();
    EXPECT_EQ(Ring()->LastVolume(), -7500);
    EXPECT_EQ(stream->SetPan(-3000), S_OK);
    EXPECT_EQ(Ring()->Pan(), -3000);
    EXPECT_EQ(stream->GetFrequency(), 44100u);
    EXPECT_EQ(stream->SetFrequency(22050), S_OK);
    EXPECT_EQ(stream->GetFrequency(), 22050u);
}

TEST_F(PcmStreamTest, StatusBeforeTheStreamBegins) {
    ref_ptr<IKPcmStream> stream = NewStream();
    KLibPcmStatus status{};
    status.flags = 0x1F;
    EXPECT_EQ(stream->GetStatus(&status), S_FALSE);
    EXPECT_EQ(stream->GetStatus(nullptr), S_FALSE);

    stream = OpenRamp(100);
    status.flags = KLibPcmStatus::kPosition | KLibPcmStatus::kChannels | KLibPcmStatus::kCurrent;
    status.position = 99;
    status.current[0] = 777;
    EXPECT_EQ(stream->GetStatus(&status), S_OK);
    EXPECT_EQ(status.channels, 2);
    EXPECT_EQ(status.position, 0);
    EXPECT_EQ(status.current[0], 777);
}

TEST_F(PcmStreamTest, StatusReportsLevelsAtThePlayPositionAndTheTimePlayed) {
    std::vector<std::int16_t> square(44100 * 2);
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 20 < 10 ? 1000 : -1000;
    WriteFile("music/square.wav", PcmFile(square, 2));
    ref_ptr<IKPcmStream> stream = OpenFile("music/square");
    Start(*stream, true);
    for (int i = 0; i < 5; ++i) PlayStep();

    KLibPcmStatus status{};
    status.flags = 0x1F;
    ASSERT_EQ(stream->GetStatus(&status), S_OK);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(std::abs(status.current[c]), 1000);
        EXPECT_EQ(status.average10[c], 1000);
        EXPECT_EQ(status.average50[c], 1000);
        EXPECT_EQ(status.average100[c], 1000);
        EXPECT_EQ(status.peak10[c], 1000);
        EXPECT_EQ(status.peak100[c], 1000);
    }
    EXPECT_EQ(status.average10[2], 0);
    EXPECT_EQ(status.peak100[7], 0);
    // Played up to the last service (every other step), plus the time since.
    const std::int32_t served = static_cast<std::int32_t>(4 * kFramesPerStep * 1000 / 44100);
    EXPECT_EQ(status.position, served + 50);

    // 8-bit samples on the signed 16-bit scale.
    WriteFile("music/byte.wav", Riff({Fmt(PcmFormat(1, 8)), Data(Bytes(44100, 0x90))}));
    ref_ptr<IKPcmStream> bytes = OpenFile("music/byte");
    Start(*bytes, true);
    KLibPcmStatus byteStatus{};
    byteStatus.flags = KLibPcmStatus::kCurrent | KLibPcmStatus::kAverage | KLibPcmStatus::kChannels;
    ASSERT_EQ(bytes->GetStatus(&byteStatus), S_OK);
    EXPECT_EQ(byteStatus.channels, 1);
    EXPECT_EQ(byteStatus.current[0], 16 * 256);
    EXPECT_EQ(byteStatus.average100[0], 16 * 256);
    EXPECT_EQ(byteStatus.current[1], 0);
}

TEST_F(PcmStreamTest, ARingThatCannotBeMadeOrWrittenEndsTheStream) {
    // A ring the output refuses.
    ref_ptr<IKPcmStream> refused = OpenRamp(4410, -1, "music/refused");
    device->failCreate = true;
    Start(*refused, true);
    EXPECT_FALSE(refused->IsPlaying());
    EXPECT_TRUE(device->buffers.empty());
    device->failCreate = false;
    // The open flag went: it must be opened again.
    EXPECT_EQ(refused->PlayEx(true, -1), E_FAIL);

    // A ring that can no longer be locked while filling.
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    Start(*stream, true);
    PlayStep();
    device->failLock = true;
    PlayStep();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(device->buffers.empty());
    device->failLock = false;

    // Nor unlocked, from the start.
    ref_ptr<IKPcmStream> other = OpenRamp(44100, -1, "music/other");
    device->failUnlock = true;
    ASSERT_EQ(other->PlayEx(true, -1), S_OK);
    Step();
    Step();
    EXPECT_FALSE(other->IsPlaying());
}

TEST_F(PcmStreamTest, ServicesWaitForTenKilobytesAndKeepNineTenthsAhead) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    auto* fed = static_cast<KLibPcmStream*>(stream.Get());
    Start(*stream, true);
    // Half the ring primed.
    EXPECT_EQ(fed->GetWritePosition(), kRing / 2);
    Listen(2048);
    Step();
    EXPECT_EQ(fed->GetWritePosition(), kRing / 2);
    // 10240 bytes played: a quarter of the ring at most.
    Listen(512);
    Step();
    EXPECT_EQ(fed->GetWritePosition(), kRing / 2 + kRing / 4);
    // Then up to nine tenths ahead of the play cursor.
    Listen(2560);
    Step();
    const std::uint32_t cursor = Ring()->PlayCursor();
    EXPECT_EQ((fed->GetWritePosition() + kRing - cursor) % kRing, kRing * 9 / 10);
    for (int i = 0; i < 200; ++i) {
        PlayStep();
        const std::uint32_t ahead = (fed->GetWritePosition() + kRing - Ring()->PlayCursor()) % kRing;
        ASSERT_LE(ahead, kRing * 9 / 10) << i;
        ASSERT_GE(ahead, kRing * 9 / 10 - 2 * kFramesPerStep * 4) << i;
    }
    // All the while the loop plays on without a gap.
    const std::size_t frames = heard.size() / 2;
    for (std::size_t at = 0; at + 44100 <= frames; at += 44100)
        ASSERT_EQ(Frames(heard, at, 44100), ramp) << at;
}

// The service runs on the main thread at every timer message, also while the
// game waits with nothing to do: through the fade-in, the refills and the
// fade-out it never sleeps or yields, which would cost a system call each
// time and hand the thread's turn away.
TEST_F(PcmStreamTest, ServiceStepsNeverGiveUpTheProcessor) {
    std::vector<std::uint32_t> sleeps;
    platform::SetSleepHookForTesting([&sleeps](std::uint32_t ms) { sleeps.push_back(ms); });
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    Start(*stream, true);
    PlayFor(44100);
    stream->Stop();
    while (stream->IsPlaying()) PlayStep();
    EXPECT_TRUE(sleeps.empty()) << ::testing::PrintToString(sleeps);
}

TEST_F(PcmStreamTest, CountsPastFourGigabytesKeepTheTimeAndTheFillRight) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100);
    Start(*stream, true);
    const std::uint64_t offset = (std::uint64_t{1} << 32) - 200000;
    static_cast<KLibPcmStream*>(stream.Get())->AdvanceCountsForTesting(offset);
    PlayFor(44100 * 3);
    const std::size_t frames = heard.size() / 2;
    for (std::size_t at = 0; at + 44100 <= frames; at += 44100) ASSERT_EQ(Frames(heard, at, 44100), ramp) << at;

    KLibPcmStatus status{};
    status.flags = KLibPcmStatus::kPosition;
    ASSERT_EQ(stream->GetStatus(&status), S_OK);
    const double expected = (static_cast<double>(offset) + static_cast<double>(frames) * 4) * 1000.0 / 176400.0;
    EXPECT_NEAR(static_cast<double>(static_cast<std::uint32_t>(status.position)), expected, 120.0);
}

TEST_F(PcmStreamTest, ASecondStartEndsTheFirstFeedingWhereTheDecoderStands) {
    ref_ptr<IKPcmStream> stream = OpenRamp(44100 * 3);
    Start(*stream, false);
    PlayStep();
    ASSERT_EQ(device->buffers.size(), 1u);
    const std::uint32_t written = static_cast<KLibPcmStream*>(stream.Get())->GetWritePosition();

    ASSERT_EQ(stream->PlayEx(false, -1), S_OK);
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_TRUE(stream->IsPlaying());
    heard.clear();
    Step();
    ASSERT_EQ(device->buffers.size(), 1u);
    EXPECT_EQ(StreamJobs(), 1u);
    for (int i = 0; i < 10; ++i) PlayStep();
    EXPECT_TRUE(stream->IsPlaying());
    // Playing goes on from where the decoder stood, past what the first ring
    // held.
    EXPECT_EQ(Frames(heard, 0, 1000), Frames(ramp, written / 4, 1000));
}

}  // namespace
