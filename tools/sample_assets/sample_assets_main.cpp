// sample_assets: makes the sample game's generated media.
//   sample_assets OUTPUT_FOLDER
//   sample_assets --help
// Each medium of the table below is written under its file name into
// OUTPUT_FOLDER, which the build packs with the sample's tables, so every
// medium lies at the archive's root (the game reaches it through the
// virtual folders mounted there: "music/bgm01" for the music, "pic/bg_school"
// for a background, "voice/hana_001" for a voice, "se/se_select01.wav" for an
// interface sound). The message window's pictures and the font descriptions
// go into the subfolders "parts/frame/" and "parts/font/", the title's
// pictures into "parts/title/", the song's lyric picture into "parts/etc/"
// ("pic/parts/…" and "parts/…" to the game). Pictures are written by the engine's own savers. A
// medium that cannot be made stops the program with its name, so the build
// never packs a damaged one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"
#include "tools/option_words.h"
#include "tools/sample_assets/sample_effect_sounds.h"
#include "tools/sample_assets/sample_gallery_pictures.h"
#include "tools/sample_assets/sample_music.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_save_pictures.h"
#include "tools/sample_assets/sample_song.h"
#include "tools/sample_assets/sample_sounds.h"
#include "tools/sample_assets/sample_stand.h"
#include "tools/sample_assets/sample_title_pictures.h"
#include "tools/sample_assets/sample_transition_pictures.h"
#include "tools/sample_assets/sample_ui_assets.h"
#include "tools/sample_assets/sample_voices.h"

namespace {

struct Medium {
    const char* file;
    std::vector<std::uint8_t> (*make)();
};

std::vector<std::uint8_t> MakeBgSchool() { return sample_assets::MakeBackgroundPng(sample_assets::kBgSchool); }
std::vector<std::uint8_t> MakeBgPark() { return sample_assets::MakeBackgroundPng(sample_assets::kBgPark); }
std::vector<std::uint8_t> MakeEvSakura01() { return sample_assets::MakeBackgroundPng(sample_assets::kEvSakura01); }
std::vector<std::uint8_t> MakeOvPetals() { return sample_assets::MakeBackgroundPng(sample_assets::kOvPetals); }

constexpr Medium kMedia[] = {
    {"bgm01.ogg", &sample_assets::MakeBgm01},
    {sample_assets::kBgSchool.file, &MakeBgSchool},
    {sample_assets::kBgPark.file, &MakeBgPark},
    {sample_assets::kEvSakura01.file, &MakeEvSakura01},
    {sample_assets::kOvPetals.file, &MakeOvPetals},
    {sample_assets::kHanaStxFile, &sample_assets::MakeHanaStx},
    {sample_assets::kChimeFile, &sample_assets::MakeChimeWav},
    {sample_assets::kAmbienceFile, &sample_assets::MakeAmbienceWav},
    {sample_assets::kHomeChimeFile, &sample_assets::MakeChimeWav},
};

// The engine's classes (the picture and its savers) for the run of the
// program.
class EngineScope {
public:
    EngineScope() {
        InstallEngineBuiltinClasses();
        CreateInterfaceMng();
    }
    ~EngineScope() { ReleaseInterfaceMng(); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "sample_assets: %s\n", message.c_str());
    return 1;
}

bool WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

constexpr char kUsage[] =
    "usage: sample_assets OUTPUT_FOLDER\n"
    "       sample_assets --help\n"
    "Writes the sample game's generated media (music, voices, sounds, pictures,\n"
    "font pictures and descriptions) into OUTPUT_FOLDER, made when missing.\n";

// Nothing for arguments to run with; else the status to end with, after the
// usage (asked for) or a complaint. The tool takes no options: a word
// starting with "-" is one it does not know, never the output folder.
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (const std::optional<int> status = tools::AnswerHelpOrUnknownOption(argc, argv, "sample_assets", kUsage))
        return status;
    if (argc != 2) {
        std::fprintf(stderr, "sample_assets: one output folder is needed\n%s", kUsage);
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerArguments(argc, argv)) return *status;
    const std::filesystem::path output = argv[1];
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (error) return Fail("cannot create " + output.string());
    const EngineScope engine;
    for (const Medium& medium : kMedia) {
        const std::vector<std::uint8_t> bytes = medium.make();
        if (bytes.empty()) return Fail(std::string("cannot make ") + medium.file);
        if (!WriteAll(output / medium.file, bytes)) return Fail("cannot write " + (output / medium.file).string());
    }
    for (const sample_assets::SampleVoice& voice : sample_assets::SampleVoices()) {
        if (!WriteAll(output / voice.file, sample_assets::MakeVoiceWav(voice)))
            return Fail("cannot write " + (output / voice.file).string());
    }
    for (const sample_assets::InterfaceSound& sound : sample_assets::InterfaceSounds()) {
        if (!WriteAll(output / sound.file, sample_assets::MakeInterfaceSoundWav(sound)))
            return Fail("cannot write " + (output / sound.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeUiFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeTitleFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeGalleryFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeSaveScreenFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeTransitionFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    for (const sample_assets::GeneratedFile& file : sample_assets::MakeSongFiles()) {
        if (file.bytes.empty()) return Fail("cannot make " + file.file);
        if (!WriteAll(output / file.file, file.bytes)) return Fail("cannot write " + (output / file.file).string());
    }
    return 0;
}
