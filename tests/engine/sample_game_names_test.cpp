// Every name the game reads from the built "data.kac" is there: the files the
// sample's pages name (through the tables, from the game's entry label along
// every way through the menus, so the pages before the story count too), the font
// descriptions and the heart the game's director loads, the start-up's font
// sets and interface sounds (short PCM clicks, the capture's shutter too), and the title's pictures,
// music and voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/stream_mng.h"
#include "platform/text/cp932.h"
#include "scenario/scenario.h"
#include "tests/engine/sample_data_test.h"
#include "tests/scenario/null_director.h"

namespace {

// The game paths a page makes the director open, through the project's
// tables.
class NameRecorder final : public NullDirector {
public:
    KLIB_SC_SEQ_RESULT PresentPage() override {
        if (IKCDBNode* page = player ? player->GetPageNode() : nullptr) Record(*page);
        return 1;
    }
    // The choices in menu order; the last one again once they run out.
    KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) override {
        const std::int32_t choice = choices.empty() ? 1 : choices[std::min(nextChoice, choices.size() - 1)];
        ++nextChoice;
        if (menu) menu->SetLong("result/id", choice);
        return 1;
    }

    IKScPlayer* player = nullptr;
    std::vector<std::int32_t> choices;
    std::size_t nextChoice = 0;
    std::set<std::string> paths;
    int pages = 0;

private:
    std::string Text(IKCDBNode& node, const std::string& path) {
        const char* text = node.GetString(path);
        return text ? text : "";
    }
    void TableFile(const char* folder, const char* table, std::int32_t no) {
        if (no <= 0) return;
        IKCDBNode* project = player->GetScenarioNode();
        const std::string file = Text(*project, std::string(table) + "/" + std::to_string(no) + "/filename");
        paths.insert(std::string(folder) + "/" + (file.empty() ? "(no file for " + std::to_string(no) + ")" : file));
    }
    void Record(IKCDBNode& page) {
        ++pages;
        TableFile("pic", "bg", page.GetLong("plane/bg/no"));
        TableFile("pic", "cg", page.GetLong("plane/cg/no"));
        TableFile("music", "music", page.GetLong("music/no"));
        const std::string overlay = Text(page, "plane/overlap/name");
        if (!overlay.empty()) paths.insert("pic/" + overlay);
        // Files that start together are joined by "＠".
        const std::string voices = Text(page, "text/voice");
        for (std::string::size_type begin = 0; !voices.empty();) {
            const std::string::size_type end = voices.find("＠", begin);
            paths.insert("voice/" + voices.substr(begin, end == std::string::npos ? end : end - begin));
            if (end == std::string::npos) break;
            begin = end + std::string("＠").size();
        }
        for (std::int32_t slot = 0; slot < 10; ++slot) {
            const std::string name = Text(page, "plane/stand/" + std::to_string(slot) + "/name");
            if (name.empty() || name == "n") continue;
            const std::string stx = Text(*player->GetScenarioNode(), "stand/" + name + "/stx");
            paths.insert("pic/" + (stx.empty() ? "(no stx for " + name + ")" : stx));
        }
    }
};

// A game path opens as it is or with one of the extensions the readers try.
bool Opens(const std::string& path) {
    for (const char* extension : {"", ".png", ".jpg", ".bmp", ".pgx", ".jgx", ".ogg", ".wav"})
        if (OpenStreamByPath((path + extension).c_str()).IsValid()) return true;
    return false;
}

std::vector<std::uint8_t> ReadAll(const char* path) {
    ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream.IsValid()) return {};
    std::vector<std::uint8_t> bytes(stream->GetSize());
    stream->Seek(0);
    if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size()) return {};
    return bytes;
}

std::uint32_t Le(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

struct WavShape {
    std::uint32_t coding = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bits = 0;
    std::uint32_t dataBytes = 0;
};

// The format and data chunks of a RIFF WAVE file; zeros where absent.
WavShape ShapeOf(const std::vector<std::uint8_t>& bytes) {
    WavShape shape;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return shape;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = Le(bytes, at + 4, 4);
        if (size > bytes.size() - at - 8) break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            shape.coding = Le(bytes, at + 8, 2);
            shape.channels = Le(bytes, at + 10, 2);
            shape.rate = Le(bytes, at + 12, 4);
            shape.bits = Le(bytes, at + 22, 2);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            shape.dataBytes = size;
        }
        at += 8 + size + (size & 1);
    }
    return shape;
}

class SampleGameNamesTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK);
        // The start-up mounts the archive's "parts/" folder under "parts".
        IKStreamMng* streams = KLibIfSingleton<IKStreamMng>::Get(IID_IKStreamMng, CLSID_KLibStreamMng);
        ASSERT_NE(streams, nullptr);
        streams->AddArchive("parts", (platform::ExecutableFolder() + "/data.kac/parts/").c_str());
    }
    void TearDown() override {
        player.Reset();
        SampleDataTest::TearDown();
    }

    ref_ptr<KLibScenario> player = ref_ptr<KLibScenario>::New();
};

TEST_F(SampleGameNamesTest, EveryFileThePagesNameFromTheEntryLabelIsInTheArchive) {
    ref_ptr<NameRecorder> recorder = ref_ptr<NameRecorder>::New();
    recorder->player = player.Get();
    // The park; the school, then the classroom or the roof.
    for (const std::vector<std::int32_t>& choices : {std::vector<std::int32_t>{1}, {2, 1}, {2, 2}}) {
        recorder->choices = choices;
        recorder->nextChoice = 0;
        ASSERT_EQ(player->StartNewGame("k19_kettle_trial"), S_OK);
        EXPECT_EQ(player->Run(recorder.Get()), S_OK);
    }
    // Both ways lead through the story: its backgrounds, the event picture,
    // the overlay, the stand, the music and the voices.
    for (const char* seen : {"pic/bg_school", "pic/bg_park", "pic/ev_sakura01", "pic/ov_petals", "pic/hana.stx",
                             "music/bgm01", "voice/hana_001", "voice/hana_002", "voice/hana_003", "voice/hana_004",
                             "voice/hana_005"})
        EXPECT_TRUE(recorder->paths.contains(seen)) << seen;
    for (const std::string& path : recorder->paths) EXPECT_TRUE(Opens(path)) << platform::Cp932ToUtf8(path);
}

TEST_F(SampleGameNamesTest, TheDirectorsAndTheStartUpsFilesAreInTheArchive) {
    const char* const names[] = {
        // The game's director: its font sets and the heart glyph.
        "pic/parts/font/font_text.txt", "pic/parts/font/font_ruby.txt", "pic/parts/font/font_menu.txt",
        "pic/parts/font/font_menu2.txt", "pic/parts/font/font_history.txt", "pic/parts/font/font_historyruby.txt",
        "parts/font/heart32.png",
        // The history screen: its background, toolbar window and buttons, and
        // the page list's entry frame, thumbnail frame, entry buttons, arrows,
        // scroll track and thumb.
        "pic/parts/history/history.png", "pic/parts/history/log_win.png", "pic/parts/history/log_btn.png",
        "pic/parts/history/page.png", "pic/parts/history/thumb_frame.png", "pic/parts/history/btn_voice.png",
        "pic/parts/history/btn_load_p.png", "pic/parts/history/scr_base.png", "pic/parts/history/btn_up.png",
        "pic/parts/history/btn_down.png", "pic/parts/history/scr_pick.png", "pic/parts/history/scr_pick_center.png",
        // The start-up: the five font sets and the interface sounds.
        "pic/parts/font/font_common.txt", "pic/parts/font/font_plain.txt", "pic/parts/font/font_save_22.txt",
        "pic/parts/font/font_save_save.txt", "pic/parts/font/font_save_load.txt", "se/se_select01.wav",
        "se/se_confirm01.wav",
        // The screen capture's shutter ("se/sys_shot", which the sound
        // stream opens as ".wav").
        "se/sys_shot.wav",
        // The title: its pictures, music (the names compare without case)
        // and voices.
        "pic/parts/title/title.png", "pic/parts/title/title.jpg", "pic/parts/title/btn.png",
        "pic/parts/title/focus.png", "music/BGM01.ogg", "voice/sys_s2.wav", "voice/sys_k2.wav", "voice/sys_t2.wav",
        "voice/sys_a2.wav",
        // The opening: the logo (asked for without extension), the caution
        // and the greetings.
        "pic/parts/title/brand_logo.png", "pic/parts/title/caution.png", "voice/sys_s1.wav", "voice/sys_k1.wav",
        "voice/sys_t1.wav", "voice/sys_a1.wav",
        // The configuration's sound page: the sample voice and the chime.
        "voice/sys_y1.wav", "se/chime_home.wav",
        // The song scene: its song, event picture and lyric picture.
        "music/song01.ogg", "pic/ev_song01.png", "pic/parts/etc/song.png"};
    for (const char* name : names) EXPECT_TRUE(OpenStreamByPath(name).IsValid()) << name;
}

TEST_F(SampleGameNamesTest, TheInterfaceSoundsAreShortPcmClicks) {
    for (const char* name : {"se/se_select01.wav", "se/se_confirm01.wav", "se/sys_shot.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = ReadAll(name);
        const WavShape shape = ShapeOf(bytes);
        EXPECT_EQ(shape.coding, 1u);
        EXPECT_EQ(shape.rate, 44100u);
        EXPECT_EQ(shape.bits, 16u);
        ASSERT_GE(shape.channels, 1u);
        // A click: some sound, and a tenth of a second at most.
        const std::uint32_t frames = shape.dataBytes / (2 * shape.channels);
        EXPECT_GT(frames, 0u);
        EXPECT_LE(frames, 4410u);
    }
}

}  // namespace
