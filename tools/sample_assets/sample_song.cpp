/*
 * Makes the song scene's three files: a synthesized tune encoded as Ogg Vorbis, a strip of lyric
 * cells and the event background. The tune is computed sample by sample and passed to the encoder,
 * while the lyric strip is painted on a canvas whose info tree is stored before the PNG is
 * written. The results do not depend on each other.
 */
#include "tools/sample_assets/sample_song.h"

#include <algorithm>
#include <cmath>

#include "tests/fixtures/ogg_writer.h"
#include "tools/sample_assets/sample_canvas.h"
#include "tools/sample_assets/sample_png.h"

namespace sample_assets {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Low quality and one channel keep the minute of song small in the archive.
constexpr float kSongQuality = 0.0f;
constexpr double kNoteSeconds = 0.5;

// Equal temperament from note 69 at 440 Hz: 81 gives 880 and 67 about 392.
double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// A plain tune of eight notes, sung over and over; each note swells and dies
// away within its half second, so the song never clicks.
constexpr int kTune[] = {67, 69, 71, 74, 72, 71, 69, 67};

}  // namespace

// Each note lasts 22050 frames, so 60 seconds hold 120 notes, the tune 15 times.
std::vector<std::int16_t> SynthesizeSong01() {
    const std::size_t frames = static_cast<std::size_t>(kSongRate) * kSongSeconds;
    const std::size_t noteFrames = static_cast<std::size_t>(kNoteSeconds * kSongRate);
    std::vector<std::int16_t> samples(frames, 0);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t note = i / noteFrames;
        // Time restarts with each note, where the envelope is zero, which hides the jump in phase.
        const double t = static_cast<double>(i % noteFrames) / kSongRate;
        const double envelope = std::sin(kPi * t / kNoteSeconds);
        const double value = 0.2 * envelope * std::sin(2.0 * kPi * NoteHz(kTune[note % std::size(kTune)]) * t);
        // The peak is 0.2 * 32767, about 6553, well inside 16 bits.
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }
    return samples;
}

namespace {

std::vector<std::uint8_t> MakeLyrics() {
    ref_ptr<IKBg> picture = NewPicture(kSongCellWidth * kSongLines, kSongCellHeight, true);
    if (!picture) return {};
    PictureInfo info;
    info.SetPattern(kSongCellWidth, kSongCellHeight, kSongLines);
    for (std::int32_t line = 0; line < kSongLines; ++line) {
        const std::int32_t left = line * kSongCellWidth;
        FillArea(*picture, KLibRect{left, 0, left + kSongCellWidth, kSongCellHeight}, kSongCellColour);
        for (std::int32_t block = 0; block <= line; ++block) {
            const std::int32_t x = left + kSongBlockLeft + block * kSongBlockPitch;
            FillArea(*picture, KLibRect{x, kSongBlockTop, x + kSongBlockSize, kSongBlockTop + kSongBlockSize},
                     kSongBlockColour);
        }
    }
    if (!info.StoreIn(*picture)) return {};
    return EncodePng(*picture);
}

}  // namespace

std::vector<GeneratedFile> MakeSongFiles() {
    return {{kSongFile, ogg_fixture::EncodeVorbis(SynthesizeSong01(), 1, kSongRate, kSongQuality)},
            {kSongLyricsFile, MakeLyrics()},
            {kEvSong01.file, MakeBackgroundPng(kEvSong01)}};
}

}  // namespace sample_assets
