/*
 * Picks one entry from a list of title voices and plays each name in it through its own voice
 * manager. The seed comes from the system's random source unless a fixed one is set, and from
 * there the pick depends on that seed alone, so equal seeds and lists give equal entries. The
 * picked entry is split at its commas, and the number of names sets the volume they share. The
 * fixed seed is held in two file-wide variables that later random picks read.
 */
#include "game/title_voice.h"

#include <random>
#include <utility>

#include "director/voice/sc_voice_mng.h"
#include "platform/system/random_seed.h"
#include "scenario/scenario_player.h"

namespace {

// Hundredths of a decibel each further voice of an entry lowers them all.
constexpr std::int32_t kVolumeStepPerVoice = -300;

bool g_fixedSeed = false;
std::uint32_t g_seed = 0;

// A value uniform in 0 ... bound - 1 from the engine's outputs: outputs in
// the incomplete top range are drawn again.
std::uint32_t UniformBelow(std::mt19937& engine, std::uint32_t bound) {
    // The bound must be at least 1, as it divides here; the shuffle passes 2 or more.
    const std::uint32_t range = 0xFFFFFFFFu;
    const std::uint32_t remainder = range % bound;
    const std::uint32_t limit = bound * (range / bound);
    for (;;) {
        const std::uint32_t w = static_cast<std::uint32_t>(engine());
        // A remainder of bound - 1 means the bound divides 2^32 evenly, so no output needs
        // redrawing. For a bound of 3 the limit is 4294967295, and only that one output is drawn
        // again.
        if (remainder == bound - 1 || w < limit) return w % bound;
    }
}

}  // namespace

std::string PickTitleVoiceEntry(const std::vector<std::string>& entries, std::uint32_t seed) {
    if (entries.empty()) return {};
    std::vector<std::string> shuffled = entries;
    std::mt19937 engine(seed);
    for (std::size_t i = 1; i < shuffled.size(); ++i) {
        // Position i swaps with one of 0 ... i, itself included, which gives every order the same
        // chance.
        const std::uint32_t j = UniformBelow(engine, static_cast<std::uint32_t>(i + 1));
        std::swap(shuffled[i], shuffled[j]);
    }
    return shuffled.front();
}

std::vector<std::string> SplitTitleVoiceEntry(const std::string& entry) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = entry.find(',', start);
        // Names are kept as written, without trimming: "a,b" gives two names, "a," gives "a" and
        // an empty one.
        names.push_back(entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

std::int32_t TitleVoiceVolume(std::size_t voices) {
    // Two voices get -300 each and three get -600; the test for 0 or 1 also keeps voices - 1 from
    // wrapping around.
    return voices <= 1 ? 0 : kVolumeStepPerVoice * static_cast<std::int32_t>(voices - 1);
}

TitleVoices PlayRandomTitleVoice(const std::vector<std::string>& entries) {
    return PlayTitleVoiceWithSeed(entries, g_fixedSeed ? g_seed : platform::SystemRandom32());
}

void SetTitleVoiceSeedForTests(const std::uint32_t* seed) {
    g_fixedSeed = seed != nullptr;
    // The value is copied, so the caller's variable need not outlive the call.
    g_seed = seed ? *seed : 0;
}

TitleVoices PlayTitleVoiceWithSeed(const std::vector<std::string>& entries, std::uint32_t seed) {
    TitleVoices voices;
    if (entries.empty()) return voices;
    const std::vector<std::string> names = SplitTitleVoiceEntry(PickTitleVoiceEntry(entries, seed));
    const std::int32_t volume = TitleVoiceVolume(names.size());
    for (const std::string& name : names) {
        auto voice = std::make_unique<KLibScVoiceMng>(GetScenarioPlayer());
        voice->Play(name.c_str(), "", volume, KLibScVoiceMng::kAllChannels);
        voice->Start(KLibScVoiceMng::kAllChannels);
        voices.push_back(std::move(voice));
    }
    return voices;
}
