// One title voice picked at random from a list and played.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KLibScVoiceMng;

using TitleVoices = std::vector<std::unique_ptr<KLibScVoiceMng>>;

// The entry a seeded pick takes: the list shuffled from the front with a
// 32-bit Mersenne twister seeded once, its first entry taken.
std::string PickTitleVoiceEntry(const std::vector<std::string>& entries, std::uint32_t seed);
// The names of an entry ("a,b": several voices spoken together).
std::vector<std::string> SplitTitleVoiceEntry(const std::string& entry);
// The voice attenuation of each of n voices spoken together.
std::int32_t TitleVoiceVolume(std::size_t voices);

// Plays one entry, picked with a seed from the system's random source (or
// the seed given): a voice manager per name, each started at once. Letting
// the managers go stops the voices.
TitleVoices PlayRandomTitleVoice(const std::vector<std::string>& entries);
TitleVoices PlayTitleVoiceWithSeed(const std::vector<std::string>& entries, std::uint32_t seed);
// A fixed seed for every later random pick (tests); null goes back to the
// system's random source.
void SetTitleVoiceSeedForTests(const std::uint32_t* seed);
