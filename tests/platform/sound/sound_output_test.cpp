// The sound output's mixer on the manual output: the mixing formulas against
// a scalar model, cursors, loops and ends, locking, the buffer rules, an
// unplugged device, and SDL's own (dummy) device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/system/clock.h"
#include "platform/system/frame_timing.h"
#include "platform/sound/sound_output.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace platform;

// MakeBuffer uses these flags by default, so that volume, pan and frequency can all be set. On a
// buffer made without a flag the matching calls return DSERR_CONTROLUNAVAIL.
constexpr DWORD kAllControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

// Derives the two dependent fields from the others, so a caller cannot make them disagree by
// accident: 2 channels of 16 bits at 44100 Hz give a block align of 4 and 176400 bytes per second.
// The remaining field stays zero from the initialisation.
WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// Sample bytes whose values differ from frame to frame and channel to
// channel, over most of the range.
std::vector<std::uint8_t> TestSamples(const WAVEFORMATEX& format, std::uint32_t frames) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t c = 0; c < format.nChannels; ++c) {
            // The two amplitudes add up to 0.99, so the rounded values below cannot overflow:
            // 8-bit samples stay within 2 to 254 and 16-bit ones within -31680 to 31680. The phase
            // shift of 1.3 per channel makes swapped channels show up in a comparison.
            const double value = std::sin(f * 0.05 + c * 1.3) * 0.9 + std::cos(f * 0.31) * 0.09;
            // 8-bit PCM is unsigned with its zero at 128, while 16-bit PCM is signed and
            // little-endian. The cast to unsigned keeps the two's complement bits of a negative
            // sample.
            if (format.wBitsPerSample == 8)
                bytes.push_back(static_cast<std::uint8_t>(std::lround(128 + value * 127)));
            else
                wav_fixture::PutLe16(bytes, static_cast<std::uint16_t>(std::lround(value * 32000)));
        }
    return bytes;
}

// Gives each test a device on the manual output, where sound advances when the test calls Mix and
// not in real time. That makes cursor positions and sample values exact enough to compare.
class SoundOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output has to be chosen before Open, which fails or succeeds according to this
        // choice.
        SetSoundOutputForTesting(SoundOutputForTesting::Manual);
        device = SoundDevice::Open();
        ASSERT_TRUE(device);
    }
    // Both settings outlive the fixture object, so they are put back for the tests that follow.
    // The clock matters most: the unplugged test installs a function that refers to one of its own
    // local variables, which is gone by the time this runs.
    void TearDown() override {
        SetSoundOutputForTesting(SoundOutputForTesting::Sdl);
        SetPerformanceCounterForTesting(nullptr);
    }

    // Creates a secondary buffer from a copy of the format, because the description takes a
    // non-const pointer. A failure is reported with EXPECT, since ASSERT cannot be used in a
    // function that returns a value; the caller then gets whatever the call left in the pointer.
    std::shared_ptr<SoundBuffer> MakeBuffer(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = kAllControls) {
        WAVEFORMATEX copy = format;
        DSBUFFERDESC description{20, flags, bytes, 0, &copy};
        std::shared_ptr<SoundBuffer> buffer;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer), DS_OK);
        return buffer;
    }

    // Writes the bytes through Lock and Unlock as a game would, splitting them where the locked
    // range wraps past the end. The data must be neither empty nor longer than the buffer, as Lock
    // refuses both. A failed ASSERT leaves this helper but does not stop the calling test.
    static void Fill(SoundBuffer& buffer, const std::vector<std::uint8_t>& bytes, DWORD offset = 0) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        ASSERT_EQ(buffer.Lock(offset, static_cast<DWORD>(bytes.size()), &first, &firstBytes, &second, &secondBytes, 0),
                  DS_OK);
        std::memcpy(first, bytes.data(), firstBytes);
        if (secondBytes) std::memcpy(second, bytes.data() + firstBytes, secondBytes);
        ASSERT_EQ(buffer.Unlock(first, firstBytes, second, secondBytes), DS_OK);
    }

    // Copies a range out through Lock, joining the two regions in playing order when the range
    // wraps.
    static std::vector<std::uint8_t> ReadBack(SoundBuffer& buffer, DWORD offset, DWORD bytes) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        EXPECT_EQ(buffer.Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
        const auto* firstPart = static_cast<std::uint8_t*>(first);
        const auto* secondPart = static_cast<std::uint8_t*>(second);
        std::vector<std::uint8_t> copy(firstPart, firstPart + firstBytes);
        if (secondBytes) copy.insert(copy.end(), secondPart, secondPart + secondBytes);
        // Zero lengths tell Unlock that nothing was written, so reading leaves the sound data as
        // it was.
        EXPECT_EQ(buffer.Unlock(first, 0, second, 0), DS_OK);
        return copy;
    }

    // Returns interleaved left and right samples, hence two per frame. Each call moves the playing
    // buffers on, so consecutive calls give consecutive stretches of the output.
    std::vector<std::int16_t> Mix(std::uint32_t frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        device->MixForTesting(out.data(), frames);
        return out;
    }

    // The fixture's own reference; a test can reset it to close the device or assign a newly
    // opened one.
    std::shared_ptr<SoundDevice> device;
};

// The documented formulas, in double precision: 32.32 fixed-point stepping,
// linear interpolation, gains, rounding half away from zero.
struct MixModel {
    WAVEFORMATEX format;
    std::vector<std::uint8_t> bytes;
    LONG volume;
    LONG pan;
    DWORD rate;
    bool looping;

    // Volumes are hundredths of a decibel: -600 is -6 dB, a factor of about 0.501. The minimum,
    // -10000, is taken as exact silence where the formula would give 0.00001.
    static double Gain(LONG v) { return v <= -10000 ? 0.0 : std::pow(10.0, v / 2000.0); }

    // Returns one sample on the 16-bit scale. A mono source gives the same sample for both output
    // channels. For 16-bit stereo, frame 3 of the right channel is at byte (3 * 2 + 1) * 2 = 14.
    double Sample(std::uint32_t frame, std::uint32_t channel) const {
        const std::uint32_t c = format.nChannels == 2 ? channel : 0;
        const std::size_t at = (static_cast<std::size_t>(frame) * format.nChannels + c) * (format.wBitsPerSample / 8);
        // Moves the unsigned zero point and scales up to 16 bits: 0 becomes -32768, 128 becomes 0
        // and 255 becomes 32512.
        if (format.wBitsPerSample == 8) return (bytes[at] - 128) * 256.0;
        // The cast restores the sign: bytes 0xD0 and 0x8A form 35536, which becomes -30000.
        return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
    }

    // Renders a single voice from its first frame, without clamping, which one voice with gains of
    // at most 1 does not need.
    std::vector<std::int32_t> Output(std::uint32_t outFrames) const {
        const std::uint32_t frames = static_cast<std::uint32_t>(bytes.size() / format.nBlockAlign);
        // The source frames per output frame, with 32 fraction bits. At 44100 Hz this is exactly
        // 1.0, so nothing is interpolated; at 22050 Hz it is exactly 0.5. Other rates may be
        // truncated, and dividing in the same way as the mixer keeps the positions from drifting
        // apart.
        const std::uint64_t step = (static_cast<std::uint64_t>(rate) << 32) / 44100;
        // Pan lowers the far side and never raises the near one. A pan of 3000 multiplies the left
        // gain by 10^-1.5, about 0.032, and leaves the right gain alone; a negative pan does the
        // reverse.
        const double gainLeft = Gain(volume) * (pan > 0 ? Gain(-pan) : 1.0);
        const double gainRight = Gain(volume) * (pan < 0 ? Gain(pan) : 1.0);
        // Starts as silence, which is what stays in the rest of the output when a one-shot voice
        // ends early.
        std::vector<std::int32_t> out(static_cast<std::size_t>(outFrames) * 2, 0);
        std::uint64_t position = 0;
        for (std::uint32_t i = 0; i < outFrames; ++i) {
            const auto frame = static_cast<std::uint32_t>(position >> 32);
            // The cast keeps the low 32 bits, the fraction of a frame; dividing by 2^32 turns
            // 0x80000000 into 0.5.
            const double t = static_cast<std::uint32_t>(position) / 4294967296.0;
            std::uint32_t next = frame + 1;
            // The last frame has no successor in memory. A loop blends it into frame 0, so that
            // there is no step at the seam, while a one-shot voice holds its last value.
            if (next >= frames) next = looping ? 0 : frame;
            for (std::uint32_t c = 0; c < 2; ++c) {
                const double value = Sample(frame, c) + (Sample(next, c) - Sample(frame, c)) * t;
                const double scaled = value * (c == 0 ? gainLeft : gainRight);
                // Conversion to an integer cuts towards zero, so half is added away from zero
                // first: 2.5 becomes 3 and -2.5 becomes -3.
                out[2 * i + c] = static_cast<std::int32_t>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
            }
            position += step;
            if (position >= (static_cast<std::uint64_t>(frames) << 32)) {
                if (!looping) break;
                // The remainder keeps the fraction across the seam: with 3000 frames, position
                // 3000.25 continues at 0.25. Resetting to zero would shift everything after the
                // wrap.
                position %= static_cast<std::uint64_t>(frames) << 32;
            }
        }
        return out;
    }
};

// One row of the formula test. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct MixCase {
    const char* name;
    WORD channels;
    WORD bits;
    DWORD formatRate;
    LONG volume;
    LONG pan;
    DWORD frequency;  // 0: the format's
    // Largest difference allowed from the model (float against double).
    std::int32_t tolerance;
};

// Combines the fixture with WithParamInterface because TestWithParam has ::testing::Test as a base
// of its own, and the fixture already brings one.
class MixFormulaTest : public SoundOutputTest, public ::testing::WithParamInterface<MixCase> {};

// Mixes one looping buffer and the model from the same bytes and settings, then compares them
// sample by sample.
TEST_P(MixFormulaTest, OutputFollowsTheScalarModel) {
    const MixCase& c = GetParam();
    const WAVEFORMATEX format = PcmFormat(c.channels, c.bits, c.formatRate);
    const std::uint32_t frames = 3000;
    const std::vector<std::uint8_t> bytes = TestSamples(format, frames);
    auto buffer = MakeBuffer(format, static_cast<DWORD>(bytes.size()));
    Fill(*buffer, bytes);
    ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
    // A frequency of 0 selects the format's own rate. The model has no such rule, so the real rate
    // is worked out for it below.
    ASSERT_EQ(buffer->SetFrequency(c.frequency), DS_OK);
    ASSERT_EQ(buffer->Play(DSBPLAY_LOOPING), DS_OK);

    const std::uint32_t outFrames = 5000;  // enough to wrap at every rate here
    std::vector<std::int16_t> mixed;
    // Mixes in pieces of at most one period, the last one being the remainder. The voice has to
    // carry its position, fraction included, from one call to the next, or it would leave the
    // model's single run.
    for (std::uint32_t done = 0; done < outFrames; done += kMixPeriodFrames) {
        const std::vector<std::int16_t> part = Mix(std::min(kMixPeriodFrames, outFrames - done));
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    const MixModel model{format, bytes, c.volume, c.pan, c.frequency ? c.frequency : c.formatRate, true};
    const std::vector<std::int32_t> expected = model.Output(outFrames);
    // Keeps the largest difference, so a failing row reports one number and not thousands of
    // lines.
    std::int32_t worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(expected[i] - mixed[i]));
    EXPECT_LE(worst, c.tolerance);
}

// A tolerance of 0 fits where no rounding can occur: a step of exactly one frame with unit gains,
// or full silence. The quiet 8-bit row combines volume and pan on the left, -2500 - 700 = -3200, a
// factor of about 0.025. At 48000 Hz the 5000 output frames read about 5442 source frames and so
// wrap the 3000-frame loop.
INSTANTIATE_TEST_SUITE_P(
    Formats, MixFormulaTest,
    ::testing::Values(MixCase{"Stereo16PassesBitForBit", 2, 16, 44100, 0, 0, 0, 0},
                      MixCase{"Stereo16Attenuated", 2, 16, 44100, -600, 0, 0, 1},
                      MixCase{"PanRightLowersLeft", 2, 16, 44100, 0, 3000, 0, 1},
                      MixCase{"PanLeftWithVolume", 2, 16, 44100, -1000, -2500, 0, 1},
                      MixCase{"FullRightSilencesLeft", 1, 16, 44100, -300, 10000, 0, 1},
                      MixCase{"Mono8At22050Resampled", 1, 8, 22050, 0, 0, 0, 1},
                      MixCase{"Stereo8At11025Quiet", 2, 8, 11025, -2500, 700, 0, 1},
                      MixCase{"FrequencyRaised", 2, 16, 44100, 0, 0, 48000, 1},
                      MixCase{"FrequencyLowered", 1, 16, 32000, -100, 0, 17000, 1},
                      MixCase{"SilentAtMinimum", 2, 16, 44100, -10000, 0, 0, 0}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return info.param.name; });

// The sums are 50000 and -50000, outside the 16-bit range. They must be clamped to the limits; cut
// to 16 bits, 50000 would wrap to -15536 and be heard as a loud click.
TEST_F(SoundOutputTest, TwoLoudVoicesSaturate) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    auto loud = MakeBuffer(format, 400);
    auto louder = MakeBuffer(format, 400);
    wav_fixture::Bytes high;
    wav_fixture::Bytes low;
    for (int i = 0; i < 100; ++i) {
        wav_fixture::PutLe16(high, 30000);
        wav_fixture::PutLe16(high, static_cast<std::uint16_t>(-30000));
        wav_fixture::PutLe16(low, 20000);
        wav_fixture::PutLe16(low, static_cast<std::uint16_t>(-20000));
    }
    Fill(*loud, high);
    Fill(*louder, low);
    loud->Play(DSBPLAY_LOOPING);
    louder->Play(DSBPLAY_LOOPING);
    const std::vector<std::int16_t> out = Mix(64);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], 32767);
        EXPECT_EQ(out[i + 1], -32768);
    }
}

// The loop holds 100 frames, so one call has to go through it repeatedly. Output frame f must be
// source frame f % 100, with no gap or repeat at a seam.
TEST_F(SoundOutputTest, ALoopShorterThanAPeriodWrapsAgainAndAgain) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    const std::vector<std::int16_t> ramp = wav_fixture::Ramp(100, 2);
    auto buffer = MakeBuffer(format, 400);
    Fill(*buffer, wav_fixture::Pcm16Bytes(ramp));
    buffer->Play(DSBPLAY_LOOPING);
    const std::vector<std::int16_t> out = Mix(kMixPeriodFrames);
    for (std::size_t f = 0; f < kMixPeriodFrames; ++f) ASSERT_EQ(out[2 * f], ramp[2 * (f % 100)]) << f;
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // The operators apply from left to right: first the frames left after whole loops, then 4
    // bytes for each. A remainder of 30 frames would be byte 120.
    EXPECT_EQ(play, kMixPeriodFrames % 100 * 4);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(SoundOutputTest, AOneShotBufferEndsAndClearsItsPlayingBit) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    auto buffer = MakeBuffer(format, 300 * 4);
    Fill(*buffer, wav_fixture::Pcm16Bytes(wav_fixture::Sine(300, 2, 50)));
    // Starting at frame 100 leaves 200 of the 300 frames to play.
    buffer->SetCurrentPosition(100 * 4);
    buffer->Play(0);
    const std::vector<std::int16_t> out = Mix(kMixPeriodFrames);
    // Source frame 299, the last, lands at output frame 199. It must still be heard, and from
    // output frame 200 on there must be silence within the same period.
    EXPECT_NE(out[2 * 199], 0);
    for (std::size_t i = 2 * 200; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    // Starts at a value that differs from the expected one, so the check also proves that the call
    // writes its result. The play cursor below starts at 1 for the same reason.
    DWORD status = 0xFF;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    DWORD play = 1;
    buffer->GetCurrentPosition(&play, nullptr);
    // Reaching the end also rewinds the cursor, so the next Play starts from the beginning.
    EXPECT_EQ(play, 0u);
    // Played again, it starts where it stands and ends again.
    buffer->Play(0);
    // This time all 300 frames are played, so the test relies on one mixing period being at least
    // that long.
    Mix(kMixPeriodFrames);
    buffer->GetStatus(&status);
    EXPECT_EQ(status, 0u);
}

// The buffer is never filled, as the cursors do not depend on what it holds. At 22050 Hz an output
// period uses half as many source frames, of 4 bytes each.
TEST_F(SoundOutputTest, CursorsMoveByWholeMixingPeriodsAndStopKeepsThePosition) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 22050);
    auto buffer = MakeBuffer(format, 22050 * 4);
    buffer->Play(DSBPLAY_LOOPING);
    Mix(kMixPeriodFrames);
    DWORD play = 0;
    DWORD write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, kMixPeriodFrames / 2 * 4);
    // One mixing period at 22050 Hz is half as many source frames.
    EXPECT_EQ(write, play + kMixPeriodFrames / 2 * 4);
    buffer->Stop();
    // Mixing goes on after Stop to show that a stopped buffer does not move.
    Mix(kMixPeriodFrames);
    DWORD stopped = 0;
    buffer->GetCurrentPosition(&stopped, nullptr);
    EXPECT_EQ(stopped, play);
    // Positions are frame-aligned; beyond the size is refused.
    EXPECT_EQ(buffer->SetCurrentPosition(4099), DS_OK);
    buffer->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 4096u);
    EXPECT_EQ(buffer->SetCurrentPosition(22050 * 4), DSERR_INVALIDPARAM);
}

TEST_F(SoundOutputTest, TheWriteCursorWrapsPastTheEnd) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    // A buffer of one and a half periods, played from its second period.
    constexpr std::uint32_t kFrames = kMixPeriodFrames * 3 / 2;
    // The write cursor is one period ahead of the play cursor, even in a buffer that is not
    // playing. From one period into a buffer of one and a half, that is two periods, which wraps
    // to half a period.
    constexpr std::uint32_t kStart = kMixPeriodFrames;
    auto buffer = MakeBuffer(format, kFrames * 4);
    buffer->SetCurrentPosition(kStart * 4);
    DWORD play = 0;
    DWORD write = 0;
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(write, (kStart + kMixPeriodFrames - kFrames) * 4);
}

// A lock of 16 bytes at offset 56 of 64 covers the last 8 bytes and the first 8. Different fill
// values show which region ended up where.
TEST_F(SoundOutputTest, LockAcrossTheEndGivesTwoRegionsAndUnlockWritesBoth) {
    const WAVEFORMATEX format = PcmFormat(1, 8, 8000);
    auto buffer = MakeBuffer(format, 64);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    ASSERT_EQ(buffer->Lock(56, 16, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 8u);
    EXPECT_EQ(secondBytes, 8u);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0xAA, firstBytes);
    std::memset(second, 0xBB, secondBytes);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    const std::vector<std::uint8_t> all = ReadBack(*buffer, 0, 64);
    EXPECT_EQ(all[0], 0xBB);
    EXPECT_EQ(all[7], 0xBB);
    // A byte that was not written reads as 0 in a new buffer, even in the 8-bit format, where
    // silence is 128.
    EXPECT_EQ(all[8], 0x00);
    EXPECT_EQ(all[56], 0xAA);
    EXPECT_EQ(all[63], 0xAA);
    // Only what Unlock is told was written goes back.
    ASSERT_EQ(buffer->Lock(0, 4, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    std::memset(first, 0x11, 4);
    // Four bytes were changed but two are declared, so the other two must still read 0xBB from the
    // earlier lock.
    ASSERT_EQ(buffer->Unlock(first, 2, nullptr, 0), DS_OK);
    EXPECT_EQ(ReadBack(*buffer, 0, 4), (std::vector<std::uint8_t>{0x11, 0x11, 0xBB, 0xBB}));
}

// The offset must lie inside the buffer and the length must be from 1 to its size; each of the
// first three calls breaks one of these limits. Unlock takes back pointers that Lock gave out, so
// a stray one is refused.
TEST_F(SoundOutputTest, LockRefusesRangesBeyondTheBufferAndUnknownUnlocks) {
    auto buffer = MakeBuffer(PcmFormat(1, 8, 8000), 64);
    void* first = nullptr;
    DWORD firstBytes = 0;
    EXPECT_EQ(buffer->Lock(64, 1, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 65, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 0, &first, &firstBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    std::uint8_t stray[4] = {};
    EXPECT_EQ(buffer->Unlock(stray, 4, nullptr, 0), DSERR_INVALIDPARAM);
    // Without a second pointer, a wrapping range stops at the end.
    DWORD secondBytes = 99;
    ASSERT_EQ(buffer->Lock(60, 8, &first, &firstBytes, nullptr, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 4u);
    EXPECT_EQ(secondBytes, 0u);
    // The region has 4 bytes, so a claim of 5 is refused. The refusal leaves the lock in place, as
    // the correct Unlock that follows still succeeds.
    EXPECT_EQ(buffer->Unlock(first, 5, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(first, 4, nullptr, 0), DS_OK);
}

// Locks at the play cursor of a playing buffer, which must neither fail nor return anything but
// the stored sound. The comparison does not wrap, so the cursor plus 400 must stay within the
// 16384 bytes.
TEST_F(SoundOutputTest, ALockReadsBackWhatAPlayingBufferHolds) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    const std::vector<std::uint8_t> bytes = wav_fixture::Pcm16Bytes(wav_fixture::Ramp(4096, 2));
    auto buffer = MakeBuffer(format, static_cast<DWORD>(bytes.size()));
    Fill(*buffer, bytes);
    buffer->Play(DSBPLAY_LOOPING);
    Mix(kMixPeriodFrames);
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    const std::vector<std::uint8_t> atCursor = ReadBack(*buffer, play, 400);
    EXPECT_TRUE(std::equal(atCursor.begin(), atCursor.end(), bytes.begin() + play));
}

// Each refused value lies just outside its range, and the getter afterwards must return the last
// accepted one. For frequency, 0 is no error but a return to the format's rate, here from 22050
// back to 44100.
TEST_F(SoundOutputTest, ControlsRefuseBadValuesAndKeepTheOldOnes) {
    auto buffer = MakeBuffer(PcmFormat(2, 16, 44100), 4096);
    ASSERT_EQ(buffer->SetVolume(-5000), DS_OK);
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    LONG volume = 0;
    buffer->GetVolume(&volume);
    EXPECT_EQ(volume, -5000);
    ASSERT_EQ(buffer->SetPan(2000), DS_OK);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    LONG pan = 0;
    buffer->GetPan(&pan);
    EXPECT_EQ(pan, 2000);
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(200001), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 22050u);
    ASSERT_EQ(buffer->SetFrequency(0), DS_OK);
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 44100u);
}

// The missing flag decides, not the value: even a pan of 0, which would change nothing, is
// refused. Reading the frequency is refused as well.
TEST_F(SoundOutputTest, ControlsABufferWasMadeWithoutAreUnavailable) {
    auto buffer = MakeBuffer(PcmFormat(2, 16, 44100), 4096, DSBCAPS_CTRLVOLUME);
    DWORD frequency = 0;
    EXPECT_EQ(buffer->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->GetFrequency(&frequency), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetVolume(-100), DS_OK);
    auto plain = MakeBuffer(PcmFormat(2, 16, 44100), 4096, 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
}

// One buffer description with the result it must give. The fields are raw numbers so that rows can
// hold combinations the other helpers would not produce.
struct DescriptionCase {
    const char* name;
    DWORD size;
    DWORD bytes;
    WORD tag;
    WORD channels;
    WORD bits;
    WORD blockAlign;  // 0: channels x bits / 8
    DWORD rate;
    HRESULT expected;
};

class BufferDescriptionTest : public SoundOutputTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(BufferDescriptionTest, IsTakenOrRefused) {
    const DescriptionCase& c = GetParam();
    WAVEFORMATEX format = PcmFormat(c.channels, c.bits, c.rate);
    // The tag and block align are replaced after PcmFormat has built a consistent format, so that
    // a row can spoil just that field.
    format.wFormatTag = c.tag;
    if (c.blockAlign) format.nBlockAlign = c.blockAlign;
    DSBUFFERDESC description{c.size, kAllControls, c.bytes, 0, &format};
    std::shared_ptr<SoundBuffer> buffer;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer), c.expected);
    // A refused description must also leave the output pointer empty.
    EXPECT_EQ(buffer != nullptr, c.expected == DS_OK);
}

// Faults in the description itself give DSERR_INVALIDPARAM and faults in the wave format give
// DSERR_BADFORMAT. The structure size may be 20 or 36, but not a value between them such as 24.
// TooFewBytes uses 8-bit mono, where 3 bytes are whole frames, so the refusal comes from the
// minimum size and not from a partial frame. BlockAlignDisagrees says 2 where 2 channels of 16
// bits need 4.
INSTANTIATE_TEST_SUITE_P(
    Rules, BufferDescriptionTest,
    ::testing::Values(DescriptionCase{"Stereo16", 20, 4096, 1, 2, 16, 0, 44100, DS_OK},
                      DescriptionCase{"LongLayout", 36, 4096, 1, 1, 8, 0, 8000, DS_OK},
                      DescriptionCase{"SmallestSize", 20, 4, 1, 2, 16, 0, 44100, DS_OK},
                      DescriptionCase{"OtherLayoutSize", 24, 4096, 1, 2, 16, 0, 44100, DSERR_INVALIDPARAM},
                      DescriptionCase{"TooFewBytes", 20, 3, 1, 1, 8, 0, 44100, DSERR_INVALIDPARAM},
                      DescriptionCase{"TooManyBytes", 20, 0x10000000, 1, 1, 8, 0, 44100, DSERR_INVALIDPARAM},
                      DescriptionCase{"NotPcm", 20, 4096, 3, 2, 16, 0, 44100, DSERR_BADFORMAT},
                      DescriptionCase{"ThreeChannels", 20, 4096, 1, 3, 16, 0, 44100, DSERR_BADFORMAT},
                      DescriptionCase{"TwentyFourBits", 20, 4096, 1, 2, 24, 0, 44100, DSERR_BADFORMAT},
                      DescriptionCase{"BlockAlignDisagrees", 20, 4096, 1, 2, 16, 2, 44100, DSERR_BADFORMAT},
                      DescriptionCase{"RateTooLow", 20, 4096, 1, 2, 16, 0, 99, DSERR_BADFORMAT},
                      DescriptionCase{"RateTooHigh", 20, 4096, 1, 2, 16, 0, 200001, DSERR_BADFORMAT}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return info.param.name; });

// The 4099 bytes asked for hold 1024 whole frames of 4 bytes, so the buffer reports 4096.
TEST_F(SoundOutputTest, BuffersHoldWholeFramesAndReportTheirDescription) {
    auto buffer = MakeBuffer(PcmFormat(2, 16, 44100), 4099, kAllControls | DSBCAPS_GLOBALFOCUS);
    DSBCAPS caps{};
    ASSERT_EQ(buffer->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 4096u);
    EXPECT_EQ(caps.dwFlags, kAllControls | DSBCAPS_GLOBALFOCUS);
    DWORD needed = 0;
    // With a null pointer GetFormat reports the space it needs; the second call then fills a block
    // of that size.
    ASSERT_EQ(buffer->GetFormat(nullptr, 0, &needed), DS_OK);
    ASSERT_EQ(needed, sizeof(WAVEFORMATEX));
    std::vector<std::uint8_t> copy(needed);
    WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(copy.data());
    ASSERT_EQ(buffer->GetFormat(format, needed, &needed), DS_OK);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nSamplesPerSec, 44100u);
}

// The primary buffer is described with no size and no format. Asking twice returns the same
// object, and asking with a size is refused.
TEST_F(SoundOutputTest, ThePrimaryBufferComesWithTheDeviceAndKeepsItsFormat) {
    DSBUFFERDESC description{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    std::shared_ptr<SoundBuffer> primary;
    std::shared_ptr<SoundBuffer> again;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &primary), DS_OK);
    ASSERT_EQ(device->CreateSoundBuffer(&description, &again), DS_OK);
    EXPECT_EQ(primary, again);
    EXPECT_TRUE(primary->IsPrimary());
    const WAVEFORMATEX wanted = PcmFormat(1, 8, 22050);
    ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
    WAVEFORMATEX held{};
    primary->GetFormat(&held, sizeof held, nullptr);
    EXPECT_EQ(held.nSamplesPerSec, 22050u);
    // The primary buffer accepts and reports a format but cannot be played itself.
    EXPECT_EQ(primary->Play(0), DSERR_INVALIDCALL);
    // The output stays 44100 Hz 16-bit stereo: a voice still passes unchanged.
    auto buffer = MakeBuffer(PcmFormat(2, 16, 44100), 400);
    const std::vector<std::int16_t> ramp = wav_fixture::Ramp(100, 2);
    Fill(*buffer, wav_fixture::Pcm16Bytes(ramp));
    buffer->Play(DSBPLAY_LOOPING);
    // The 100 frames are exactly one pass of the loop, so the output must equal the source sample
    // for sample. Had the 8-bit mono format reached the mixer, it would not.
    const std::vector<std::int16_t> out = Mix(100);
    EXPECT_EQ(out, ramp);
    DSBUFFERDESC withBytes{20, DSBCAPS_PRIMARYBUFFER, 64, 0, nullptr};
    EXPECT_EQ(device->CreateSoundBuffer(&withBytes, &again), DSERR_INVALIDPARAM);
}

TEST_F(SoundOutputTest, TheTestsMixingReachesTheNewestManualDeviceUntilItCloses) {
    auto buffer = MakeBuffer(PcmFormat(2, 16, 44100), 400);
    Fill(*buffer, wav_fixture::Pcm16Bytes(wav_fixture::Ramp(100, 2)));
    buffer->Play(DSBPLAY_LOOPING);
    const std::vector<std::int16_t> out = MixManualSoundOutputForTesting(10);
    ASSERT_EQ(out.size(), 20u);
    // Index 3 is the right sample of frame 1, as samples are interleaved.
    EXPECT_EQ(out[3], 3);
    // This drops the last reference the test holds. The empty result afterwards shows that a
    // living buffer does not keep the output open.
    device.reset();
    EXPECT_TRUE(MixManualSoundOutputForTesting(10).empty());
    // A buffer that outlives its device stays usable, silently.
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
}

TEST_F(SoundOutputTest, AnUnpluggedOutputKeepsTheCursorsMovingWithTheClock) {
    std::int64_t now = 5000000000;
    // The test's counter runs at 1000000000 ticks a second, so times below are in nanoseconds. It
    // must be installed before the device is opened, as the one from SetUp started on the real
    // clock.
    SetPerformanceCounterForTesting([&now] { return now; });
    // A fresh device reads the clock the test controls.
    device = SoundDevice::Open();
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    auto looping = MakeBuffer(format, 44100 * 4);
    auto once = MakeBuffer(format, 4410 * 4);
    looping->Play(DSBPLAY_LOOPING);
    once->Play(0);
    // From here on nothing is mixed, so the cursors can move by the clock alone.
    RemoveManualSoundOutputForTesting();

    now += 50000000;  // 50 ms: 2205 frames
    DWORD play = 0;
    looping->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2205u * 4);
    DWORD status = 0;
    once->GetStatus(&status);
    // The one-shot buffer holds 4410 frames, or 100 ms, and is half played after 50 ms.
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    now += 60000000;  // past the one-shot's 100 ms
    once->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    looping->GetCurrentPosition(&play, nullptr);
    // In all 110 ms have passed, which is 4851 frames at 44100 Hz and still inside the one-second
    // loop.
    EXPECT_EQ(play, 4851u * 4);
    // No output meanwhile: the tests' mixing still works on request.
    EXPECT_FALSE(MixManualSoundOutputForTesting(1).empty());
}

// This test has no fixture to restore the output choice, so it does so itself.
TEST(SoundOutput, OpeningFailsWithoutAnOutput) {
    SetSoundOutputForTesting(SoundOutputForTesting::Unavailable);
    EXPECT_EQ(SoundDevice::Open(), nullptr);
    SetSoundOutputForTesting(SoundOutputForTesting::Sdl);
}

TEST(SoundOutput, SdlsDeviceMixesInRealTime) {
    SetSoundOutputForTesting(SoundOutputForTesting::Sdl);
    std::shared_ptr<SoundDevice> device = SoundDevice::Open();
    // A machine without any audio output is no failure of the mixer, so the test is skipped there.
    if (!device) GTEST_SKIP() << "no SDL audio output here";
    WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    // A loop of one second is long compared with the 10 ms polling below, so a moving cursor is
    // soon seen away from 0.
    DSBUFFERDESC description{20, DSBCAPS_CTRLVOLUME, 44100 * 4, 0, &format};
    std::shared_ptr<SoundBuffer> buffer;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &buffer), DS_OK);
    buffer->Play(DSBPLAY_LOOPING);
    DWORD play = 0;
    // SDL's dummy driver mixes in real time too; wait up to four seconds.
    for (int i = 0; i < 400 && play == 0; ++i) {
        Sleep(10);
        buffer->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_GT(play, 0u);
}

}  // namespace
