// The song scene's media: the song "song01" (Ogg Vorbis, about a minute, so
// that the scene's first four lyric cues come while it plays), the lyric
// picture "parts/etc/song.png" (a pattern of one cell per lyric line, each
// cell a light band with its line number drawn as that many dark blocks, so
// that a test reads which line shows by counting blocks) and the scene's
// event picture "ev_song01.png" (1920 x 1080, a stage under a night sky and
// two markers).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_ui_assets.h"

namespace sample_assets {

inline constexpr const char* kSongFile = "song01.ogg";
inline constexpr std::uint32_t kSongRate = 44100;
inline constexpr std::uint32_t kSongSeconds = 60;

inline constexpr const char* kSongLyricsFile = "parts/etc/song.png";
inline constexpr std::int32_t kSongLines = 21;
inline constexpr std::int32_t kSongCellWidth = 640;
inline constexpr std::int32_t kSongCellHeight = 80;
inline constexpr std::uint32_t kSongCellColour = 0xFFF4ECD8u;
inline constexpr std::uint32_t kSongBlockColour = 0xFF302838u;
// Line n shows n + 1 blocks, the first at the cell's left plus kSongBlockLeft,
// each kSongBlockPitch further right, all in the cell's vertical middle.
inline constexpr std::int32_t kSongBlockLeft = 16;
inline constexpr std::int32_t kSongBlockSize = 20;
inline constexpr std::int32_t kSongBlockPitch = 29;
inline constexpr std::int32_t kSongBlockTop = (kSongCellHeight - kSongBlockSize) / 2;

// The middle of block b of a cell, from the cell's top left.
constexpr std::int32_t SongBlockMiddleX(std::int32_t block) {
    return kSongBlockLeft + block * kSongBlockPitch + kSongBlockSize / 2;
}
inline constexpr std::int32_t kSongBlockMiddleY = kSongBlockTop + kSongBlockSize / 2;

// "ev_song01": a night sky over a stage, a pale moon marker and a red one on
// the stage, both clear of the lyric band at the bottom.
inline constexpr SampleBackground kEvSong01{
    "ev_song01.png",
    {{0, 0, 1920, 700, 0xFF182848u},
     {0, 700, 1920, 1080, 0xFF6A4828u},
     {1500, 100, 1660, 260, 0xFFF0F0C0u},
     {240, 560, 400, 680, 0xFFC02838u},
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0}}};

// The song as 16-bit mono samples.
std::vector<std::int16_t> SynthesizeSong01();

// The three files above, by their names in the archive.
std::vector<GeneratedFile> MakeSongFiles();

}  // namespace sample_assets
