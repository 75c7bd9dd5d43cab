// The format converter: every coding it knows against a reference decoding of
// a known signal (the ADPCM codings against plain scalar models of the
// standard algorithms), the formats it refuses, its size calls and its
// conversion bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/sound/sound_converter.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace platform;
using wav_fixture::Bytes;

// A format block as a file holds it.
Bytes FormatBlock(const wav_fixture::Format& format) {
    const wav_fixture::Chunk chunk = wav_fixture::Fmt(format);
    return chunk.body;
}

// The view borrows the block's bytes without copying them, so the block has to stay alive and
// unchanged in size while the view is in use.
WaveFormatBlock View(const Bytes& block) { return {block.data(), static_cast<std::uint32_t>(block.size())}; }

// An open converter for the format; closes itself.
class Converter {
public:
    // The suggestion fills in m_output from the source format, and that same block is then handed
    // to the open call unchanged, because a destination that differs from the suggested one is
    // refused. If the suggestion fails, the open is skipped: m_stream stays null and opened keeps
    // its starting error, which tests see through IsOpen().
    explicit Converter(const Bytes& block) : m_block(block) {
        m_output.wFormatTag = WAVE_FORMAT_PCM;
        suggested = AcmFormatSuggest(nullptr, View(m_block), &m_output, sizeof m_output, ACM_FORMATSUGGESTF_WFORMATTAG);
        if (suggested == MMSYSERR_NOERROR)
            opened = AcmStreamOpen(&m_stream, nullptr, View(m_block), &m_output, ACM_STREAMOPENF_NONREALTIME);
    }
    ~Converter() {
        if (m_stream) AcmStreamClose(m_stream, 0);
    }
    // Two copies would hold the same stream handle and close it twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_stream != nullptr; }
    HACMSTREAM Stream() const { return m_stream; }
    const WAVEFORMATEX& Output() const { return m_output; }

    // Converts all of source; the samples produced.
    std::vector<std::int16_t> Convert(Bytes source) {
        // The size call comes first and the output gets exactly that many bytes, so the source
        // must hold at least one whole block; a shorter one makes the size call fail. The source
        // is taken by value because the header wants a pointer to writable bytes.
        DWORD outputBytes = 0;
        EXPECT_EQ(AcmStreamSize(m_stream, static_cast<DWORD>(source.size()), &outputBytes, ACM_STREAMSIZEF_SOURCE),
                  MMSYSERR_NOERROR);
        Bytes output(outputBytes);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = source.data();
        header.cbSrcLength = static_cast<DWORD>(source.size());
        header.pbDst = output.data();
        header.cbDstLength = outputBytes;
        EXPECT_EQ(AcmStreamPrepareHeader(m_stream, &header, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(AcmStreamConvert(m_stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
        EXPECT_EQ(AcmStreamUnprepareHeader(m_stream, &header, 0), MMSYSERR_NOERROR);
        // Ties the size call to the conversion: what was promised for this source must be written
        // to the last byte.
        EXPECT_EQ(header.cbDstLengthUsed, outputBytes);
        std::vector<std::int16_t> samples(header.cbDstLengthUsed / 2);
        // Samples are put together from bytes, low byte first, so the result does not depend on
        // the alignment of the buffer. Bytes 0x00 0x80 give 0x8000, which is -32768.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(output[2 * i] | (output[2 * i + 1] << 8));
        return samples;
    }

    MMRESULT suggested = MMSYSERR_NOTSUPPORTED;
    MMRESULT opened = MMSYSERR_NOTSUPPORTED;

private:
    Bytes m_block;
    WAVEFORMATEX m_output{};
    HACMSTREAM m_stream = nullptr;
};

// Scalar models of the standard ADPCM decoders, sample by sample.

std::vector<std::int16_t> ModelImaDecode(const Bytes& data, std::uint32_t channels, std::uint32_t blockAlign) {
    std::vector<std::int16_t> out;
    // Each block is decoded from its own header and carries nothing over from the one before.
    // Bytes at the end that do not fill a block are ignored.
    for (std::size_t block = 0; block + blockAlign <= data.size(); block += blockAlign) {
        const std::uint32_t perBlock = wav_fixture::ImaFramesPerBlock(blockAlign, channels);
        std::vector<std::int16_t> frames(static_cast<std::size_t>(perBlock) * channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
            // Four header bytes per channel: the first sample, low byte first, then the step
            // index; the fourth is not read.
            const std::uint8_t* header = &data[block + 4 * c];
            std::int32_t predictor = static_cast<std::int16_t>(header[0] | (header[1] << 8));
            // The step table is indexed from 0 to 88, so a larger index in the header is brought
            // down to the last entry.
            std::int32_t index = std::min<std::int32_t>(header[2], 88);
            // The header's sample is frame 0 of the output itself, so the codes begin with frame
            // 1. A mono block of 512 bytes gives 1 + 508 * 2 = 1017 frames.
            frames[c] = static_cast<std::int16_t>(predictor);
            for (std::uint32_t n = 1; n < perBlock; ++n) {
                // Code n-1 of this channel: in group (n-1)/8, byte ((n-1)%8)/2.
                const std::uint32_t k = n - 1;
                // Channels take turns in groups of four bytes, eight codes each, after the
                // headers. In stereo, frame 10 of channel 1 has k = 9: 8 header bytes, 8 for the
                // first pair of groups, 4 to pass channel 0's group and 0 within its own, so byte
                // 20 of the block. As k is odd, the code is in the high half.
                const std::size_t byteAt = block + 4 * channels + (k / 8) * 4 * channels + 4 * c + (k % 8) / 2;
                const std::uint32_t code = (k % 2 == 0) ? data[byteAt] & 0xF : data[byteAt] >> 4;
                const std::int32_t step = wav_fixture::kImaSteps[static_cast<std::size_t>(index)];
                // Each part of the step is cut to a whole number on its own, and the exact match
                // with the converter rests on that. For step 7 and code 7 the sum is 0 + 7 + 3 + 1
                // = 11, where a single (2 * 7 + 1) * 7 / 8 would give 13.
                std::int32_t difference = step / 8;
                if (code & 4) difference += step;
                if (code & 2) difference += step / 2;
                if (code & 1) difference += step / 4;
                predictor = std::clamp(code & 8 ? predictor - difference : predictor + difference, -32768, 32767);
                // The index moves after the step has been used, so a code changes the step of the
                // next sample and not its own. The clamp keeps the table lookup in range.
                index = std::clamp(index + wav_fixture::kImaIndexSteps[code], 0, 88);
                frames[static_cast<std::size_t>(n) * channels + c] = static_cast<std::int16_t>(predictor);
            }
        }
        out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
}

std::vector<std::int16_t> ModelMsAdpcmDecode(const Bytes& data, std::uint32_t channels, std::uint32_t blockAlign) {
    std::vector<std::int16_t> out;
    const std::uint32_t perBlock = wav_fixture::MsFramesPerBlock(blockAlign, channels);
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | (data[at + 1] << 8)); };
    for (std::size_t block = 0; block + blockAlign <= data.size(); block += blockAlign) {
        // Per channel, the latest sample is s1 and the one before it s2. The header stores each
        // field for all channels before the next field: in stereo, bytes 0-1 pick the
        // coefficients, 2-5 hold the deltas, 6-9 s1, 10-13 s2, and the codes start at byte 14.
        std::vector<std::int32_t> c1(channels), c2(channels), delta(channels), s1(channels), s2(channels);
        for (std::uint32_t c = 0; c < channels; ++c) {
            const auto& [first, second] = wav_fixture::kMsCoefficients[data[block + c]];
            c1[c] = first;
            c2[c] = second;
            delta[c] = word(block + channels + 2 * c);
            s1[c] = word(block + 3 * channels + 2 * c);
            s2[c] = word(block + 5 * channels + 2 * c);
        }
        // The older sample goes out first, so the output stays in time order. These two frames
        // come straight from the header, which is why perBlock - 2 frames are left to decode.
        for (std::uint32_t c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(s2[c]));
        for (std::uint32_t c = 0; c < channels; ++c) out.push_back(static_cast<std::int16_t>(s1[c]));
        const std::size_t codes = static_cast<std::size_t>(perBlock - 2) * channels;
        for (std::size_t i = 0; i < codes; ++i) {
            const std::uint8_t byte = data[block + 7 * channels + i / 2];
            // The high half comes first here, the reverse of the IMA model. In stereo each byte
            // therefore holds channel 0 in its high half and channel 1 in its low half.
            const std::int32_t nibble = i % 2 == 0 ? byte >> 4 : byte & 0xF;
            const std::int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const std::size_t c = i % channels;
            // The weighted sum divided by 256, rounded toward minus infinity.
            const std::int32_t weighted = s1[c] * c1[c] + s2[c] * c2[c];
            // Division in C++ cuts toward zero, so a negative remainder takes one more off: -300
            // gives -1 with remainder -44 and becomes -2, while -512 divides evenly and stays -2.
            const std::int32_t predicted = weighted / 256 - (weighted % 256 < 0 ? 1 : 0);
            const std::int32_t value = std::clamp(predicted + signedNibble * delta[c], -32768, 32767);
            // The history must shift before s1 is replaced, or the older sample would be lost.
            s2[c] = s1[c];
            s1[c] = value;
            // The delta adapts after it has been used, and the table is indexed by the raw code
            // 0-15, not the signed one. The floor of 16 keeps the step from shrinking until the
            // decoder can no longer follow the signal.
            delta[c] = std::max(wav_fixture::kMsAdaptation[static_cast<std::size_t>(nibble)] * delta[c] / 256, 16);
            out.push_back(static_cast<std::int16_t>(value));
        }
    }
    return out;
}

// From sample `from` on (an ADPCM coder needs a few samples to adapt its
// step to the signal).
std::int32_t LargestDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                               std::size_t from = 0) {
    // Compares just the length both have in common and gives 0 if nothing is left to compare, so
    // callers check the sizes themselves. The starting point counts interleaved samples, not
    // frames: 64 stereo frames are 128.
    std::int32_t worst = 0;
    for (std::size_t i = from; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct AdpcmCase {
    const char* name;
    bool ima;
    std::uint16_t channels;
    std::uint16_t blockAlign;
};

class AdpcmConversionTest : public ::testing::TestWithParam<AdpcmCase> {};

// The model must be matched exactly. The looser comparison with the signal is there because a
// mistake shared by model and converter would pass the first check.
TEST_P(AdpcmConversionTest, MatchesTheScalarModelAndFollowsTheSignal) {
    const AdpcmCase& c = GetParam();
    const std::uint32_t frames = 5000;
    const std::vector<std::int16_t> signal = wav_fixture::Sine(frames, c.channels, 97.3);
    const wav_fixture::Format format = c.ima ? wav_fixture::ImaFormat(c.channels, c.blockAlign)
                                             : wav_fixture::MsAdpcmFormat(c.channels, c.blockAlign);
    const Bytes encoded = c.ima ? wav_fixture::EncodeImaAdpcm(signal, c.channels, c.blockAlign)
                                : wav_fixture::EncodeMsAdpcm(signal, c.channels, c.blockAlign);
    Converter converter(FormatBlock(format));
    ASSERT_TRUE(converter.IsOpen());
    const std::vector<std::int16_t> decoded = converter.Convert(encoded);
    const std::vector<std::int16_t> model = c.ima ? ModelImaDecode(encoded, c.channels, c.blockAlign)
                                                  : ModelMsAdpcmDecode(encoded, c.channels, c.blockAlign);
    EXPECT_EQ(decoded, model);
    // Whole blocks come out, so the result may run past the signal: 5000 mono frames need five IMA
    // blocks of 1017, which is 5085 frames. Asserted because the comparison below would quietly
    // skip missing samples.
    ASSERT_GE(decoded.size(), signal.size());
    // A 4-bit coding of a smooth signal stays close to it.
    EXPECT_LT(LargestDifference(decoded, signal, 64 * c.channels), 1000);
    EXPECT_EQ(converter.Output().wBitsPerSample, 16);
    EXPECT_EQ(converter.Output().nChannels, c.channels);
}

INSTANTIATE_TEST_SUITE_P(Codings, AdpcmConversionTest,
                         ::testing::Values(AdpcmCase{"ImaMono", true, 1, 512}, AdpcmCase{"ImaStereo", true, 2, 2048},
                                           AdpcmCase{"MsAdpcmMono", false, 1, 256},
                                           AdpcmCase{"MsAdpcmStereo", false, 2, 1024}),
                         [](const ::testing::TestParamInfo<AdpcmCase>& info) { return info.param.name; });

TEST(SoundConverter, G711ExpandsToTheReferenceValues) {
    struct Known {
        std::uint16_t tag;
        std::uint8_t code;
        std::int16_t value;
    };
    // Tag 7 is mu-law, tag 6 A-law. Mu-law has two codes for zero, 0xFF and 0x7F, while A-law has
    // none and its smallest values are 8 and -8. For A-law 0xC5, flipping the bits of 0x55 leaves
    // 0x90: positive, segment 1, step 0, so 256 + 8 = 264.
    const Known known[] = {{7, 0xFF, 0}, {7, 0x7F, 0}, {7, 0x00, -32124}, {7, 0x80, 32124}, {7, 0xFE, 8},
                           {6, 0xD5, 8}, {6, 0x55, -8}, {6, 0xAA, 32256}, {6, 0x2A, -32256}, {6, 0xC5, 264}};
    for (const Known& entry : known) {
        Converter converter(FormatBlock(wav_fixture::G711Format(entry.tag, 1)));
        ASSERT_TRUE(converter.IsOpen());
        EXPECT_EQ(converter.Convert({entry.code}), std::vector<std::int16_t>{entry.value})
            << entry.tag << " " << int(entry.code);
    }
    // A signal through the reference encoders comes back within the coding's
    // step at its level.
    const std::vector<std::int16_t> signal = wav_fixture::Sine(800, 2, 40.0);
    for (std::uint16_t tag : {std::uint16_t{6}, std::uint16_t{7}}) {
        Converter converter(FormatBlock(wav_fixture::G711Format(tag, 2)));
        const std::vector<std::int16_t> decoded = converter.Convert(wav_fixture::EncodeG711(signal, tag == 7));
        ASSERT_EQ(decoded.size(), signal.size());
        // The coding's steps grow with the level, so the tolerance does too: 1016 at a sample of
        // 16000. The fixed 16 covers samples near zero, where the first part vanishes.
        for (std::size_t i = 0; i < signal.size(); ++i)
            ASSERT_LE(std::abs(decoded[i] - signal[i]), std::abs(signal[i]) / 16 + 16) << tag << " " << i;
    }
}

TEST(SoundConverter, FloatSamplesAreClampedScaledAndRounded) {
    const std::vector<double> values{0.0, 0.5, -0.25, 1.0, -1.0, 1.5, -7.0, std::nan(""),
                                     std::numeric_limits<double>::infinity(), 0.00001};
    // The scale is 32767 on both sides, so -1.0 gives -32767 and -32768 is not reached. 0.5 gives
    // 16383.5 and rounds to 16384, -0.25 gives -8191.75 and rounds to -8192. Values out of range
    // and infinity are clamped, and NaN becomes silence.
    const std::vector<std::int16_t> expected{0, 16384, -8192, 32767, -32767, 32767, -32767, 0, 32767, 0};
    for (bool wide : {false, true}) {
        Converter converter(FormatBlock(wav_fixture::FloatFormat(1, wide ? 64 : 32)));
        ASSERT_TRUE(converter.IsOpen());
        EXPECT_EQ(converter.Convert(wav_fixture::FloatBytes(values, wide)), expected) << wide;
    }
}

struct RefusedCase {
    const char* name;
    wav_fixture::Format format;
};

// Works on its own copy of a well-formed format, so each case differs from an accepted one just in
// the fields its lambda touches. The lambdas capture nothing, which lets them convert to a plain
// function pointer.
wav_fixture::Format Changed(wav_fixture::Format format, void (*change)(wav_fixture::Format&)) {
    change(format);
    return format;
}

class RefusedFormatTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFormatTest, IsNotSuggestedNorOpened) {
    const Bytes block = FormatBlock(GetParam().format);
    WAVEFORMATEX output{};
    output.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(AcmFormatSuggest(nullptr, View(block), &output, sizeof output, ACM_FORMATSUGGESTF_WFORMATTAG),
              MMSYSERR_NOTSUPPORTED);
    HACMSTREAM stream = nullptr;
    // A refused suggestion leaves no destination to use, so a 16-bit PCM one is written by hand.
    // Opening has to refuse by itself, as a caller may never have asked for a suggestion.
    output = {WAVE_FORMAT_PCM, GetParam().format.channels, GetParam().format.rate, 0,
              static_cast<WORD>(GetParam().format.channels * 2), 16, 0};
    EXPECT_NE(AcmStreamOpen(&stream, nullptr, View(block), &output, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
    EXPECT_EQ(stream, nullptr);
}

// Most cases break the agreement between fields. Extra bytes 0x00 0x02 claim 512 samples where a
// 512-byte mono IMA block holds 1017. A stereo block of 2044 bytes leaves 2036 after the headers,
// not a multiple of the 8 bytes that one group per channel takes. ImaBlockOnlyHeaders does agree
// with itself, one sample in four bytes, and is refused for having no codes.
INSTANTIATE_TEST_SUITE_P(
    Disagreeing, RefusedFormatTest,
    ::testing::Values(
        RefusedCase{"ImaWrongSamplesPerBlock",
                    Changed(wav_fixture::ImaFormat(1, 512), [](auto& f) { f.extra = {0x00, 0x02}; })},
        RefusedCase{"ImaThreeChannels", Changed(wav_fixture::ImaFormat(2, 2048), [](auto& f) { f.channels = 3; })},
        RefusedCase{"ImaNotFourBits", Changed(wav_fixture::ImaFormat(1, 512), [](auto& f) { f.bits = 3; })},
        RefusedCase{"ImaBlockNotWholeGroups",
                    Changed(wav_fixture::ImaFormat(2, 2048), [](auto& f) { f.blockAlign = 2044; })},
        RefusedCase{"ImaNoSamplesPerBlock", Changed(wav_fixture::ImaFormat(1, 512), [](auto& f) { f.extra.clear(); })},
        RefusedCase{"ImaBlockOnlyHeaders",
                    Changed(wav_fixture::ImaFormat(1, 512), [](auto& f) { f.blockAlign = 4; f.extra = {1, 0}; })},
        RefusedCase{"MsAdpcmSixCoefficients",
                    Changed(wav_fixture::MsAdpcmFormat(1, 256), [](auto& f) { f.extra[2] = 6; })},
        RefusedCase{"MsAdpcmCoefficientsCutShort",
                    Changed(wav_fixture::MsAdpcmFormat(1, 256), [](auto& f) { f.extra.resize(20); })},
        RefusedCase{"MsAdpcmWrongSamplesPerBlock",
                    Changed(wav_fixture::MsAdpcmFormat(2, 1024), [](auto& f) { f.blockAlign = 1000; })},
        RefusedCase{"FloatSixteenBits", Changed(wav_fixture::FloatFormat(2, 32), [](auto& f) { f.bits = 16; })},
        RefusedCase{"FloatBlockDisagrees",
                    Changed(wav_fixture::FloatFormat(2, 32), [](auto& f) { f.blockAlign = 4; })},
        RefusedCase{"ALawBlockDisagrees", Changed(wav_fixture::G711Format(6, 2), [](auto& f) { f.blockAlign = 1; })},
        RefusedCase{"MuLawNotEightBits", Changed(wav_fixture::G711Format(7, 1), [](auto& f) { f.bits = 16; })},
        RefusedCase{"UnknownTag", Changed(wav_fixture::G711Format(7, 1), [](auto& f) { f.tag = 0x55; })},
        RefusedCase{"NoChannels", Changed(wav_fixture::G711Format(7, 1), [](auto& f) { f.channels = 0; })}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(SoundConverter, NoDriverIsEverTaken) {
    const Bytes block = FormatBlock(wav_fixture::G711Format(7, 1));
    WAVEFORMATEX output{};
    // Its address merely serves as a driver handle that is not null.
    int driver = 0;
    EXPECT_EQ(AcmFormatSuggest(&driver, View(block), &output, sizeof output, 0), MMSYSERR_INVALHANDLE);
    HACMSTREAM stream = nullptr;
    // Fills in a destination that would be accepted, so that the refusal below can come from the
    // driver alone.
    AcmFormatSuggest(nullptr, View(block), &output, sizeof output, 0);
    EXPECT_EQ(AcmStreamOpen(&stream, &driver, View(block), &output, ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_INVALHANDLE);
    // A destination other than the suggested one is refused too.
    output.nSamplesPerSec = 44100;
    EXPECT_EQ(AcmStreamOpen(&stream, nullptr, View(block), &output, ACM_STREAMOPENF_NONREALTIME), ACMERR_NOTPOSSIBLE);
}

TEST(SoundConverter, SizesCountWholeBlocks) {
    // IMA ADPCM stereo, 2048-byte blocks of 2041 frames: 8164 output bytes each.
    Converter converter(FormatBlock(wav_fixture::ImaFormat(2, 2048)));
    ASSERT_TRUE(converter.IsOpen());
    DWORD size = 0;
    // 100000 / 8164 is a little over 12, and the part of a block left over is dropped.
    ASSERT_EQ(AcmStreamSize(converter.Stream(), 100000, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 12u * 2048);
    // The size just found goes in by value and the answer overwrites it, which checks that the two
    // directions undo each other for whole blocks.
    ASSERT_EQ(AcmStreamSize(converter.Stream(), size, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 12u * 8164);
    ASSERT_EQ(AcmStreamSize(converter.Stream(), 3 * 2048 + 2047, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 3u * 8164);
    // One byte short of a block, in either direction, is an error and not a size of 0.
    EXPECT_EQ(AcmStreamSize(converter.Stream(), 8163, &size, ACM_STREAMSIZEF_DESTINATION), ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(AcmStreamSize(converter.Stream(), 2047, &size, ACM_STREAMSIZEF_SOURCE), ACMERR_NOTPOSSIBLE);
    // Sizes past 32 bits stop at the last whole block that fits.
    ASSERT_EQ(AcmStreamSize(converter.Stream(), 0xFFFFFFFF, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    // The source holds 2097151 whole blocks, whose output would be about 17 thousand million
    // bytes. A product that wrapped at 32 bits would not be a multiple of 8164, so the remainder
    // gives it away.
    EXPECT_EQ(size % 8164, 0u);
}

TEST(SoundConverter, ConversionTakesWholeBlocksThatFitAndWritesNoFurther) {
    Converter converter(FormatBlock(wav_fixture::ImaFormat(1, 512)));  // 1017 frames, 2034 bytes a block
    ASSERT_TRUE(converter.IsOpen());
    Bytes source = wav_fixture::EncodeImaAdpcm(wav_fixture::Sine(1017 * 3, 1, 60.0), 1, 512);
    source.resize(source.size() + 100, 0x77);  // a partial fourth block
    Bytes output(2 * 2034 + 1000 + 16, 0xEE);  // room for two blocks and a bit
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = source.data();
    header.cbSrcLength = static_cast<DWORD>(source.size());
    header.pbDst = output.data();
    // The last 16 bytes are kept from the converter, to show a write past the stated length.
    header.cbDstLength = static_cast<DWORD>(output.size() - 16);
    // Converting with a header that was not prepared must fail; the same header is then prepared
    // and used.
    EXPECT_EQ(AcmStreamConvert(converter.Stream(), &header, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    ASSERT_EQ(AcmStreamPrepareHeader(converter.Stream(), &header, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(AcmStreamConvert(converter.Stream(), &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    // Three whole blocks are in the source, but 5068 bytes of room hold two of 2034, so the output
    // sets the limit. The used lengths tell a caller where to go on: here at source byte 1024.
    EXPECT_EQ(header.cbSrcLengthUsed, 2u * 512);
    EXPECT_EQ(header.cbDstLengthUsed, 2u * 2034);
    EXPECT_TRUE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
    // Covers both the 1000 bytes of room too small for a third block and the 16 bytes beyond the
    // stated length.
    EXPECT_TRUE(std::all_of(output.begin() + 2 * 2034, output.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(AcmStreamUnprepareHeader(converter.Stream(), &header, 0), MMSYSERR_NOERROR);
    // The first call cleared the prepared state, so a second one is reported as an error.
    EXPECT_EQ(AcmStreamUnprepareHeader(converter.Stream(), &header, 0), ACMERR_UNPREPARED);
}

}  // namespace
