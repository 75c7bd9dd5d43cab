// The sound mixer: one second of output (44100 frames in 1024-frame mixing
// periods) from 16 voices -- 8 in-memory 44100 Hz 16-bit stereo voices at
// different volumes and pans, 4 mono 22050 Hz voices (resampled), 4 looping
// voices at a changed frequency -- against the floor of any mixer, a plain
// loop summing the same voices' 16-bit samples into 32 bits and saturating.
// core_share is the mixing time per second of audio (target: at most 0.02).
//
// Also one second of Ogg Vorbis through KLibPcmDecorderOgg against
// libvorbisfile's own ov_read loop on the same file (target: within 1.1x).
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/mem_stream.h"
#include "device/sound/pcm_decoder_ogg.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_output.h"
#include "tests/fixtures/ogg_writer.h"
#include "tests/fixtures/wav_writer.h"

namespace {

using namespace platform;

// Serves both as the output rate and as the frames mixed per iteration; SetCoreShare depends on
// the two being equal.
constexpr std::uint32_t kSecond = 44100;

struct Voice {
    WORD channels;
    DWORD rate;
    LONG volume;
    LONG pan;
    DWORD frequency;  // 0: the format's
    std::vector<std::int16_t> samples;
};

// The last four voices hold a quarter second, 11025 frames, and play at 38000, 42000, 46000 and
// 50000 Hz, so they are resampled both below and above the output rate and wrap several times a
// second.
std::vector<Voice> SixteenVoices() {
    std::vector<Voice> voices;
    for (int i = 0; i < 8; ++i)
        voices.push_back({2, 44100, -300 * i, -4000 + 1000 * i, 0, wav_fixture::Sine(kSecond, 2, 50.0 + i)});
    for (int i = 0; i < 4; ++i)
        voices.push_back({1, 22050, -200 * i, 2000 * i - 3000, 0, wav_fixture::Sine(kSecond / 2, 1, 30.0 + i)});
    for (int i = 0; i < 4; ++i)
        voices.push_back({2, 44100, -500, 0, 38000u + 4000u * i, wav_fixture::Sine(kSecond / 4, 2, 70.0 + i)});
    return voices;
}

// The 16 voices playing on a manual output.
struct MixingSetup {
    MixingSetup() {
        // The output kind must be set before Open, so that the device is mixed by calls to
        // MixForTesting; it is put back at once so that the setting doesn't outlast this device.
        SetSoundOutputForTesting(SoundOutputForTesting::Manual);
        device = SoundDevice::Open();
        SetSoundOutputForTesting(SoundOutputForTesting::Sdl);
        for (const Voice& voice : SixteenVoices()) {
            WAVEFORMATEX format{WAVE_FORMAT_PCM, voice.channels, voice.rate, 0, 0, 16, 0};
            // The block size comes first because the byte rate is computed from it: stereo at
            // 44100 Hz gives 4 and 176400, mono at 22050 Hz gives 2 and 44100.
            format.nBlockAlign = static_cast<WORD>(voice.channels * 2);
            format.nAvgBytesPerSec = voice.rate * format.nBlockAlign;
            const auto bytes = static_cast<DWORD>(voice.samples.size() * 2);
            // The three control flags are what DirectSound's rules require for the SetVolume,
            // SetPan and SetFrequency calls below.
            DSBUFFERDESC description{20, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, bytes, 0,
                                     &format};
            std::shared_ptr<SoundBuffer> buffer;
            device->CreateSoundBuffer(&description, &buffer);
            void* first = nullptr;
            DWORD firstBytes = 0;
            // Locking the whole buffer from offset 0 cannot wrap, so one region is enough and the
            // second is passed as null.
            buffer->Lock(0, bytes, &first, &firstBytes, nullptr, nullptr, 0);
            std::memcpy(first, voice.samples.data(), firstBytes);
            buffer->Unlock(first, firstBytes, nullptr, 0);
            buffer->SetVolume(voice.volume);
            buffer->SetPan(voice.pan);
            buffer->SetFrequency(voice.frequency);
            // Every voice loops, the one-second ones too, so all 16 still sound however many
            // iterations run.
            buffer->Play(DSBPLAY_LOOPING);
            buffers.push_back(buffer);
        }
    }
    std::shared_ptr<SoundDevice> device;
    // Declared after the device, so the buffers held here are released before the device
    // reference.
    std::vector<std::shared_ptr<SoundBuffer>> buffers;
};

// The counter is iterations divided by time, then inverted. 100 iterations in 1.5 s give 66.7 per
// second, reported as 0.015. This holds only while an iteration mixes exactly one second.
void SetCoreShare(benchmark::State& state) {
    // Seconds of mixing per second of audio, one second mixed per iteration.
    state.counters["core_share"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MixSixteenVoices(benchmark::State& state) {
    MixingSetup setup;
    std::vector<std::int16_t> out(kMixPeriodFrames * 2);
    for (auto _ : state) {
        // With 1024-frame periods this makes 43 full calls (44032 frames) and a last one of 68
        // frames.
        for (std::uint32_t done = 0; done < kSecond; done += kMixPeriodFrames) {
            setup.device->MixForTesting(out.data(), std::min(kMixPeriodFrames, kSecond - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetCoreShare(state);
}
BENCHMARK(BM_MixSixteenVoices)->Unit(benchmark::kMillisecond);

// The floor: the same voices' samples summed as they lie, no volume, pan or
// resampling (mono read as it is), saturated.
void BM_SumSixteenVoicesAnchor(benchmark::State& state) {
    const std::vector<Voice> voices = SixteenVoices();
    // 32 bits leave ample room: 16 voices at full scale reach 524288 at most.
    std::vector<std::int32_t> sum(kMixPeriodFrames * 2);
    std::vector<std::int16_t> out(kMixPeriodFrames * 2);
    for (auto _ : state) {
        for (std::uint32_t done = 0; done < kSecond; done += kMixPeriodFrames) {
            const std::uint32_t frames = std::min(kMixPeriodFrames, kSecond - done);
            std::fill(sum.begin(), sum.end(), 0);
            for (const Voice& voice : voices) {
                const std::size_t count = voice.samples.size();
                // Finds where this period starts in a voice that may be shorter than a second. At
                // done = 22528 a voice of 22050 samples starts at 45056 % 22050 = 956. The count
                // must not be zero.
                std::size_t at = static_cast<std::size_t>(done) * 2 % count;
                for (std::uint32_t i = 0; i < frames * 2; ++i) {
                    sum[i] += voice.samples[at];
                    // Wrapping by comparison keeps a division out of the inner loop.
                    if (++at == count) at = 0;
                }
            }
            for (std::uint32_t i = 0; i < frames * 2; ++i)
                out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetCoreShare(state);
}
BENCHMARK(BM_SumSixteenVoicesAnchor)->Unit(benchmark::kMillisecond);

// Encoded once, on the first call. Both Ogg benchmarks call this before their timed loops, so they
// decode the same bytes and the encoding isn't measured.
const std::vector<std::uint8_t>& OneSecondOfVorbis() {
    static const std::vector<std::uint8_t> file =
        ogg_fixture::EncodeVorbis(wav_fixture::Sine(kSecond, 2, 80.0), 2, 44100, 0.4f);
    return file;
}

void BM_OggThroughTheDecoder(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = OneSecondOfVorbis();
    std::vector<std::uint8_t> out(16384);
    for (auto _ : state) {
        // Stream and decoder are made anew in each iteration, so opening is timed here as it is in
        // the anchor. The cast only meets the stream's parameter type; the bytes are shared and
        // must not be changed.
        auto stream = ref_ptr<KLibMemStream>::New(const_cast<std::uint8_t*>(file.data()),
                                                  static_cast<std::uint32_t>(file.size()));
        auto decoder = ref_ptr<KLibPcmDecorderOgg>::New();
        decoder->OpenStream(stream.Get());
        // A second of 16-bit stereo is 176400 bytes, so this takes at least 11 reads. Zero or a
        // negative result ends it.
        while (decoder->Read(out.data(), static_cast<std::int32_t>(out.size())) > 0) {
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OggThroughTheDecoder)->Unit(benchmark::kMillisecond);

// libvorbisfile on its own: the same file from memory, the same read size.
struct MemoryFile {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

// Follows fread: the result counts whole items, not bytes. With 300 bytes left, a request for 8500
// items of size 1 copies 300 and returns 300, and the next returns 0, the end of the file.
std::size_t ReadMemory(void* destination, std::size_t size, std::size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    const std::size_t bytes = std::min(size * count, file->bytes->size() - file->position);
    std::memcpy(destination, file->bytes->data() + file->position, bytes);
    file->position += bytes;
    return size ? bytes / size : 0;
}

int SeekMemory(void* source, ogg_int64_t offset, int origin) {
    auto* file = static_cast<MemoryFile*>(source);
    const auto size = static_cast<ogg_int64_t>(file->bytes->size());
    // Any origin other than SEEK_SET and SEEK_CUR counts from the end. The sums are signed so that
    // negative offsets work.
    const ogg_int64_t target = origin == SEEK_SET ? offset : origin == SEEK_CUR
                                                                 ? static_cast<ogg_int64_t>(file->position) + offset
                                                                 : size + offset;
    // The end itself is a valid target, since vorbisfile seeks there and asks TellMemory for the
    // length. A refused seek leaves the position as it was.
    if (target < 0 || target > size) return -1;
    file->position = static_cast<std::size_t>(target);
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }

void BM_OggVorbisfileAnchor(benchmark::State& state) {
    const std::vector<std::uint8_t>& file = OneSecondOfVorbis();
    std::vector<char> out(16384);
    // The close callback is null because the bytes outlive the decoder and ov_clear has nothing to
    // close.
    const ov_callbacks callbacks{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
    for (auto _ : state) {
        MemoryFile source{&file, 0};
        OggVorbis_File vorbis;
        ov_open_callbacks(&source, &vorbis, nullptr, 0, callbacks);
        int section = 0;
        // The arguments ask for little-endian, 2-byte, signed samples. ov_read may return less
        // than the buffer holds, so the loop runs until 0 at the end or a negative error.
        while (ov_read(&vorbis, out.data(), static_cast<int>(out.size()), 0, 2, 1, &section) > 0) {
        }
        // Frees the decoder's state inside the timing; without it each iteration would leak what
        // ov_open_callbacks allocated.
        ov_clear(&vorbis);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OggVorbisfileAnchor)->Unit(benchmark::kMillisecond);

}  // namespace
