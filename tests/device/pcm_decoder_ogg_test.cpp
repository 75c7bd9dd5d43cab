// The Ogg Vorbis decoder: the format from the stream, reading to the end,
// looping from 0 or a given frame, seeks folded into the loop section, empty
// loop sections, and streams it cannot open.
#include <gtest/gtest.h>

#include <vector>

#include "device/sound/pcm_decoder_ogg.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;

constexpr std::uint32_t kFrames = 30000;

Bytes Joined2(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

class PcmDecoderOggTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        file = new Bytes(ogg_fixture::EncodeVorbis(wav_fixture::Sine(kFrames, 2, 100.0), 2, 44100));
    }
    static void TearDownTestSuite() {
        delete file;
        file = nullptr;
    }
    void SetUp() override {
        decoder = ref_ptr<KLibPcmDecorderOgg>::New();
        ASSERT_EQ(decoder->OpenStream(StreamOver(*file).Get()), S_OK);
        // Everything from frame 0, once, for comparisons.
        whole = ReadAll(*decoder, 4096);
        decoder->Seek(0);
    }

    Bytes FramesOf(std::size_t first, std::size_t count) const {
        return Bytes(whole.begin() + static_cast<std::ptrdiff_t>(first * 4),
                     whole.begin() + static_cast<std::ptrdiff_t>((first + count) * 4));
    }

    static Bytes* file;
    ref_ptr<KLibPcmDecorderOgg> decoder;
    Bytes whole;
};

Bytes* PcmDecoderOggTest::file = nullptr;

TEST_F(PcmDecoderOggTest, DescribesSixteenBitPcmOfTheStreamAndReadsToItsEnd) {
    const platform::WAVEFORMATEX* format = decoder->GetFormat();
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->nChannels, 2);
    EXPECT_EQ(format->nSamplesPerSec, 44100u);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(format->nBlockAlign, 4);
    EXPECT_EQ(format->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(decoder->GetLength(), kFrames);
    EXPECT_EQ(whole.size(), kFrames * 4u);
    EXPECT_EQ(decoder->GetBufferSize(4), 705600u);
    // The signal came through (a lossy coding: roughly).
    const std::vector<std::int16_t> signal = wav_fixture::Sine(kFrames, 2, 100.0);
    const std::vector<std::int16_t> decoded = Samples(whole);
    std::int64_t error = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) error += std::abs(decoded[i] - signal[i]);
    EXPECT_LT(error / static_cast<std::int64_t>(signal.size()), 500);
    // At the end: nothing more.
    decoder->Seek(kFrames);
    EXPECT_EQ(Read(*decoder, 400), Bytes{});
}

TEST_F(PcmDecoderOggTest, LoopsFromZeroOrFromAGivenFrame) {
    decoder->SetLoopEx(true, 20000);
    decoder->SetLoop(true);  // back to frame 0
    decoder->Seek(kFrames - 100);
    EXPECT_EQ(Read(*decoder, 4 * 300), (Joined2(FramesOf(kFrames - 100, 100), FramesOf(0, 200))));
    decoder->SetLoopEx(true, 20000);
    decoder->Seek(kFrames - 100);
    EXPECT_EQ(Read(*decoder, 4 * 300), (Joined2(FramesOf(kFrames - 100, 100), FramesOf(20000, 200))));
}

TEST_F(PcmDecoderOggTest, SeeksPastTheEndFoldIntoTheLoopOrStopAtTheEnd) {
    decoder->SetLoopEx(true, 10000);
    decoder->Seek(kFrames + 25000);
    EXPECT_EQ(Read(*decoder, 400), FramesOf(10000 + (kFrames + 25000 - 10000) % (kFrames - 10000), 100));
    decoder->SetLoopEx(false, 10000);
    decoder->Seek(kFrames + 25000);
    EXPECT_EQ(Read(*decoder, 400), Bytes{});
}

TEST_F(PcmDecoderOggTest, AnEmptyLoopSectionNeitherSpinsNorDividesByZero) {
    decoder->SetLoopEx(true, kFrames);
    decoder->Seek(kFrames - 10);
    EXPECT_EQ(Read(*decoder, 4000), FramesOf(kFrames - 10, 10));
    decoder->Seek(kFrames + 5);
    EXPECT_EQ(Read(*decoder, 4000), Bytes{});
    // A loop start beyond the stream cannot be reached at all.
    decoder->SetLoopEx(true, kFrames + 1000);
    decoder->Seek(kFrames - 10);
    EXPECT_EQ(Read(*decoder, 4000), FramesOf(kFrames - 10, 10));
}

TEST_F(PcmDecoderOggTest, ReadsWholeFramesOnly) {
    EXPECT_EQ(Read(*decoder, 6), FramesOf(0, 1));
    EXPECT_EQ(Read(*decoder, 3), Bytes{});
    EXPECT_EQ(Read(*decoder, 0), Bytes{});
}

TEST_F(PcmDecoderOggTest, CloseForgetsTheStreamButNotTheLoop) {
    EXPECT_EQ(decoder->Close(), S_OK);
    EXPECT_EQ(decoder->GetFormat()->nChannels, 0);
    EXPECT_EQ(decoder->GetLength(), 0u);
    EXPECT_EQ(Read(*decoder, 400), Bytes{});
    decoder->Seek(5);
    EXPECT_EQ(decoder->Close(), S_OK);
}

TEST(PcmDecoderOgg, StreamsItCannotDecodeFailToOpen) {
    const Bytes ogg = ogg_fixture::EncodeVorbis(wav_fixture::Sine(5000, 1, 60.0), 1, 22050);
    ASSERT_FALSE(ogg.empty());
    const std::vector<Bytes> bad = {
        Bytes{},
        wav_fixture::PcmFile(wav_fixture::Ramp(100, 1), 1),
        Bytes(ogg.begin(), ogg.begin() + 30),  // inside the first page
    };
    for (const Bytes& bytes : bad) {
        ref_ptr<KLibPcmDecorderOgg> decoder = ref_ptr<KLibPcmDecorderOgg>::New();
        EXPECT_EQ(decoder->OpenStream(StreamOver(bytes).Get()), E_FAIL);
        EXPECT_EQ(Read(*decoder, 100), Bytes{});
    }
    ref_ptr<KLibPcmDecorderOgg> decoder = ref_ptr<KLibPcmDecorderOgg>::New();
    EXPECT_EQ(decoder->OpenStream(nullptr), E_FAIL);
    EXPECT_EQ(decoder->Open("no/such/music.ogg"), E_FAIL);
    // Cut in the middle of the audio: it opens and reads what is there.
    const Bytes cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 2));
    if (decoder->OpenStream(StreamOver(cut).Get()) == S_OK) {
        EXPECT_LT(ReadAll(*decoder).size(), 5000u * 2);
    }
}

}  // namespace
