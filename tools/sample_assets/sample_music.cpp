#include "tools/sample_assets/sample_music.h"

#include <algorithm>
#include <cmath>

#include "tests/fixtures/ogg_writer.h"

namespace sample_assets {
namespace {

constexpr double kPi = 3.14159265358979323846;

double NoteHz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// A raised-cosine ramp from 0 to 1 over length seconds.
double Ramp(double t, double length) {
    if (t <= 0.0) return 0.0;
    if (t >= length) return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * t / length);
}

// Mixes into a stereo buffer (as doubles) with a fixed left/right gain.
class Mixer {
public:
    explicit Mixer(std::uint32_t frames) : m_samples(static_cast<std::size_t>(frames) * 2, 0.0) {}

    // A tone from start for length seconds: fundamental plus a soft octave,
    // shaped by the envelope, which must be 0 at both ends.
    template <class Envelope>
    void Tone(double start, double length, int note, double level, double left, double right, Envelope envelope) {
        const double hz = NoteHz(note);
        const std::size_t first = static_cast<std::size_t>(std::lround(start * kMusicRate));
        const std::size_t count = static_cast<std::size_t>(std::lround(length * kMusicRate));
        for (std::size_t i = 0; i < count && (first + i) * 2 + 1 < m_samples.size(); ++i) {
            const double t = static_cast<double>(i) / kMusicRate;
            const double phase = 2.0 * kPi * hz * t;
            const double value = level * envelope(t, length) * (std::sin(phase) + 0.25 * std::sin(2.0 * phase));
            m_samples[(first + i) * 2] += value * left;
            m_samples[(first + i) * 2 + 1] += value * right;
        }
    }

    std::vector<std::int16_t> Samples() const {
        std::vector<std::int16_t> out(m_samples.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(std::lround(m_samples[i] * 32767.0), -32768L, 32767L));
        return out;
    }

private:
    std::vector<double> m_samples;
};

struct Chord {
    int notes[3];
};

// C, A minor, F, G: a chord each 0.75 s of the loop.
constexpr Chord kProgression[] = {{{60, 64, 67}}, {{57, 60, 64}}, {{53, 57, 60}}, {{55, 59, 62}}};
constexpr double kChordSeconds = 0.75;
constexpr double kLoopStart = static_cast<double>(kBgm01LoopFrame) / kMusicRate;

}  // namespace

std::vector<std::int16_t> SynthesizeBgm01() {
    Mixer mixer(kBgm01Frames);
    // Introduction: the first chord swells and dies away before the loop.
    for (int note : kProgression[0].notes)
        mixer.Tone(0.0, kLoopStart, note, 0.10, 0.9, 0.7,
                   [](double t, double length) { return Ramp(t, 0.8 * length) * Ramp(length - t, 0.2 * length); });

    // The loop: a pad and an arpeggio over each chord, every voice silent at
    // the chord's edges, so the end joins the loop start without a click.
    for (std::size_t i = 0; i < std::size(kProgression); ++i) {
        const double start = kLoopStart + static_cast<double>(i) * kChordSeconds;
        const Chord& chord = kProgression[i];
        for (int note : chord.notes)
            mixer.Tone(start, kChordSeconds, note, 0.08, 0.9, 0.7,
                       [](double t, double length) { return Ramp(t, 0.03) * Ramp(length - t, 0.03); });
        const int arpeggio[] = {chord.notes[0] + 12, chord.notes[1] + 12, chord.notes[2] + 12, chord.notes[1] + 12};
        for (int step = 0; step < 4; ++step)
            mixer.Tone(start + step * kChordSeconds / 4, kChordSeconds / 4, arpeggio[step], 0.22, 0.7, 0.9,
                       [](double t, double length) {
                           return Ramp(t, 0.005) * std::exp(-t / 0.08) * Ramp(length - t, 0.005);
                       });
    }
    return mixer.Samples();
}

std::vector<std::uint8_t> MakeBgm01() { return ogg_fixture::EncodeVorbis(SynthesizeBgm01(), 2, kMusicRate, 0.3f); }

}  // namespace sample_assets
