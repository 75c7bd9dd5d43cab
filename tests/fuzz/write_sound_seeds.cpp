// Writes the seed corpora of the sound decoders' fuzz targets: small files
// of every coding the decoders take, made by the tests' own writers.
//   write_sound_seeds <folder of tests/fuzz/corpus>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

using namespace wav_fixture;

// Reports just the outcome of the write; empty contents are not treated as a failure here.
bool WriteFile(const std::string& path, const Bytes& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_sound_seeds <corpus folder>\n");
        return 2;
    }
    const std::string wav = std::string(argv[1]) + "/wav_decoder/";
    const std::string ogg = std::string(argv[1]) + "/ogg_decoder/";
    // The length of 600 is repeated in the Fact chunks below, so the two have to change together.
    const std::vector<std::int16_t> stereo = Sine(600, 2, 37.0);
    const std::vector<std::int16_t> mono = Sine(600, 1, 23.0);
    std::vector<double> asFloat;
    // Scales full range to 1.0, the form float samples take in a WAV file.
    for (std::int16_t sample : Sine(100, 2, 17.0)) asFloat.push_back(sample / 32767.0);
    bool ok = true;
    // The label is tied to its cue point by the shared id 1; the point lies at 40, inside the 150
    // generated.
    ok &= WriteFile(wav + "pcm16_loop.wav", Riff({Fmt(PcmFormat(2, 16)), Data(Pcm16Bytes(Sine(150, 2, 37.0))),
                                                   Cue({{1, 40}}), Labels({{1, "loop"}})}));
    // 0x80 is silence in unsigned 8-bit samples, and the odd count of 301 makes a data chunk of
    // odd length.
    ok &= WriteFile(wav + "pcm8.wav", Riff({Fmt(PcmFormat(1, 8, 11025)), Data(Bytes(301, 0x80))}));
    // The format and the encoder must be given the same channel count and block size, or the
    // header would not describe the data.
    ok &= WriteFile(wav + "ima_stereo.wav",
                    Riff({Fmt(ImaFormat(2, 256)), Fact(600), Data(EncodeImaAdpcm(stereo, 2, 256))}));
    // Has no Fact chunk, so the header states no sample count and the length has to follow from
    // the data.
    ok &= WriteFile(wav + "ima_nofact.wav", Riff({Fmt(ImaFormat(1, 256)), Data(EncodeImaAdpcm(mono, 1, 256))}));
    ok &= WriteFile(wav + "msadpcm.wav",
                    Riff({Fmt(MsAdpcmFormat(2, 256)), Fact(600), Data(EncodeMsAdpcm(stereo, 2, 256))}));
    // Format tag 6 is A-law and 7 is mu-law; the encoder's last argument has to match the tag.
    ok &= WriteFile(wav + "alaw.wav", Riff({Fmt(G711Format(6, 1)), Data(EncodeG711(Sine(300, 1, 19.0), false))}));
    ok &= WriteFile(wav + "mulaw.wav", Riff({Fmt(G711Format(7, 2)), Data(EncodeG711(Sine(150, 2, 19.0), true))}));
    ok &= WriteFile(wav + "float32.wav", Riff({Fmt(FloatFormat(2, 32)), Data(FloatBytes(asFloat, false))}));
    // The channel count is given to both the generator and the encoder, since the samples are one
    // interleaved run.
    ok &= WriteFile(ogg + "mono.ogg", ogg_fixture::EncodeVorbis(Sine(3000, 1, 40.0), 1, 11025, 0.0f));
    ok &= WriteFile(ogg + "stereo.ogg", ogg_fixture::EncodeVorbis(Sine(2000, 2, 60.0), 2, 22050, 0.0f));
    return ok ? 0 : 1;
}
