// The Ogg Vorbis decoder: the format from the stream, reading to the end,
// looping from 0 or a given frame, seeks folded into the loop section, empty
// loop sections, and streams it cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/sound/pcm_decoder_ogg.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "kernel/writable_folders.h"
#include "tests/device/sound_test_support.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/temp_home.h"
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

// A chained file is described by its first link: a later link of another
// rate or channel count ends the sound there (one line in the device log),
// one of the same format plays on.
TEST(PcmDecoderOgg, AChainedLinkOfAnotherFormatEndsTheSound) {
    TempHome home;
    KLibSpecialFolder folders;
    folders.SetLogFolder(home.Root());
    SetCurrentSpecialFolderSource([&folders] { return &folders; });
    DeviceLog().Close();
    const Bytes first = ogg_fixture::EncodeVorbis(wav_fixture::Sine(22050, 1, 50.0), 1, 22050, 0.4f, 1);
    struct Case {
        const char* name;
        Bytes second;
        std::uint32_t frames;
        std::size_t logLines;
    };
    const Case cases[] = {
        {"same format", ogg_fixture::EncodeVorbis(wav_fixture::Sine(11025, 1, 70.0), 1, 22050, 0.4f, 2), 33075, 0},
        {"another rate and channel count",
         ogg_fixture::EncodeVorbis(wav_fixture::Sine(44100, 2, 70.0), 2, 44100, 0.4f, 2), 22050, 1},
        {"another rate", ogg_fixture::EncodeVorbis(wav_fixture::Sine(44100, 1, 70.0), 1, 44100, 0.4f, 2), 22050, 1},
    };
    ref_ptr<KLibPcmDecorderOgg> alone = ref_ptr<KLibPcmDecorderOgg>::New();
    ASSERT_EQ(alone->OpenStream(StreamOver(first).Get()), S_OK);
    const Bytes firstAlone = ReadAll(*alone, 3000);
    ASSERT_EQ(firstAlone.size(), 44100u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceLog().Close();
        std::filesystem::remove(home.Root() + "/device.log");
        ref_ptr<KLibPcmDecorderOgg> decoder = ref_ptr<KLibPcmDecorderOgg>::New();
        ASSERT_EQ(decoder->OpenStream(StreamOver(Joined2(first, c.second)).Get()), S_OK);
        EXPECT_EQ(decoder->GetFormat()->nChannels, 1);
        EXPECT_EQ(decoder->GetFormat()->nSamplesPerSec, 22050u);
        EXPECT_EQ(decoder->GetLength(), c.frames);
        // The first link plays as it does alone.
        const Bytes played = ReadAll(*decoder, 3000);
        EXPECT_EQ(played.size(), c.frames * 2u);
        EXPECT_EQ(Bytes(played.begin(), played.begin() + std::min<std::ptrdiff_t>(played.size(), 44100)), firstAlone);
        // Looping comes back from the end of what plays.
        decoder->SetLoopEx(true, 0);
        decoder->Seek(0);
        EXPECT_EQ(Read(*decoder, static_cast<std::int32_t>(c.frames * 2 + 200)).size(), c.frames * 2u + 200);
        DeviceLog().Close();
        std::ifstream log(home.Root() + "/device.log", std::ios::binary);
        std::size_t lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        EXPECT_EQ(lines, c.logLines);
    }
    DeviceLog().Close();
    SetCurrentSpecialFolderSource(nullptr);
}

// Six channels (the Vorbis 5.1 order) are mixed down to stereo.
TEST(PcmDecoderOgg, MoreThanTwoChannelsAreMixedDownToStereo) {
    // Only the front left sounds (first channel), then only the front right
    // (third in Vorbis' order).
    const std::vector<std::int16_t> tone = wav_fixture::Sine(4000, 1, 40.0, 16000.0);
    std::vector<std::int16_t> samples(4000 * 6, 0);
    for (std::size_t frame = 0; frame < 4000; ++frame) samples[frame * 6 + (frame < 2000 ? 0 : 2)] = tone[frame];
    ref_ptr<KLibPcmDecorderOgg> decoder = ref_ptr<KLibPcmDecorderOgg>::New();
    ASSERT_EQ(decoder->OpenStream(StreamOver(ogg_fixture::EncodeVorbis(samples, 6, 44100)).Get()), S_OK);
    EXPECT_EQ(decoder->GetFormat()->nChannels, 2);
    EXPECT_EQ(decoder->GetFormat()->nBlockAlign, 4);
    EXPECT_EQ(decoder->GetLength(), 4000u);
    const std::vector<std::int16_t> stereo = Samples(ReadAll(*decoder, 4000));
    ASSERT_EQ(stereo.size(), 8000u);
    // Loud on its own side, near silent on the other (the coding leaks a
    // little between channels).
    const auto peak = [&stereo](int from, int to, int side) {
        int most = 0;
        for (int frame = from; frame < to; ++frame) most = std::max(most, std::abs(stereo[frame * 2 + side]));
        return most;
    };
    EXPECT_GT(peak(200, 1800, 0), 4000);
    EXPECT_LT(peak(200, 1800, 1), 1000);
    EXPECT_GT(peak(2200, 3800, 1), 4000);
    EXPECT_LT(peak(2200, 3800, 0), 1000);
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
