// The gallery's parts under the real root job: a fake player with real
// settings trees (definition tables and seen flags written by the test), the
// gallery's pictures made in memory, a keyboard and a wheel the test scripts,
// and a music manager that records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"
#include "kernel/startup_tables.h"
#include "tests/director/director_test_support.h"
#include "tests/screens/interface_scope.h"
#include "tests/ui/button_pictures.h"
#include "tests/ui/fake_sc_player.h"
#include "tests/ui/glyph_font_maker.h"
#include "tests/ui/ui_frame_fixture.h"
#include "scenario/scenario_player.h"

// Actions with the state bits and hold times the test gives them.
class GalleryKeyboard final : public NullInput {
public:
    // An action without an entry reads as 0. The lookup uses find, so asking does not add entries
    // to the map a test may inspect.
    std::uint32_t GetAction(std::uint32_t action) override {
        const auto found = actions.find(action);
        return found == actions.end() ? 0 : found->second;
    }
    // Hold times are kept apart from the state bits, so a test that needs an action held sets both
    // maps.
    std::uint32_t GetHoldTime(std::uint32_t action) override {
        const auto found = holds.find(action);
        return found == holds.end() ? 0 : found->second;
    }
    bool HasCursorMoved() override { return moved; }

    // State bits by action. Reading does not clear them, so a press lasts over frames until the
    // test removes it.
    std::map<std::uint32_t, std::uint32_t> actions;
    std::map<std::uint32_t, std::uint32_t> holds;
    bool moved = false;
};

class WheelMouse final : public NullMouse {
public:
    // Reading does not use the value up: the same turn is reported at every call until the test
    // sets it back to 0.
    std::int32_t GetWheel() override { return wheel; }
    std::int32_t wheel = 0;
};

// What the music player asked of the music manager, in order.
class RecordingMusic final : public NullMusicMng {
public:
    // Puts all arguments into one text, so a test compares a whole call at once: "a", looped, with
    // fades 0 and 500 and both positions 0 gives "play a loop=1 in=0 out=500 start=0 looppos=0". A
    // null name is written as an empty one.
    HRESULT PlayFile(const char* name, bool loop, std::uint32_t fadeIn, std::uint32_t fadeOut, std::int32_t start,
                     std::int32_t loopStart) override {
        calls.push_back("play " + std::string(name ? name : "") + " loop=" + std::to_string(loop) +
                        " in=" + std::to_string(fadeIn) + " out=" + std::to_string(fadeOut) +
                        " start=" + std::to_string(start) + " looppos=" + std::to_string(loopStart));
        return S_OK;
    }
    HRESULT Stop(std::uint32_t fade) override {
        calls.push_back("stop " + std::to_string(fade));
        return S_OK;
    }
    HRESULT SetTrackVolume(std::int32_t volume) override {
        calls.push_back("volume " + std::to_string(volume));
        return S_OK;
    }
    // Picks the calls that begin with "play ", in their order, so stops and volume changes in
    // between do not disturb a comparison.
    std::vector<std::string> Plays() const {
        std::vector<std::string> plays;
        for (const std::string& call : calls)
            if (call.rfind("play ", 0) == 0) plays.push_back(call);
        return plays;
    }

    // Grows over the whole test; a test interested in a later stretch has to clear it first.
    std::vector<std::string> calls;
};

// InterfaceScope is the first base, so it is set up before the frame fixture and torn down after
// it.
class GalleryFixture : private InterfaceScope, public UiFrameFixture {
protected:
    static constexpr std::int32_t kItemWidth = 100;
    static constexpr std::int32_t kItemHeight = 60;

    // The members below are initialised before this body runs, so their pointers can be registered
    // here. The trees are new for each test, which keeps definitions and seen flags from carrying
    // over.
    GalleryFixture() {
        GetInterfaceMng()->RegisterInstance(IID_IKInput, keys.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKMouse, wheel.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKBgMng, pictures.Get());
        GetInterfaceMng()->RegisterInstance(IID_IKMusicMng, music.Get());
        GetInterfaceMng()->RegisterInstance(IID_KLibRootJob, root.Get());
        GlyphFontMaker::Publish(fonts.Get());
        player->scenario = ref_ptr<KLibCDBNode>::New();
        player->global = ref_ptr<KLibCDBNode>::New();
        SetScenarioPlayerForTests(player.Get());
        AddPictures();
    }
    // The jobs go first, while the services and the player are still registered, in case their
    // teardown asks for them. The registrations are withdrawn next, before the members holding
    // those objects are released.
    ~GalleryFixture() override {
        root->Clear();
        SetScenarioPlayerForTests(nullptr);
        GlyphFontMaker::Publish(nullptr);
        // Has to name the same interfaces the constructor registers; one added there needs its
        // entry here, or its pointer stays registered past the fixture.
        for (const IID* iid : {&IID_IKInput, &IID_IKMouse, &IID_IKBgMng, &IID_IKMusicMng, &IID_KLibRootJob})
            GetInterfaceMng()->RegisterInstance(*iid, nullptr);
    }

    // A frame: six looks of kItemWidth x kItemHeight, "%thumb" inside.
    static ref_ptr<IKBg> Frame6() {
        ref_ptr<IKBg> picture = MakeStateStrip(
            kItemWidth, kItemHeight, {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
        // The inner area is 90 x 50, the size of the thumbnails AddCg and AddPictures make.
        AddLayer(*picture, "%thumb", 0, KLibRect{5, 6, 95, 56});
        return picture;
    }
    // Tabs: one part per character letter.
    static ref_ptr<IKBg> Tabs(const std::vector<std::string>& names) {
        // Each look is 40 wide per name and 20 high, so four letters make looks of 160 x 20.
        ref_ptr<IKBg> picture = MakeStateStrip(
            40 * static_cast<std::int32_t>(names.size()), 20,
            {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto n = static_cast<std::int32_t>(i);
            // Part n covers its own 40 pixels, such as 80 to 120 for the third, and carries the
            // letter as its text.
            AddLayer(*picture, "%parts", n, KLibRect{40 * n, 0, 40 * (n + 1), 20}, names[i]);
        }
        return picture;
    }

    // Sizes here depend on each other: a rectangle in the layout and the picture meant for it are
    // changed together, and tests may rely on the positions.
    void AddPictures() {
        ref_ptr<IKBg> layout = MakeStrip(600, 400, 2);
        AddLayer(*layout, "win", 0, KLibRect{20, 20, 620, 420});
        AddLayer(*layout, "%margin", 0, KLibRect{0, 0, 10, 8});
        AddLayer(*layout, "%scrollarea", 0, KLibRect{20, 100, 620, 300});
        // 330 wide, which is three times the frame width plus the margin's width: 3 * (100 + 10).
        AddLayer(*layout, "%list", 0, KLibRect{20, 100, 350, 300});
        // Used for the layout's buttons and again for the parts of the button picture, so names
        // and order agree in both.
        const char* bgm[] = {"prev", "play", "stop", "next"};
        for (std::int32_t i = 0; i < 4; ++i) AddLayer(*layout, "%btn_bgm", i, KLibRect{20 + 40 * i, 350, 50 + 40 * i, 380}, bgm[i]);
        AddLayer(*layout, "%bgm_title", 0, KLibRect{200, 350, 500, 380});
        for (std::int32_t i = 0; i < 8; ++i) {
            AddLayer(*layout, "%btn_common", i, KLibRect{20 + 60 * i, 30, 60 + 60 * i, 50});
            // 75 x 36 has room for three digits of the 25 x 36 digit picture, as "100" needs.
            AddLayer(*layout, "%percent", i, KLibRect{20 + 60 * i, 60, 95 + 60 * i, 96});
            AddLayer(*layout, "%comp_mark", i, KLibRect{30 + 60 * i, 62, 40 + 60 * i, 72});
            AddLayer(*layout, "%comp_mark2", i, KLibRect{40 + 60 * i, 70, 50 + 60 * i, 80});
        }
        AddLayer(*layout, "%btn_close", 0, KLibRect{580, 30, 610, 50});
        // The layout is served under the name as the same object, not a copy; its layers are
        // complete by now.
        pictures->files["pic/parts/memory/memory.png"] = layout;
        // Two separate calls, so the two names are served by different picture objects and can be
        // told apart by pointer.
        pictures->files["pic/parts/memory/thumb.png"] = Frame6();
        pictures->files["pic/parts/memory/thumb_full.png"] = Frame6();
        pictures->files["pic/parts/memory/dmy_thumb.png"] = SolidPicture(90, 50, 0xFF505050u);
        // Ten cells, one for each decimal digit.
        pictures->files["pic/parts/memory/digit.png"] = MakeStrip(25, 36, 10);
        pictures->files["pic/parts/memory/comp_mark.png"] = SolidPicture(20, 20, 0xFFF0E060u);
        // Eight cells of 10 x 10, matching the eight "%comp_mark2" rectangles in number and size.
        pictures->files["pic/parts/memory/comp_mark2.png"] = MakeStrip(10, 10, 8);
        // Each look is 120 wide, giving the four buttons 30 pixels each.
        ref_ptr<IKBg> bgm2 = MakeStateStrip(120, 30, {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
        for (std::int32_t i = 0; i < 4; ++i) AddLayer(*bgm2, "%parts", i, KLibRect{30 * i, 0, 30 * (i + 1), 30}, bgm[i]);
        pictures->files["pic/parts/memory/btn_bgm.png"] = bgm2;
        pictures->files["pic/parts/memory/btn_close.png"] =
            MakeStateStrip(30, 20, {{"off"}, {"on"}, {"off focus"}, {"on focus"}, {"off disable"}, {"on disable"}});
        const std::vector<std::string> letters{"r", "s", "h", "m"};
        pictures->files["pic/parts/memory/btn_memories.png"] = Tabs(letters);
        pictures->files["pic/parts/memory/btn_memories_full.png"] = Tabs(letters);
        // The overlays have a single look, with parts at the same places as in one look of the
        // tabs.
        for (const char* overlay : {"pic/parts/memory/btn_memories2.png", "pic/parts/memory/btn_memories_full2.png"}) {
            ref_ptr<IKBg> picture = SolidPicture(160, 20, 0xFF8040C0u);
            for (std::int32_t i = 0; i < 4; ++i)
                AddLayer(*picture, "%parts", i, KLibRect{40 * i, 0, 40 * (i + 1), 20}, letters[static_cast<std::size_t>(i)]);
            pictures->files[overlay] = picture;
        }
    }

    // "cg/<n>" with its type, file name and thumbnail; the thumbnail
    // picture "pic/<thumbnail>" is served.
    void AddCg(std::int32_t n, const std::string& type, bool seen = false, bool withThumbnail = true) {
        // The same path serves both trees: in the scenario tree it is the parent of the
        // definition's fields, in the global tree it holds the seen value itself.
        const std::string path = "cg/" + std::to_string(n);
        player->scenario->SetString(path + "/type", type);
        player->scenario->SetString(path + "/filename", "ev" + std::to_string(n));
        if (withThumbnail) {
            player->scenario->SetString(path + "/thumbnail", "th" + std::to_string(n));
            // The number goes into the colour, so thumbnails differ: 1000 gives 0xFF0003E8.
            pictures->files["pic/th" + std::to_string(n)] = SolidPicture(90, 50, 0xFF000000u + static_cast<std::uint32_t>(n));
        }
        // Unseen leaves the value absent instead of writing 0, so adding the same number again as
        // unseen does not take an earlier flag back.
        if (seen) player->global->SetLong(path, 1);
    }
    // The seen flag is stored by label, not by number, so events sharing a label are seen
    // together. The CG number is only written down; a test that needs that CG adds it with AddCg.
    void AddEvent(std::int32_t n, const std::string& type, const std::string& label, std::int32_t cg, bool seen) {
        const std::string path = "event/" + std::to_string(n);
        player->scenario->SetString(path + "/type", type);
        player->scenario->SetString(path + "/label", label);
        player->scenario->SetLong(path + "/cg", cg);
        if (seen) player->global->SetLong("labels/" + label, 1);
    }
    // Tracks are keyed by name. The volume is written even when it is the default 0, so the field
    // is present for each track added.
    void AddTrack(const std::string& name, const std::string& file, const std::string& title, std::int32_t volume = 0) {
        player->scenario->SetString("music/" + name + "/filename", file);
        player->scenario->SetString("music/" + name + "/title", title);
        player->scenario->SetLong("music/" + name + "/volume", volume);
    }

    // The picture a sprite shows (borrowed), or null.
    static IKBg* PictureOf(KLibSpriteBg* sprite) {
        // Lets a test pass on the result of a failed search for a sprite without checking it
        // first.
        if (!sprite) return nullptr;
        return Shown(*sprite).picture;
    }
    // Gives the served object itself, borrowed, so it can be compared by pointer with what
    // PictureOf returns. An unknown name gives null, but the lookup also leaves an empty entry
    // under that name in the map.
    IKBg* Served(const std::string& name) { return pictures->files[name].Get(); }

    // These references keep the registered objects alive until the destructor's body has withdrawn
    // them.
    ref_ptr<GalleryKeyboard> keys = ref_ptr<GalleryKeyboard>::New();
    ref_ptr<WheelMouse> wheel = ref_ptr<WheelMouse>::New();
    ref_ptr<MapBgMng> pictures = ref_ptr<MapBgMng>::New();
    ref_ptr<RecordingMusic> music = ref_ptr<RecordingMusic>::New();
    ref_ptr<SetGlyphFontMaker> fonts = ref_ptr<SetGlyphFontMaker>::New();
    ref_ptr<FakeScPlayer> player = ref_ptr<FakeScPlayer>::New();
};
