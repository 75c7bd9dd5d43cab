// Finding a sound file by name (the name as given, then its .wav / .ogg
// twin) and choosing the decoder by the data, not the name.
#include <gtest/gtest.h>

#include "data/stream.h"
#include "device/sound/sound_source.h"
#include "tests/device/sound_fixture.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace sound_test;

// Checks name lookup and decoder choice separately. The first test calls SoundFileFallbacks alone,
// with no files involved; the fixture tests write small files, open them through OpenSoundFile,
// and hand streams to MakeDecoderFor. Which file was opened is told by its size, so the two
// contents written need different lengths.
struct FallbackCase {
    const char* name;
    std::vector<std::string> tried;
};

TEST(SoundFileFallbacks, FollowTheExtensionOfTheLastNameOnly) {
    const FallbackCase cases[] = {
        {"se/x", {"se/x.wav", "se/x.ogg"}},
        {"se/x.wav", {"se/x.ogg"}},
        {"se/x.ogg", {"se/x.wav"}},
        {"se/X.WAV", {"se/X.ogg"}},
        {"se/x.OgG", {"se/x.wav"}},
        // A dot in a folder is no extension.
        {"se.v1/x", {"se.v1/x.wav", "se.v1/x.ogg"}},
        {"se.v1\\x", {"se.v1\\x.wav", "se.v1\\x.ogg"}},
        // A trailing dot leaves an empty extension and goes itself.
        {"se/x.", {"se/x.wav", "se/x.ogg"}},
        {"se/x.mp3", {"se/x.wav", "se/x.ogg"}},
        {"se/x.tar.wav", {"se/x.tar.ogg"}},
        {"", {".wav", ".ogg"}},
    };
    // The order matters as well as the names: with no known extension the .wav twin stands before
    // the .ogg one.
    for (const FallbackCase& c : cases) EXPECT_EQ(SoundFileFallbacks(c.name), c.tried) << c.name;
}

class SoundSourceTest : public SoundFixture {};

TEST_F(SoundSourceTest, OpensTheNameAsGivenFirstThenItsTwin) {
    const Bytes wav = wav_fixture::PcmFile(wav_fixture::Ramp(10, 2), 2);
    // Twice the ramp length of the first, so that GetSize tells the two apart.
    const Bytes other = wav_fixture::PcmFile(wav_fixture::Ramp(20, 2), 2);
    WriteFile("se/both.wav", wav);
    WriteFile("se/both.ogg", other);
    WriteFile("se/only.ogg", other);
    WriteFile("se.v1/x.ogg", other);
    WriteFile("se/Upper.ogg", other);
    WriteFile("se/dot.wav", wav);

    // "se/both" matches no file itself and gets the .wav twin before the .ogg one. "se/Upper.WAV"
    // falls back to "se/Upper.ogg", and "se/dot." loses its dot and finds "se/dot.wav".
    const std::pair<const char*, std::size_t> found[] = {
        {"se/both.wav", wav.size()}, {"se/both.ogg", other.size()}, {"se/both", wav.size()},
        {"se/only", other.size()},   {"se/only.wav", other.size()}, {"se.v1/x", other.size()},
        {"se/Upper.WAV", other.size()}, {"se/dot.", wav.size()},
    };
    for (const auto& [name, size] : found) {
        ref_ptr<IKStream> stream = OpenSoundFile(name);
        ASSERT_TRUE(stream.IsValid()) << name;
        EXPECT_EQ(stream->GetSize(), size) << name;
    }
    // "se/only.mp3.wav" leads to "se/only.mp3.ogg", not on to "se/only.ogg", since one extension
    // is replaced. The two path forms are refused although "se/only" itself opens.
    const char* const missing[] = {"se/none", "se/only.mp3.wav", "se/../se/only", "/se/only", nullptr};
    for (const char* name : missing) EXPECT_FALSE(OpenSoundFile(name).IsValid()) << (name ? name : "(null)");
}

TEST_F(SoundSourceTest, TheDataChoosesTheDecoderAndThePositionStays) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
        WORD channels;
    };
    const Case cases[] = {
        {"ogg", ogg_fixture::EncodeVorbis(wav_fixture::Sine(4410, 2, 100.0), 2, 44100), true, 2},
        {"wav", wav_fixture::PcmFile(wav_fixture::Ramp(10, 1), 1), true, 1},
        // Too short to tell: the WAV decoder, which refuses it.
        {"short", Bytes{'O', 'g', 'g'}, false, 0},
    };
    for (const Case& c : cases) {
        // The test starts inside the stream: the decoder reads from there.
        Bytes padded(7, 0);
        // Seven zeros stand in front, so a probe that looked at offset 0 would see them and not
        // the file's first bytes.
        padded.insert(padded.end(), c.bytes.begin(), c.bytes.end());
        ref_ptr<IKStream> source = StreamOver(padded);
        source->Seek(7);
        ref_ptr<IKPcmDecoder> decoder = MakeDecoderFor(*source);
        ASSERT_TRUE(decoder.IsValid()) << c.name;
        // Choosing a decoder has to put the position back, or the decoder would miss the bytes
        // used for the choice.
        EXPECT_EQ(source->Tell(), 7u) << c.name;
        // Making a decoder does not open it, so the bytes are opened here from a stream without
        // the padding.
        ref_ptr<IKStream> alone = StreamOver(c.bytes);
        ASSERT_EQ(SUCCEEDED(decoder->OpenStream(alone.Get())), c.opens) << c.name;
        if (c.opens) {
            EXPECT_EQ(decoder->GetFormat()->nChannels, c.channels) << c.name;
        }
    }
}

}  // namespace
