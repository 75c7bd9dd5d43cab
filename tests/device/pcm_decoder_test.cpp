// The WAV decoder: linear PCM passed through, converted codings through the
// converter, loops from cues or given frames, seeks, the IMA ADPCM cut and
// skip to the exact sample frame, the formats refused at open, and loop
// offsets beyond 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/sound/pcm_decoder.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/temp_home.h"
#include "tests/fixtures/wav_writer.h"

namespace pcm_decoder_test {

using namespace sound_test;
using namespace wav_fixture;

// Feeds WAV files built in memory to KLibPcmDecorder and compares the bytes it returns with the
// samples they were made from, or with an earlier plain decode of the same file. Linear PCM is
// checked byte for byte, converted codings within a tolerance or against that plain decode. Open
// replaces the decoder, so a test that opens several files starts each one at frame 0 with fresh
// loop settings. Loop expectations are put together from slices of the plain decode, in the order
// they should be heard.
class PcmDecoderTest : public ::testing::Test {
protected:
    // The stream is a temporary released at the end of the statement, so the decoder cannot count
    // on the caller to keep it alive for later reads. The tests expect S_OK for PCM passed through
    // and 1 for data that goes through the converter.
    HRESULT Open(const Bytes& file) {
        decoder = ref_ptr<KLibPcmDecorder>::New();
        return decoder->OpenStream(StreamOver(file).Get());
    }

    ref_ptr<KLibPcmDecorder> decoder;
};

// An IMA ADPCM file of the samples with a fact chunk of count frames.
Bytes ImaFile(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint16_t blockAlign,
              std::uint32_t count) {
    // The count is written as given and not derived from the samples, so a test can make it
    // smaller or larger than what the data holds.
    return Riff(
        {Fmt(ImaFormat(channels, blockAlign)), Fact(count), Data(EncodeImaAdpcm(samples, channels, blockAlign))});
}

// Bytes [first, first + count) of whole frames.
Bytes Frames(const Bytes& bytes, std::size_t first, std::size_t count, std::size_t frameBytes) {
    // There is no range check: first + count must not pass the frames held in bytes.
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(first * frameBytes);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count * frameBytes));
}

std::vector<std::int16_t> Joined16(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Spells an expected looping read as the pieces played, in order, for example the whole data
// followed by the loop section.
Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_F(PcmDecoderTest, LinearPcmPassesThroughWithItsOwnFormat) {
    const Bytes data{10, 20, 30, 40, 50, 60};
    ASSERT_EQ(Open(Riff({Fmt(PcmFormat(2, 8, 22050)), Data(data)})), S_OK);
    const platform::WAVEFORMATEX* format = decoder->GetFormat();
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->wBitsPerSample, 8);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    // Two channels of 8 bits make 2-byte frames, so the 6 bytes are 3 frames.
    EXPECT_EQ(decoder->GetLength(), 3u);
    // Past the end without a loop: short, then nothing.
    EXPECT_EQ(Read(*decoder, 4), (Bytes{10, 20, 30, 40}));
    EXPECT_EQ(Read(*decoder, 4), (Bytes{50, 60}));
    EXPECT_EQ(Read(*decoder, 4), Bytes{});
}

TEST_F(PcmDecoderTest, LoopsFromTheLoopCueOrTheStartOrAGivenFrame) {
    const Bytes data = Pcm16Bytes(Ramp(50, 2));
    // Cue point 4 sits at frame 10 and the label "loop" refers to it by that number; together they
    // give SetLoop its start.
    const Bytes withCue = Riff({Fmt(PcmFormat(2, 16)), Data(data), Cue({{4, 10}}), Labels({{4, "loop"}})});
    ASSERT_EQ(Open(withCue), S_OK);
    // The 120 frames asked for are the 50 of the file, then 40 from frame 10 to the end, then the
    // first 30 of the next pass.
    decoder->SetLoop(true);
    // A looping read always fills what was asked.
    EXPECT_EQ(Read(*decoder, 4 * 120), Joined({data, Frames(data, 10, 40, 4), Frames(data, 10, 30, 4)}));

    // The same data without a cue: SetLoop now goes back to frame 0, so 70 frames are 50 and then
    // 20.
    ASSERT_EQ(Open(Riff({Fmt(PcmFormat(2, 16)), Data(data)})), S_OK);
    decoder->SetLoop(true);
    EXPECT_EQ(Read(*decoder, 4 * 70), Joined({data, Frames(data, 0, 20, 4)}));
    // Changing the loop start does not move the position. Reading goes on from frame 20 to the end
    // (30 frames), then plays the 5-frame section from 45 twice to fill 40.
    decoder->SetLoopEx(true, 45);
    EXPECT_EQ(Read(*decoder, 4 * 40),
              Joined({Frames(data, 20, 30, 4), Frames(data, 45, 5, 4), Frames(data, 45, 5, 4)}));
    // Seek by frame; SetLoop(false) reads to the end.
    decoder->SetLoop(false);
    decoder->Seek(48);
    EXPECT_EQ(Read(*decoder, 4 * 10), Frames(data, 48, 2, 4));
}

TEST_F(PcmDecoderTest, AnEmptyLoopSectionEndsTheReadInsteadOfSpinning) {
    const Bytes data = Pcm16Bytes(Ramp(20, 1));
    ASSERT_EQ(Open(Riff({Fmt(PcmFormat(1, 16)), Data(data)})), S_OK);
    // A start equal to the frame count leaves no frames to repeat. The read has to return short,
    // since trying to fill the request would go on without end.
    decoder->SetLoopEx(true, 20);
    EXPECT_EQ(Read(*decoder, 1000), data);
    EXPECT_EQ(Read(*decoder, 1000), Bytes{});
    // No data at all.
    ASSERT_EQ(Open(Riff({Fmt(PcmFormat(1, 16)), Data({})})), S_OK);
    // Looping from frame 0 of empty data is the same trap with a loop start of 0.
    decoder->SetLoop(true);
    EXPECT_EQ(Read(*decoder, 1000), Bytes{});
}

// A 16-bit stereo WAV file of size frames, held by no memory: each data byte
// is computed from its offset.
class SparseWav final : public KLibCounted<IKStream> {
public:
    // The byte count is kept in 32 bits, so frames has to stay below 2^30; the 145000000 used here
    // make 580000000 bytes.
    explicit SparseWav(std::uint32_t frames) : m_dataBytes(frames * 4) {
        m_header = Riff({Fmt(PcmFormat(2, 16)), Data({})});
        // Riff wrote a size of 0 for the empty data chunk. Those last four bytes are dropped and
        // the real size put in their place, which works only while the data chunk is the last one.
        m_header.resize(m_header.size() - 4);
        PutLe32(m_header, m_dataBytes);
        // The RIFF size leaves out the first 8 bytes of the file, its own tag and size field. It
        // goes in at offset 4.
        const std::uint32_t riffSize = static_cast<std::uint32_t>(m_header.size()) - 8 + m_dataBytes;
        std::memcpy(m_header.data() + 4, &riffSize, 4);
    }
    // The high bits of the offset take part so that a wrapped position shows. A bit offset that
    // loses 2^32 is 2^29 bytes too low: the first two terms then come out the same in the low 8
    // bits, and only offset >> 24 differs, by 32.
    static std::uint8_t DataByte(std::uint64_t offset) {
        return static_cast<std::uint8_t>(offset * 131 + (offset >> 16) + (offset >> 24));
    }
    // Stops at the end of the file and returns the shorter count. Offsets inside the header come
    // from memory, later ones are computed relative to the first data byte.
    std::uint32_t Read(void* destination, std::uint32_t n) override {
        auto* out = static_cast<std::uint8_t*>(destination);
        std::uint32_t done = 0;
        for (; done < n && m_position < GetSize(); ++done, ++m_position)
            out[done] = m_position < m_header.size() ? m_header[m_position] : DataByte(m_position - m_header.size());
        return done;
    }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    // Positions past the end are held at the end, so a later Read returns 0.
    std::uint32_t Seek(std::uint32_t position) override {
        m_position = std::min(position, GetSize());
        return 0;
    }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(m_header.size()) + m_dataBytes; }
    std::uint32_t Tell() override { return m_position; }

private:
    Bytes m_header;
    std::uint32_t m_dataBytes;
    std::uint32_t m_position = 0;
};

TEST_F(PcmDecoderTest, LoopStartsAndSeeksBeyond134MillionFramesLandOnTheirByte) {
    // (bits x channels x frame) passes 32 bits from 134217728 frames on.
    constexpr std::uint32_t kFrames = 145000000;
    // Also above 134217728, so the jump back to the loop start is tested for overflow as well as
    // the seek near the end.
    constexpr std::uint32_t kLoopStart = 140000000;
    decoder = ref_ptr<KLibPcmDecorder>::New();
    ref_ptr<SparseWav> file = ref_ptr<SparseWav>::New(kFrames);
    ASSERT_EQ(decoder->OpenStream(file.Get()), S_OK);
    EXPECT_EQ(decoder->GetLength(), kFrames);
    decoder->SetLoopEx(true, kLoopStart);
    decoder->Seek(kFrames - 2);
    // 16 bytes are 4 frames: the last two of the file, then the first two from the loop start.
    const Bytes read = Read(*decoder, 16);
    Bytes expected;
    // The ull factor makes the offsets 64 bits wide, so the expected bytes cannot suffer from the
    // overflow under test.
    for (std::uint64_t offset = (kFrames - 2) * 4ull; offset < kFrames * 4ull; ++offset)
        expected.push_back(SparseWav::DataByte(offset));
    for (std::uint64_t offset = kLoopStart * 4ull; offset < kLoopStart * 4ull + 8; ++offset)
        expected.push_back(SparseWav::DataByte(offset));
    EXPECT_EQ(read, expected);
}

TEST_F(PcmDecoderTest, ImaAdpcmEndsAfterExactlyItsCount) {
    // 505 frames a block; three whole blocks of data.
    const std::vector<std::int16_t> signal = Sine(505 * 3, 1, 77.0);
    // A mono block of 256 bytes has a 4-byte header holding one sample and 252 bytes of two
    // samples each: 1 + 504 = 505 frames.
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 * 3)), 1);
    const Bytes whole = ReadAll(*decoder, 1000);
    ASSERT_EQ(whole.size(), 505u * 3 * 2);
    EXPECT_EQ(decoder->GetLength(), 505u * 3);

    // One frame less: the same frames but the last.
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 * 3 - 1)), 1);
    EXPECT_EQ(ReadAll(*decoder, 1000), Frames(whole, 0, 505 * 3 - 1, 2));

    // A count inside the second block cuts there, though a third follows.
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 + 7)), 1);
    EXPECT_EQ(ReadAll(*decoder, 1000), Frames(whole, 0, 505 + 7, 2));

    // Data shorter than its count ends with the data, without waiting.
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 * 10)), 1);
    EXPECT_EQ(ReadAll(*decoder, 1000), whole);
}

TEST_F(PcmDecoderTest, ImaAdpcmLoopsResumeAtExactlyTheLoopFrame) {
    // Stereo, 505 frames a block, 250 blocks: reads cross the converter's
    // chunks (about 100000 output bytes) as well as the loop.
    constexpr std::uint32_t kCount = 505 * 250 - 200;
    // Frame 123 of block 100. Starting off a block boundary forces the decoder to decode the block
    // from its header and skip the first 123 frames.
    constexpr std::uint32_t kLoopStart = 505 * 100 + 123;
    const std::vector<std::int16_t> signal = Sine(kCount, 2, 313.0);
    const Bytes file = ImaFile(signal, 2, 512, kCount);
    ASSERT_EQ(Open(file), 1);
    const Bytes whole = ReadAll(*decoder, 7000);
    ASSERT_EQ(whole.size(), kCount * 4u);

    // The plain decode above ran to the end, so a new decoder starts the looping run from frame 0.
    ASSERT_EQ(Open(file), 1);
    decoder->SetLoopEx(true, kLoopStart);
    const std::size_t tail = kCount - kLoopStart;
    // A looping read has no end of its own, so the amount is limited: the whole sound, two loop
    // passes of 75427 frames and 100 bytes of a third.
    const Bytes looped = ReadAll(*decoder, 6000, whole.size() + 2 * tail * 4 + 100);
    ASSERT_GE(looped.size(), whole.size() + 2 * tail * 4 + 100);
    const Bytes tailBytes = Frames(whole, kLoopStart, tail, 4);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), looped.begin()));
    EXPECT_TRUE(
        std::equal(tailBytes.begin(), tailBytes.end(), looped.begin() + static_cast<std::ptrdiff_t>(whole.size())));
    EXPECT_TRUE(std::equal(tailBytes.begin(), tailBytes.end(),
                           looped.begin() + static_cast<std::ptrdiff_t>(whole.size() + tailBytes.size())));

    // A seek goes to the start of the position's block.
    decoder->SetLoop(false);
    decoder->Seek(kLoopStart);
    const Bytes afterSeek = Read(*decoder, 400);
    // Frame 50623 lies in block 100, so playback begins at its first frame, 50500. Unlike a loop,
    // a seek does not skip to the exact frame.
    EXPECT_EQ(afterSeek, Frames(whole, 505 * 100, 100, 4));
}

TEST_F(PcmDecoderTest, ImaAdpcmLoopingFromItsLastFrameOnNeverSpins) {
    const std::vector<std::int16_t> signal = Sine(505 * 3, 1, 77.0);
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 * 3)), 1);
    // The start equals the count of 1515 frames, so the section is empty and the sound ends after
    // one pass.
    decoder->SetLoopEx(true, 505 * 3);
    EXPECT_EQ(ReadAll(*decoder, 100000).size(), 505u * 3 * 2);
    // A loop start inside the last block but past the count gives nothing.
    ASSERT_EQ(Open(ImaFile(signal, 1, 256, 505 * 2 + 10)), 1);
    // The count is 1020 and the start 1030. Block 2 does hold a frame 1030, but it lies behind the
    // cut, so the section must count as empty.
    decoder->SetLoopEx(true, 505 * 2 + 20);
    EXPECT_EQ(ReadAll(*decoder, 100000).size(), (505u * 2 + 10) * 2);
}

// A loop section that one chunk holds is decoded once and replayed after:
// every pass, the passes after a seek and after the loop start moves are the
// bytes a plain decode gives, and with the loop off the read ends there.
TEST_F(PcmDecoderTest, ShortLoopSectionsRepeatExactlyPassAfterPass) {
    // Separates the start asked for from the frame a pass really begins with. They differ for
    // G.711, where the start 1234 still gives passes from frame 0.
    struct Loop {
        std::uint32_t start;
        // The frame each pass starts with (other codings loop from their start).
        std::uint32_t passFrom;
    };
    struct Case {
        const char* name;
        Bytes file;
        Loop first;
        Loop second;
    };
    const std::vector<std::int16_t> signal = Sine(505 * 3, 1, 77.0);
    // The first loops are short: from 1310 of 1515 frames a pass has 205, and from 1013 of 1050 it
    // has 37. The second start is earlier in both ADPCM files, so the pass grows and bytes kept
    // from the first section can no longer serve.
    const Case cases[] = {
        {"IMA ADPCM looping inside its last block", ImaFile(signal, 1, 256, 505 * 3), {505 * 2 + 300, 505 * 2 + 300},
         {505 + 10, 505 + 10}},
        {"IMA ADPCM cut by its count", ImaFile(signal, 1, 256, 505 * 2 + 40), {505 * 2 + 3, 505 * 2 + 3}, {17, 17}},
        {"G.711", Riff({Fmt(G711Format(7, 1)), Data(EncodeG711(Sine(3000, 1, 50.0), true))}), {0, 0}, {1234, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.file), 1) << c.name;
        const Bytes whole = ReadAll(*decoder, 1000);
        ASSERT_FALSE(whole.empty()) << c.name;
        // The files are mono and decode to 16 bits, hence 2 bytes a frame.
        const auto passOf = [&whole](const Loop& loop) {
            return Bytes(whole.begin() + static_cast<std::ptrdiff_t>(loop.passFrom) * 2, whole.end());
        };
        const auto size = [](const Bytes& bytes) { return static_cast<std::int32_t>(bytes.size()); };

        ASSERT_EQ(Open(c.file), 1) << c.name;
        decoder->SetLoopEx(true, c.first.start);
        const Bytes firstPass = passOf(c.first);
        EXPECT_EQ(Read(*decoder, size(whole)), whole) << c.name;
        // Each read asks for exactly one pass, so a frame lost or repeated at the seam would shift
        // the following passes and show up in the comparison.
        for (int pass = 0; pass < 4; ++pass) EXPECT_EQ(Read(*decoder, size(firstPass)), firstPass) << c.name << pass;
        decoder->Seek(0);
        EXPECT_EQ(Read(*decoder, size(whole) + size(firstPass)), Joined({whole, firstPass})) << c.name;

        // The last read stopped exactly at the end of the data, so the next frame wanted is the
        // new loop start. Replaying the old section here would give the wrong bytes.
        decoder->SetLoopEx(true, c.second.start);
        const Bytes secondPass = passOf(c.second);
        for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(Read(*decoder, size(secondPass)), secondPass) << c.name << pass;
        // The position is again at the end of the data, so without a loop nothing remains to be
        // read.
        decoder->SetLoop(false);
        EXPECT_TRUE(Read(*decoder, 1000).empty()) << c.name;
    }
}

TEST_F(PcmDecoderTest, ImaAdpcmWithoutFactPlaysItsFirstChunkWhole) {
    const std::vector<std::int16_t> signal = Sine(505 * 3, 1, 77.0);
    // With no count in the file, the length has to follow from the data: three blocks of 505
    // frames make 1515.
    ASSERT_EQ(Open(Riff({Fmt(ImaFormat(1, 256)), Data(EncodeImaAdpcm(signal, 1, 256))})), 1);
    EXPECT_EQ(ReadAll(*decoder, 1000).size(), 505u * 3 * 2);
    EXPECT_EQ(decoder->GetLength(), 505u * 3);
}

TEST_F(PcmDecoderTest, OtherCodingsRestartOnSeekAndLoopFromTheirStart) {
    const std::vector<std::int16_t> signal = Sine(3000, 1, 50.0);
    ASSERT_EQ(Open(Riff({Fmt(G711Format(7, 1)), Data(EncodeG711(signal, true))})), 1);
    EXPECT_EQ(decoder->GetFormat()->wBitsPerSample, 16);
    EXPECT_EQ(decoder->GetLength(), 3000u);
    const Bytes whole = ReadAll(*decoder, 777);
    ASSERT_EQ(whole.size(), 6000u);
    // Mu-law steps widen with the amplitude, so the allowed error does too: 16 at silence, 1016
    // for a sample of 16000.
    for (std::size_t i = 0; i < signal.size(); ++i)
        ASSERT_LE(std::abs(Samples(whole)[i] - signal[i]), std::abs(signal[i]) / 16 + 16) << i;

    decoder->Seek(0);
    EXPECT_EQ(Read(*decoder, 1000), Frames(whole, 0, 500, 2));
    // The position is not honoured for this coding: a seek to frame 2000 starts again at frame 0,
    // just as Seek(0) does.
    decoder->Seek(2000);
    EXPECT_EQ(Read(*decoder, 1000), Frames(whole, 0, 500, 2));
    decoder->SetLoopEx(true, 1234);  // only IMA ADPCM loops inside the data
    // 6000 frames starting at frame 500: the remaining 2500, the complete sound of 3000, and 500
    // more of the next pass.
    const Bytes looped = Read(*decoder, 12000);
    EXPECT_EQ(looped, Joined({Frames(whole, 500, 2500, 2), whole, Frames(whole, 0, 500, 2)}));
}

TEST_F(PcmDecoderTest, EveryConvertedCodingDecodesItsSignal) {
    const std::vector<std::int16_t> signal = Sine(4000, 2, 90.0, 16000.0);
    // Divided by 32767 here. If the way back scales by 32768, a sample of 16000 moves by less than
    // half a step, so a tolerance of 1 is enough after rounding.
    const std::vector<double> asFloat = [&] {
        std::vector<double> values;
        for (std::int16_t sample : signal) values.push_back(sample / 32767.0);
        return values;
    }();
    struct Case {
        const char* name;
        Bytes file;
        std::int32_t tolerance;
    } cases[] = {
        {"ima", ImaFile(signal, 2, 1024, 4000), 1200},
        {"msadpcm", Riff({Fmt(MsAdpcmFormat(2, 1024)), Fact(4000), Data(EncodeMsAdpcm(signal, 2, 1024))}), 1200},
        {"float32", Riff({Fmt(FloatFormat(2, 32)), Data(FloatBytes(asFloat, false))}), 1},
        {"float64", Riff({Fmt(FloatFormat(2, 64)), Data(FloatBytes(asFloat, true))}), 1},
        {"alaw", Riff({Fmt(G711Format(6, 2)), Data(EncodeG711(signal, false))}), 1024},
        {"mulaw", Riff({Fmt(G711Format(7, 2)), Data(EncodeG711(signal, true))}), 1024},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.file), 1) << c.name;
        const std::vector<std::int16_t> decoded = Samples(ReadAll(*decoder, 5000));
        // More samples than the signal are accepted, as a block coding can fill up its last block;
        // fewer are not. The comparison covers the signal's length only.
        ASSERT_GE(decoded.size(), signal.size()) << c.name;
        // Samples are interleaved, so the loop's start at 128 leaves out the first 64 stereo
        // frames.
        std::int32_t worst = 0;
        // Past the ADPCM codings' first steps.
        for (std::size_t i = 128; i < signal.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - signal[i]));
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

// What the output cannot take becomes 16-bit mono or stereo: wider samples
// are rounded to 16 bits, float scaled, and more than two channels mixed
// down with the front sides whole, centre and surrounds at -3 dB and the
// low-frequency channel left out, scaled so nothing can clip.
TEST_F(PcmDecoderTest, FormatsTheOutputCannotTakeBecomeSixteenBitMonoOrStereo) {
    constexpr std::uint32_t kFrontLeftRightCentre = 0x7;
    // The mask bits of front left, front right, centre, low-frequency and the two back channels,
    // in the order the samples are stored.
    constexpr std::uint32_t kFivePointOne = 0x3F;
    struct Case {
        const char* name;
        Bytes file;
        std::uint16_t channels;
        std::vector<std::int16_t> samples;
    };
    // 0x12380 is 291.5 steps of 16 bits and rounds away from zero to 292, and 0x7FFFFF would round
    // to 32768 and is held at 32767. In the six-channel rows the left side is 1000 + 0.7071 x
    // (3000 + 400) = 3404, divided by 1 + 2 x 0.7071 = 2.4142, which gives 1410; the 30000 of the
    // low-frequency channel has no part in it. With three channels the divisor is 1.7071, so the
    // right side is 707 / 1.7071 = 414.
    const Case cases[] = {
        {"24-bit mono",
         Riff({Fmt(PcmFormat(1, 24)), Data(IntegerBytes({0x7FFFFF, -0x800000, 0x100, 0x12380, -0x12380}, 3))}), 1,
         {32767, -32768, 1, 292, -292}},
        {"32-bit stereo", Riff({Fmt(PcmFormat(2, 32)), Data(IntegerBytes({0x12345678, -0x80000000LL}, 4))}), 2,
         {4660, -32768}},
        {"3 channels", Riff({Fmt(PcmFormat(3, 16)), Data(Pcm16Bytes({1000, 0, 1000}))}), 2, {1000, 414}},
        {"6 channels", Riff({Fmt(PcmFormat(6, 16)), Data(Pcm16Bytes({1000, 2000, 3000, 30000, 400, 800}))}), 2,
         {1410, 1941}},
        {"6 channels of 24 bits",
         Riff({Fmt(PcmFormat(6, 24)), Data(IntegerBytes({1000 << 8, 2000 << 8, 3000 << 8, 30000 << 8, 400 << 8,
                                                         800 << 8},
                                                        3))}),
         2,
         {1410, 1941}},
        {"extensible float 5.1", Riff({Fmt(ExtensibleFormat(6, 32, 3, kFivePointOne)),
                                       Data(FloatBytes({1000 / 32768.0, 2000 / 32768.0, 3000 / 32768.0,
                                                        30000 / 32768.0, 400 / 32768.0, 800 / 32768.0},
                                                       false))}),
         2,
         {1410, 1941}},
        // The mask puts the third channel in the centre.
        {"extensible PCM, three by mask", Riff({Fmt(ExtensibleFormat(3, 16, 1, kFrontLeftRightCentre)),
                                                 Data(Pcm16Bytes({1000, 0, 1000}))}),
         2,
         {1000, 414}},
        {"extensible 16-bit stereo", Riff({Fmt(ExtensibleFormat(2, 16, 1, 0x3)), Data(Pcm16Bytes({-5, 7}))}), 2,
         {-5, 7}},
        {"float 6 channels", Riff({Fmt(FloatFormat(6, 32)),
                                   Data(FloatBytes({1000 / 32768.0, 2000 / 32768.0, 3000 / 32768.0, 30000 / 32768.0,
                                                    400 / 32768.0, 800 / 32768.0},
                                                   false))}),
         2,
         {1410, 1941}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t channels = c.channels;
        const std::vector<std::int16_t>& expected = c.samples;
        // Any success value will do, because the table mixes files that need converting with
        // 16-bit stereo that does not.
        ASSERT_GE(Open(c.file), 0);
        const platform::WAVEFORMATEX* format = decoder->GetFormat();
        EXPECT_EQ(format->wFormatTag, 1);
        EXPECT_EQ(format->nChannels, channels);
        EXPECT_EQ(format->wBitsPerSample, 16);
        EXPECT_EQ(format->nBlockAlign, channels * 2);
        EXPECT_EQ(format->nAvgBytesPerSec, 44100u * channels * 2);
        // The length counts output frames: the 6-channel files hold a single frame, and the
        // expected pair of samples is that one frame.
        EXPECT_EQ(decoder->GetLength(), expected.size() / channels);
        EXPECT_EQ(decoder->GetBufferSize(1), 44100u * channels * 2);
        EXPECT_EQ(Samples(ReadAll(*decoder, 4000)), expected);
        // Seeks and loops count the same frames.
        decoder->SetLoopEx(true, 0);
        decoder->Seek(0);
        // Each 16-bit sample is 2 bytes, so size x 4 bytes is the sound played twice.
        EXPECT_EQ(Samples(Read(*decoder, static_cast<std::int32_t>(expected.size() * 4))),
                  Joined16({expected, expected}));
    }
}

// A format that cannot be made playable fails the open with a line in the
// device log naming it.
TEST_F(PcmDecoderTest, AFormatThatCannotBeConvertedIsLoggedAndRefused) {
    TempHome home;
    KLibSpecialFolder folders;
    folders.SetLogFolder(home.Root());
    // The lambda refers to the local folders object, so the source has to be reset before the test
    // returns. The loop below uses EXPECT and not ASSERT, so a failed case still reaches that
    // reset.
    SetCurrentSpecialFolderSource([&folders] { return &folders; });
    // Closes a log that may be open in another folder, so the next line is written below the
    // temporary one.
    DeviceLog().Close();
    struct Case {
        const char* name;
        Bytes file;
        const char* line;
    };
    // For the extensible files the line shows the outer tag FFFE even when the sub-format is what
    // cannot be played.
    const Case cases[] = {
        {"16-bit float", Riff({Fmt(ExtensibleFormat(2, 16, 3, 0x3)), Data(Bytes(64, 0))}),
         "×再生できない音声形式です(形式FFFE 2ch 16bit 44100Hz)"},
        {"unknown sub-format", Riff({Fmt(ExtensibleFormat(2, 16, 0x55, 0x3)), Data(Bytes(64, 0))}),
         "×再生できない音声形式です(形式FFFE 2ch 16bit 44100Hz)"},
        {"12-bit PCM", Riff({Fmt([] {
                                 // Only the bit depth is changed; the block size stays that of
                                 // 16-bit stereo.
                                 Format format = PcmFormat(2, 16);
                                 format.bits = 12;
                                 return format;
                             }()),
                             Data(Bytes(64, 0))}),
         "×再生できない音声形式です(形式0001 2ch 12bit 44100Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is closed before its file is removed, so each case starts with an empty log and
        // the first line read belongs to it.
        DeviceLog().Close();
        std::filesystem::remove(home.Root() + "/device.log");
        EXPECT_EQ(Open(c.file), E_FAIL);
        EXPECT_EQ(Read(*decoder, 100), Bytes{});
        // Closed again so that the line is in the file before it is read.
        DeviceLog().Close();
        std::ifstream log(home.Root() + "/device.log", std::ios::binary);
        std::string line;
        std::getline(log, line);
        // The file is opened in binary mode and getline cuts only at the line feed, so a carriage
        // return would stay at the end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_EQ(line, c.line);
    }
    DeviceLog().Close();
    SetCurrentSpecialFolderSource(nullptr);
}

TEST_F(PcmDecoderTest, BufferSizesComeInWholeBlocks) {
    ASSERT_EQ(Open(PcmFile(Ramp(10, 2), 2)), S_OK);
    // 44100 frames x 4 bytes x 4 seconds = 705600.
    EXPECT_EQ(decoder->GetBufferSize(4), 705600u);
    // IMA ADPCM stereo, 2048-byte blocks: 8164 output bytes each; four
    // seconds hold 86 whole blocks.
    ASSERT_EQ(Open(ImaFile(Sine(2041 * 2, 2, 50.0), 2, 2048, 2041 * 2)), 1);
    // 705600 / 8164 is 86.4, and the part of a block is dropped.
    EXPECT_EQ(decoder->GetBufferSize(4), 86u * 8164);
}

struct RefusedCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits
    // only.
    const char* name;
    Bytes file;
};

// Overwrites bytes of the format chunk's body from offset at, lowest byte first: 200001 in 4 bytes
// is 41 0D 03 00. The chunk is otherwise valid and data follows it, so a refusal can be traced to
// the patched field. The range at + bytes must lie inside the body, as nothing checks it.
Bytes PatchedFormat(Format format, std::size_t at, std::uint32_t value, std::size_t bytes) {
    Chunk chunk = Fmt(format);
    for (std::size_t i = 0; i < bytes; ++i) chunk.body[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return Riff({chunk, Data(Bytes(64, 0))});
}

// Joins the fixture with a parameter, so each refused file runs as a test of its own with a new
// fixture.
class RefusedWavTest : public PcmDecoderTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWavTest, FailsToOpen) {
    EXPECT_EQ(Open(GetParam().file), E_FAIL);
    // A failed open has to leave an object that can still be called: reads give nothing and the
    // length is 0.
    EXPECT_EQ(Read(*decoder, 100), Bytes{});
    EXPECT_EQ(decoder->GetLength(), 0u);
}

// The offsets are those of the format structure: 0 the tag, 2 the channels, 4 the rate, 8 the
// bytes per second, 12 the block size, 14 the bits, and 18 the samples per block of IMA ADPCM.
// Some rows fail by contradiction, not by range: a block size of 2 does not fit 16-bit stereo,
// which needs 4, and 500 samples do not fit a 256-byte mono block, which holds 505.
INSTANTIATE_TEST_SUITE_P(
    Formats, RefusedWavTest,
    ::testing::Values(RefusedCase{"NoFormatChunk", Riff({Data({1, 2})})},
                      RefusedCase{"NoChannels", PatchedFormat(PcmFormat(2, 16), 2, 0, 2)},
                      RefusedCase{"NineChannels", PatchedFormat(PcmFormat(2, 16), 2, 9, 2)},
                      RefusedCase{"RateZero", PatchedFormat(PcmFormat(2, 16), 4, 0, 4)},
                      RefusedCase{"RateTooLow", PatchedFormat(PcmFormat(2, 16), 4, 99, 4)},
                      RefusedCase{"RateTooHigh", PatchedFormat(PcmFormat(2, 16), 4, 200001, 4)},
                      RefusedCase{"NoBytesPerSecond", PatchedFormat(PcmFormat(2, 16), 8, 0, 4)},
                      RefusedCase{"NoBlockAlign", PatchedFormat(PcmFormat(2, 16), 12, 0, 2)},
                      RefusedCase{"PcmTwelveBits", PatchedFormat(PcmFormat(2, 16), 14, 12, 2)},
                      RefusedCase{"PcmBlockAlignDisagrees", PatchedFormat(PcmFormat(2, 16), 12, 2, 2)},
                      RefusedCase{"ImaSamplesPerBlockDisagree", PatchedFormat(ImaFormat(1, 256), 18, 500, 2)},
                      RefusedCase{"Mp3", PatchedFormat(PcmFormat(2, 16), 0, 0x55, 2)},
                      RefusedCase{"VorbisInWav", PatchedFormat(PcmFormat(2, 16), 0, 0x674F, 2)},
                      RefusedCase{"OggStream", ogg_fixture::EncodeVorbis(Sine(2000, 1, 40.0), 1, 22050)}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The reader reports such files as damaged; the decoder plays what they hold.
TEST_F(PcmDecoderTest, AChunkListThatBreaksOffStillPlaysItsData) {
    const Bytes data = Pcm16Bytes(Ramp(30, 1));
    Bytes cut = Riff({Fmt(PcmFormat(1, 16)), Data(data), {"next", Bytes(10, 0), std::nullopt}});
    // Takes off the 10 bytes of the last chunk's body and 5 of its 8 header bytes, so the list
    // ends in the middle of a header, after the complete data chunk.
    cut.resize(cut.size() - 10 - 5);
    const Bytes whole = Riff({Fmt(PcmFormat(1, 16)), Data(data)});
    // A correct RIFF size is the file size minus 8. Writing the full file size makes the list
    // claim 8 bytes more than there are.
    const Bytes riffPastTheEnd = Riff({Fmt(PcmFormat(1, 16)), Data(data)}, static_cast<std::uint32_t>(whole.size()));
    for (const Bytes& file : {cut, riffPastTheEnd}) {
        ASSERT_EQ(Open(file), S_OK);
        EXPECT_EQ(ReadAll(*decoder), data);
    }
}

TEST_F(PcmDecoderTest, CloseEndsDecodingAndLoopSettingsSurvive) {
    ASSERT_EQ(Open(ImaFile(Sine(1000, 1, 40.0), 1, 256, 1000)), 1);
    // Looping is on before the close, so the read below also shows that a closed decoder returns
    // at once and does not try to fill the request.
    decoder->SetLoopEx(true, 5);
    EXPECT_EQ(decoder->Close(), S_OK);
    EXPECT_EQ(Read(*decoder, 100), Bytes{});
    EXPECT_EQ(decoder->GetLength(), 0u);
    EXPECT_EQ(decoder->GetBufferSize(1), 0u);
    // A name that opens nothing fails.
    EXPECT_EQ(decoder->Open("no/such/sound.wav"), E_FAIL);
}

}  // namespace pcm_decoder_test
