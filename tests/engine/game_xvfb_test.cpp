// The real executable plays the sample game on an X server of its own
// (Xvfb, 1280 x 1024): the window stands at the top left, its menu strip (20
// pixels) above the client, and the game frame fills the client, 1920 x 1080
// shrunk to 1088 x 612. The game opens at its title (its
// background's markers and the five buttons, "omake" in its disabled look);
// a click on "start" begins the game. The test then clicks every 200 ms where
// one of the choice window's items will stand (above the message window,
// away from its buttons, and beside the title's buttons): on a page the click
// advances it, at the choice it takes that item. The story's first page (the
// school background) shows within 20 s of the start. At the first choice
// these runs check the automatic save in "AUTOSAVE", its notice, and a
// capture by Print Screen. The park's branch ends
// on the walk's event picture, the school's the school background with "hana" in her
// own clothes, after a second menu that writes no automatic save; either way
// the story's end brings the title back, and a click
// on "exit" ends the program with status 0. Another run uses Return alone: it
// starts with "start_newgame" (a new game without the title), Return advances
// every page and takes the choice window's default item, and once the title
// is back the window's close button (as the window manager sends it) and
// Return on the quit question end the program with status 0. A third run, also by Return,
// opens the backlog with Page Up on the first page that shows the school:
// the backlog's own markers show, Esc brings the page back, and the game
// plays on to its end; a fifth clicks the backlog's "mode" there, sees the
// page list, turns the wheel and clicks an older entry, and Esc gives the page
// back. Another watches the opening
// (the logo, then the caution) before the title, and in a game opens the
// system menu with the right button at the pointer, hides the message window
// through it, brings the window back with a click, and quits through its
// "ゲーム終了", whose question Return answers. A fifth drives the game
// through the window's menu strip: "ゲーム(&G)" is grey and opens nothing at
// the first title, where "セーブ(&S)" then "セーブ設定(&C)..." opens the
// configuration sheet at its system page until Esc; in a game "表示(&V)" then
// "テキストウィンドウ消去(&H)"
// hides the message window until a click, "ヘルプ(&H)" then
// "バージョン情報(&A)..." shows the version box until Return, and
// "ゲーム(&G)" then "終了(&X)" asks the quit question, which Return answers.
// A sixth opens the configuration sheet from the strip in a game (its view
// page, then its sound page), moves a slider and presses OK, aborts the
// game back to the title through "ゲーム中断(&B)", and after a second start
// of the program finds the slider where OK left it; the abort and the close
// during the second start's page each wrote an abort save, of which only the
// newer stays, and this process finds and loads it.
// A first start with no save folder remembered asks where saves go before
// the title, and a second start does not; another first start chooses a
// folder of the player's own by clicks in those dialogs and a path typed
// into the folder picker, and the quick save lands in it; the desktop entry's
// folder actions on a first run ask the same question in the game's window,
// open the folder and end (or, cancelled, open nothing). Every run that passes the story's
// name entry answers its dialog with Return;
// on the park's branch the song scene comes, which a click or Return after
// its first five seconds skips; one run watches the song's first lyric line
// come at its cue before a key ends the scene.
// Runs that do not watch the opening press Return while its logo stands,
// which shortens the rest of it. Runs that examine neither the forty feature
// pages before the story nor the story's pages before its name dialog hold
// Control and Shift (the control skip; Shift lets it run pages not yet read)
// over them, from the start or from once their own checks there are done,
// up to the name dialog: those pages then pass without their transitions.
// The run by Return alone plays every page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/ui/ui_theme.h"
#include "scenario/save_file_enum.h"
#include "scenario/save_file_stream.h"
#include "scenario/save_image.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "tests/engine/game_process.h"
#include "tests/engine/sample_data_test.h"
#include "tests/engine/x_server.h"
#include "tests/fixtures/temp_home.h"
#include "tools/sample_assets/sample_common_layout.h"
#include "tools/sample_assets/sample_gallery_pictures.h"
#include "tools/sample_assets/sample_history_pictures.h"
#include "tools/sample_assets/sample_pictures.h"
#include "tools/sample_assets/sample_song.h"
#include "tools/sample_assets/sample_quick_slot_pictures.h"
#include "tools/sample_assets/sample_stand.h"
#include "tools/sample_assets/sample_title_pictures.h"
#include "tools/sample_assets/sample_ui_layout.h"

namespace {

using namespace sample_assets;

constexpr int kXWidth = 1280;
constexpr int kXHeight = 1024;
constexpr std::int32_t kFrameWidth = 1920;
constexpr std::int32_t kFrameHeight = 1080;
constexpr int kClientWidth = 1088;
constexpr int kClientHeight = 612;
// The menu strip above the client in window mode.
constexpr int kStripHeight = 20;
constexpr int kFirstPageLimitMs = 20000;
// The opening (logo, caution, white: some eight seconds) comes before the
// title; under the sanitizers on a loaded machine it takes longer.
constexpr int kTitleLimitMs = 40000;
// The whole run: some forty pages of flags, staging commands, transitions and
// the wave come before the story, and a loaded two-core machine under the
// sanitizers takes its time over every transition.
constexpr int kRunLimitMs = 180000;
constexpr int kInputEveryMs = 200;
// A title button is clicked again when nothing followed within this time.
constexpr int kTitleClickAttempts = 3;
constexpr int kTitleClickWaitMs = 4000;
// Held long enough for a frame of the game to see the button or key down.
constexpr unsigned long kPressHoldMs = 100;

// A test with an X server (Xvfb) of its own and a client that reads its
// screen and sends input; skipped where Xvfb cannot be started.
template <class Base = ::testing::Test>
class OnXvfb : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        server_.emplace(kXWidth, kXHeight);
        if (server_->Display().empty()) GTEST_SKIP() << "Xvfb cannot be started (is the xvfb package installed?)";
        client_.emplace(server_->Display());
        ASSERT_TRUE(client_->IsOpen());
    }

    XClient& X() { return *client_; }

    // What the game is started with to open its window on this server.
    std::vector<std::string> GameEnvironment() const {
        return {"DISPLAY=" + server_->Display(), "SDL_RENDER_DRIVER=software"};
    }

private:
    std::optional<XvfbServer> server_;
    std::optional<XClient> client_;
};

class GameXvfbKeyboardTest : public OnXvfb<> {};
class GameXvfbSaveTest : public OnXvfb<> {};
class GameXvfbSongTest : public OnXvfb<> {};
class GameXvfbFirstRunTest : public OnXvfb<> {};
class GameXvfbForwardTest : public OnXvfb<> {};
class GameXvfbOpeningTest : public OnXvfb<> {};
class GameXvfbMenuTest : public OnXvfb<> {};

struct ScreenPoint {
    int x;
    int y;
};

// Where a point of the game frame lands on the screen: in the client, below
// the menu strip.
ScreenPoint OnScreen(std::int32_t x, std::int32_t y) {
    return {static_cast<int>(x * kClientWidth / kFrameWidth),
            kStripHeight + static_cast<int>(y * kClientHeight / kFrameHeight)};
}

// A point of the game frame and the colour expected there.
struct Marker {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t colour;
};

// The centre of a background's marker area (an area of its list).
Marker MarkerOf(const SampleBackground& picture, int area, float scale = 1.0f) {
    const PictureArea& a = picture.areas[area];
    return {static_cast<std::int32_t>((a.left + a.right) / 2 * scale),
            static_cast<std::int32_t>((a.top + a.bottom) / 2 * scale), a.colour & 0xFFFFFFu};
}

bool Shows(XClient& x, const std::vector<Marker>& markers) {
    for (const Marker& marker : markers) {
        const ScreenPoint at = OnScreen(marker.x, marker.y);
        if (x.PixelAt(at.x, at.y) != marker.colour) return false;
    }
    return true;
}

// Near the colour in every channel: the title's background is a JPEG and
// the shrunk frame blends neighbouring points.
bool Near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFFu);
        const int b = static_cast<int>((colour >> shift) & 0xFFu);
        if (a - b > tolerance || b - a > tolerance) return false;
    }
    return true;
}

bool ShowsNear(XClient& x, const std::vector<Marker>& markers, int tolerance) {
    for (const Marker& marker : markers) {
        const ScreenPoint at = OnScreen(marker.x, marker.y);
        if (!Near(x.PixelAt(at.x, at.y), marker.colour, tolerance)) return false;
    }
    return true;
}

// The middle of title button n in the frame.
Marker TitleButtonMiddle(int n, std::uint32_t face) {
    return {kTitleButtonLeft + kTitleButtonWidth / 2, TitleButtonTop(n) + kTitleButtonHeight / 2, face & 0xFFFFFFu};
}

// The title at rest: the background's two markers and the five buttons'
// faces beside their words.
bool ShowsTitle(XClient& x) {
    std::vector<Marker> markers = {MarkerOf(kTitleBackground, 1), MarkerOf(kTitleBackground, 2)};
    for (int n = 0; n < kTitleButtonCount; ++n)
        markers.push_back({TitleButtonPlainX(), TitleButtonTop(n) + kTitleButtonHeight / 2,
                           (n == 2 ? kTitleButtonDisabledFace : kTitleButtonFaces[n]) & 0xFFFFFFu});
    for (const Marker& marker : markers) {
        const ScreenPoint at = OnScreen(marker.x, marker.y);
        if (!Near(x.PixelAt(at.x, at.y), marker.colour, 12)) return false;
    }
    return true;
}

// The title's background alone, as the title comes back at the end of a
// story: it shows before the buttons have appeared and "start" takes the
// focus, so keys pressed until it shows never reach a button.
bool ShowsTitleBackground(XClient& x) {
    return ShowsNear(x, {MarkerOf(kTitleBackground, 1), MarkerOf(kTitleBackground, 2)}, 12);
}

// The pointer rests on the button first, as a player's does: the button
// takes the focus on a frame of its own before it is pressed.
void ClickTitleButton(XClient& x, int n) {
    const Marker middle = TitleButtonMiddle(n, 0);
    const ScreenPoint at = OnScreen(middle.x, middle.y);
    x.MovePointer(at.x, at.y);
    usleep(300000);
    x.ClickLeft(at.x, at.y, kPressHoldMs);
}

// Return while the opening's logo stands, as a player presses a key there:
// the rest of the opening is shortened. For runs that do not examine the
// opening; pressed again while the logo stays (a window not yet listening
// does not hear it), never once the logo has gone, so that no press reaches
// the title. The key goes to the window under the pointer.
void ShortenTheOpening(XClient& x, GameProcess& game) {
    const std::vector<Marker> logo = {MarkerOf(kBrandLogo, 1), MarkerOf(kBrandLogo, 2)};
    if (!game.WaitFor([&] { return ShowsNear(x, logo, 4); }, kFirstPageLimitMs)) return;
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    constexpr int kOpeningPressEveryMs = 400;
    for (int attempt = 0; attempt < kTitleClickAttempts && ShowsNear(x, logo, 4); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return !ShowsNear(x, logo, 4); }, kOpeningPressEveryMs);
    }
}

// Some point of the row between the frame's x range shows the colour.
bool RowShows(XClient& x, std::int32_t y, std::int32_t left, std::int32_t right, std::uint32_t colour) {
    for (std::int32_t fx = left; fx < right; fx += 8) {
        const ScreenPoint at = OnScreen(fx, y);
        if (x.PixelAt(at.x, at.y) == (colour & 0xFFFFFFu)) return true;
    }
    return false;
}

// The choice window's items: 720 x 80 in the screen's middle column, the
// two of the sample 128 apart and centred in the screen's height (the
// message window leaves room for that pitch).
constexpr std::int32_t kChoicePitch = 128;
std::int32_t ChoiceItemMiddleY(int index) {
    return (kFrameHeight - 2 * kChoicePitch) / 2 + kChoicePitch * index + kChoiceCellHeight / 2;
}

struct Branch {
    const char* name;
    int item;
    // What the branch's last pages show (frame points), a set of markers a
    // page: any one of them counts. Return every 200 ms may leave the last
    // page while its cross-fade is cut short, so its picture alone may never
    // stand on the screen long enough to be seen.
    std::vector<std::vector<Marker>> pages;
    // A colour of the stand somewhere in a row of the frame, or 0 for none.
    std::uint32_t standColour;
};

void PrintTo(const Branch& branch, std::ostream* out) { *out << branch.name; }

// The event pictures are 1280 x 720, fitted to the screen at 1.5; the park's
// branch ends on the walk's two pictures, which only it shows.
const std::vector<Branch> kBranches = {
    {"park",
     0,
     {{MarkerOf(kEvGallery[0], 0, 1.5f), MarkerOf(kEvGallery[0], 2, 1.5f)},
      {MarkerOf(kEvGallery[1], 0, 1.5f), MarkerOf(kEvGallery[1], 2, 1.5f)}},
     0},
    {"school", 1, {{MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)}}, kHanaBodyShifuku.colour},
};

// The branch whose last pages the screen shows, or null.
const Branch* BranchEndShown(XClient& x) {
    for (const Branch& branch : kBranches)
        for (const std::vector<Marker>& page : branch.pages)
            if (Shows(x, page) &&
                (branch.standColour == 0 ||
                 RowShows(x, 600, kHanaBodyRect.left - 400, kHanaBodyRect.right + 400, branch.standColour)))
                return &branch;
    return nullptr;
}

// How a run begins and ends at the title.
enum class TitleBy { kMouse, kNewGameAndClose };

// Plays the game to its end, giving `input` every 200 ms once the game runs
// (a key during the opening's logo shortens the opening first): a page that
// shows the school (the first feature page does) must show within 20 s, then the
// branch's last pages, then the title again, and the program must end with
// status 0. `withHome` sees the home before the start, `afterEnd` after the
// program ended, while the home still holds what it wrote.
void PlayToTheEnd(XClient& x, const std::vector<std::string>& environment, const Branch& branch, TitleBy title,
                  const std::function<void(XClient&)>& input,
                  const std::function<void(TempHome&)>& withHome = {},
                  const std::function<void(TempHome&)>& afterEnd = {}) {
    static_assert(kFrameWidth == kBackgroundWidth && kFrameHeight == kBackgroundHeight);

    TempHome home;
    if (withHome) withHome(home);
    GameProcess game(home);
    const std::vector<std::string> arguments =
        title == TitleBy::kMouse ? std::vector<std::string>{} : std::vector<std::string>{"start_newgame"};
    ASSERT_TRUE(game.Start(arguments, environment));
    ShortenTheOpening(x, game);

    if (title == TitleBy::kMouse) {
        ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs))
            << "the title did not show\n" << game.Errors() << game.State();
        // A click that comes before the window counts as active goes unheard,
        // as a player's would: the test clicks again, as a player does.
        bool started = false;
        for (int attempt = 0; attempt < kTitleClickAttempts && !started; ++attempt) {
            ClickTitleButton(x, 0);
            started = game.WaitFor([&] { return !ShowsTitle(x); }, kTitleClickWaitMs);
        }
        ASSERT_TRUE(started) << "\"start\" did not leave the title\n" << game.Errors();
    }

    // Input from the start gets through whatever pages come before the
    // story; its first page shows the school.
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    int storyAtMs = -1;
    bool seen = false;
    bool titleAgain = false;
    // The last branch whose last pages showed, to tell a run that took the
    // other branch from one that missed its pages.
    const Branch* lastSeen = nullptr;
    for (int waited = 0; waited < kRunLimitMs && !game.HasEnded() && !titleAgain; waited += kInputEveryMs) {
        if (storyAtMs < 0 && waited >= kFirstPageLimitMs) break;
        input(x);
        game.WaitFor(
            [&] {
                if (storyAtMs < 0 && Shows(x, school)) storyAtMs = waited;
                if (storyAtMs < 0) return false;
                if (const Branch* shown = BranchEndShown(x)) lastSeen = shown;
                if (!seen && lastSeen && std::strcmp(lastSeen->name, branch.name) == 0) seen = true;
                titleAgain = ShowsTitleBackground(x);
                return titleAgain;
            },
            kInputEveryMs);
    }
    ASSERT_GE(storyAtMs, 0) << "the story's first page did not show within 20 s\n" << game.Errors() << game.State();
    EXPECT_TRUE(seen) << "the " << branch.name << " branch's last pages did not show; last seen: "
                      << (lastSeen ? lastSeen->name : "neither branch's") << "\n" << game.Errors();
    ASSERT_TRUE(titleAgain) << "the title did not come back\n" << game.Errors();
    if (title == TitleBy::kMouse) {
        ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "no title buttons\n" << game.Errors();
        for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
            ClickTitleButton(x, 4);
            game.WaitFor([] { return false; }, kTitleClickWaitMs);
        }
    } else {
        // The window's close button: the game asks "終了してもよろしいですか？"
        // in a box in the middle of the screen, and Return there answers OK
        // (without a window manager the keys go to the window under the
        // pointer).
        ASSERT_GE(x.CloseWindows(), 1);
        game.WaitFor([] { return false; }, kTitleClickWaitMs / 2);
        x.MovePointer(x.Width() / 2, x.Height() / 2);
        for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
            x.PressReturn(kPressHoldMs);
            game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
        }
    }
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
    if (afterEnd) afterEnd(home);
}

class GameXvfbTest : public OnXvfb<::testing::TestWithParam<Branch>> {};

// The choice window stands: its second item's face left of its text.
bool ShowsChoice(XClient& x) {
    const ScreenPoint at = OnScreen((kFrameWidth - kChoiceCellWidth) / 2 + 12, ChoiceItemMiddleY(1));
    return Near(x.PixelAt(at.x, at.y), kChoiceLooks[0].face & 0xFFFFFFu, 16);
}

// --- What the game writes into its save folder ---

// The game's product name in ASCII, as its captures and saves carry it.
constexpr const char kGameProductAscii[] = "brightkettle Trial";

// Limits for files the game writes and for the notice, generous for a
// loaded machine under the sanitizers.
constexpr int kFileLimitMs = 30000;
constexpr int kNoticeLimitMs = 10000;

// Polls the condition every 10 ms for at most limitMs (the input callbacks
// have no process to ask).
bool PollFor(const std::function<bool()>& condition, int limitMs) {
    for (int waited = 0; waited < limitMs; waited += 10) {
        if (condition()) return true;
        usleep(10000);
    }
    return condition();
}

// The files under the home directly in a folder of that name whose name
// starts and ends so (a writer's temporary "….tmp$" does not end so), in
// name order.
std::vector<std::filesystem::path> FilesIn(const TempHome& home, const std::string& folder, const std::string& prefix,
                                           const std::string& suffix) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home.Root(), error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        std::error_code kind;
        if (path.parent_path().filename() == folder && name.size() > prefix.size() + suffix.size() &&
            name.rfind(prefix, 0) == 0 && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            it->is_regular_file(kind))
            found.push_back(path);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The files under the home, one relative path a line (for failure messages).
std::string FilesUnder(const TempHome& home) {
    std::string listing;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home.Root(), error), end; !error && it != end;
         it.increment(error))
        listing += std::filesystem::relative(it->path(), home.Root()).string() + "\n";
    return listing;
}

// The text against a pattern in which '#' stands for any decimal digit.
bool TextMatches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}
bool NameMatches(const std::filesystem::path& path, const std::string& pattern) {
    return TextMatches(path.filename().string(), pattern);
}

// The data name of a save's header, or "(no header)".
std::string SaveDataName(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> header(kScSaveHeaderSize);
    if (!in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size())))
        return "(no header)";
    return klib_scenario::SaveHeaderDataName(header.data());
}

// What a capture file shows of itself: a whole JPEG (start and end markers)
// and the Exif block's image description and date-time texts.
struct CaptureFacts {
    bool jpeg = false;
    std::string description;
    std::string time;
};

CaptureFacts ReadCapture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CaptureFacts facts;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return facts;
    facts.jpeg = bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9;
    // The markers before the scan; APP1 holds "Exif\0\0" and a TIFF block
    // whose first directory carries the texts (ASCII, type 2).
    for (std::size_t at = 2; at + 4 <= bytes.size() && bytes[at] == 0xFF;) {
        const std::uint8_t marker = bytes[at + 1];
        const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xDA || length < 2 || at + 2 + length > bytes.size()) break;
        const std::size_t end = at + 2 + length;
        const std::size_t tiff = at + 10;
        if (marker == 0xE1 && tiff + 8 <= end && std::memcmp(&bytes[at + 4], "Exif\0\0", 6) == 0 &&
            bytes[tiff] == 'I' && bytes[tiff + 1] == 'I') {
            const auto u16 = [&](std::size_t p) -> std::size_t {
                if (p + 2 > end) return 0;
                return static_cast<std::size_t>(bytes[p]) | static_cast<std::size_t>(bytes[p + 1]) << 8;
            };
            const auto u32 = [&](std::size_t p) -> std::size_t { return u16(p) | u16(p + 2) << 16; };
            const std::size_t directory = tiff + u32(tiff + 4);
            const std::size_t count = u16(directory);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t entry = directory + 2 + 12 * i;
                if (entry + 12 > end) break;
                const std::size_t tag = u16(entry);
                const std::size_t n = u32(entry + 4);
                if (u16(entry + 2) != 2 || n == 0) continue;
                const std::size_t text = n <= 4 ? entry + 8 : tiff + u32(entry + 8);
                if (text + n > end) continue;
                std::string value(reinterpret_cast<const char*>(&bytes[text]), n);
                value = value.substr(0, value.find('\0'));
                if (tag == 0x010E) facts.description = value;
                if (tag == 0x0132) facts.time = value;
            }
        }
        at = end;
    }
    return facts;
}

// The automatic save's notice stands at the frame's top right, over the
// park's sky at the first choice: most points of a row through it no longer
// show the sky.
bool ShowsNoticeOverThePark(XClient& x) {
    constexpr std::int32_t kRowY = 50;
    const std::uint32_t sky = BackgroundColourAt(kBgPark, kFrameWidth - 200, kRowY) & 0xFFFFFFu;
    int points = 0;
    int covered = 0;
    for (std::int32_t fx = kFrameWidth - 360; fx < kFrameWidth - 20; fx += 20, ++points) {
        const ScreenPoint at = OnScreen(fx, kRowY);
        covered += Near(x.PixelAt(at.x, at.y), sky, 24) ? 0 : 1;
    }
    return covered * 2 >= points;
}

// A dialog of the engine stands in the client's middle: its face shows over
// much of the rows around the middle (its controls cover the rest).
bool ShowsDialog(XClient& x) {
    int face = 0;
    for (int dy = -120; dy <= 120; dy += 24) {
        const int y = kStripHeight + kClientHeight / 2 + dy;
        for (int sx = kClientWidth / 4; sx < kClientWidth * 3 / 4; sx += 4)
            face += x.PixelAt(sx, y) == (platform::ui_theme::kBarColour & 0xFFFFFFu) ? 1 : 0;
    }
    // The opening's logo has an area of that grey too, beside its red one.
    return face > 80 && !ShowsNear(x, {MarkerOf(kBrandLogo, 1)}, 24);
}

// The control skip as a player holds it, for runs that examine neither the
// feature pages before the story nor the story's pages before its name
// dialog: Shift then Control go down at the first call of Passing (Shift
// lets the skip run pages not yet read) and come up once the name dialog
// shows, whose answer and the pages after it take the run's own input. The
// pages in between run without their transitions or clicks. A page that
// began before Shift was down waits for a press: Control's press ends it, and
// Control is let up and pressed again every second in case that press came
// while something else held the input (a closing backlog).
class HeldSkipToTheNameDialog {
public:
    HeldSkipToTheNameDialog() = default;
    HeldSkipToTheNameDialog(const HeldSkipToTheNameDialog&) = delete;
    HeldSkipToTheNameDialog& operator=(const HeldSkipToTheNameDialog&) = delete;
    ~HeldSkipToTheNameDialog() { LetUp(); }

    // True while the keys are held (the caller sends no other input then);
    // false from the name dialog on.
    bool Passing(XClient& x) {
        if (m_over) return false;
        if (ShowsDialog(x)) {
            LetUp();
            m_over = true;
            return false;
        }
        if (!m_held) {
            m_held = &x;
            x.HoldKey("Shift_L", true);
            x.HoldKey("Control_L", true);
        } else if (++m_calls % kPressAgainEveryCalls == 0) {
            x.HoldKey("Control_L", false);
            usleep(kLetUpMs * 1000);
            x.HoldKey("Control_L", true);
        }
        return true;
    }

private:
    void LetUp() {
        if (!m_held) return;
        m_held->HoldKey("Shift_L", false);
        m_held->HoldKey("Control_L", false);
        m_held = nullptr;
    }

    // Passing is called every 200 ms; the let-up lasts some frames, so that
    // the window sees the key up and down again rather than one repeat.
    static constexpr int kPressAgainEveryCalls = 5;
    static constexpr int kLetUpMs = 60;
    XClient* m_held = nullptr;
    bool m_over = false;
    int m_calls = 0;
};

// The control skip passes the pages up to the story's name dialog; then
// clicks where the branch's choice will stand: on a page the click advances
// it, at the choice it takes that item; the protagonist-name dialog takes
// Return (OK is its default button and the offered names pass), and on the
// park's branch a click after the song's first seconds skips the song; the
// school's branch takes the roof at the menu after school.
// At the first choice the clicks wait: "AUTOSAVE" holds one automatic save,
// "auto" + date and time + "0.sav" with the data name "autosave" in its
// header, the notice "オートセーブしました。" stands at the top right over the
// park's sky and leaves again, and Print Screen writes "screenshot/cap" + stamp + "0.jpg", a
// whole JPEG whose Exif block carries the description and the time. At the
// end that automatic save is still the only one: the school's second menu
// ("nosave") wrote none.
TEST_P(GameXvfbTest, PlaysTheStoryThroughTheChoiceToItsEnd) {
    const Branch& branch = GetParam();
    // The clicks land where no message-window button lies: above the window.
    const std::int32_t clickY = ChoiceItemMiddleY(branch.item);
    ASSERT_LT(clickY, kTextWindowRect.top);
    const ScreenPoint click = OnScreen(kFrameWidth / 2, clickY);
    TempHome* homeSeen = nullptr;
    bool atChoice = false;
    bool notice = false;
    bool noticeLeft = false;
    std::vector<std::filesystem::path> autoSaves;
    std::vector<std::filesystem::path> captures;
    std::vector<std::filesystem::path> autoSavesAtEnd;
    std::string filesAtEnd;
    std::string autoDataName;
    CaptureFacts capture;
    const auto inAutoSave = [&] { return FilesIn(*homeSeen, "AUTOSAVE", "auto", ".sav"); };
    HeldSkipToTheNameDialog skip;
    PlayToTheEnd(
        X(), GameEnvironment(), branch, TitleBy::kMouse,
        [&](XClient& x) {
            if (skip.Passing(x)) return;
            if (ShowsDialog(x)) {
                x.PressReturn(kPressHoldMs);
                return;
            }
            // The automatic save comes just before the choice window (a dark
            // frame of a transition may look like the window's face at one
            // point, the file cannot).
            if (!atChoice && !(autoSaves = inAutoSave()).empty()) {
                atChoice = true;
                notice = PollFor([&] { return ShowsChoice(x) && ShowsNoticeOverThePark(x); }, kNoticeLimitMs);
                // A notice, not a part of the page: it leaves again.
                noticeLeft = notice && PollFor([&] { return ShowsChoice(x) && !ShowsNoticeOverThePark(x); },
                                               kNoticeLimitMs);
                // A key that comes while the window is not yet active goes
                // unheard: pressed again after a while.
                for (int attempt = 0; attempt < kTitleClickAttempts && captures.empty(); ++attempt) {
                    x.PressKey("Print", kPressHoldMs);
                    PollFor([&] { return !(captures = FilesIn(*homeSeen, "screenshot", "cap", ".jpg")).empty(); },
                            kFileLimitMs / kTitleClickAttempts);
                }
            }
            x.ClickLeft(click.x, click.y, kPressHoldMs);
        },
        [&](TempHome& home) { homeSeen = &home; },
        // The files are read before the home goes.
        [&](TempHome& home) {
            autoSavesAtEnd = inAutoSave();
            filesAtEnd = FilesUnder(home);
            if (!autoSaves.empty()) autoDataName = SaveDataName(autoSaves[0]);
            if (!captures.empty()) capture = ReadCapture(captures[0]);
        });
    ASSERT_TRUE(atChoice) << "no automatic save at the first choice; the home holds\n" << filesAtEnd;
    ASSERT_EQ(autoSaves.size(), 1u);
    EXPECT_TRUE(NameMatches(autoSaves[0], "auto##############0.sav")) << autoSaves[0];
    EXPECT_EQ(autoDataName, "autosave");
    EXPECT_TRUE(notice) << "no notice at the top right";
    EXPECT_TRUE(noticeLeft) << "the notice stayed";
    EXPECT_EQ(autoSavesAtEnd, autoSaves) << "an automatic save after the first choice";
    ASSERT_FALSE(captures.empty()) << "Print Screen wrote no capture";
    EXPECT_TRUE(NameMatches(captures[0], "cap######_######0.jpg")) << captures[0];
    EXPECT_TRUE(capture.jpeg);
    EXPECT_EQ(capture.description, std::string("'") + kGameProductAscii + "' screenshot.");
    EXPECT_TRUE(TextMatches(capture.time, "####:##:## ##:##:##")) << capture.time;
    EXPECT_NE(capture.time.rfind("1970", 0), 0u) << capture.time;
}

// Return alone plays the whole game, every page without a skip: it advances
// every page, and at the choice it takes the first item, which holds the keyboard focus once the
// choice window has opened. The pointer only rests once in the sky, away
// from every sprite: without a window manager the keys go to the window
// under the pointer.
TEST_F(GameXvfbKeyboardTest, ReturnAlonePlaysTheStoryToItsEnd) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    bool pointerPlaced = false;
    PlayToTheEnd(X(), GameEnvironment(), kBranches[0], TitleBy::kNewGameAndClose, [&](XClient& x) {
        if (!pointerPlaced) x.MovePointer(sky.x, sky.y);
        pointerPlaced = true;
        x.PressReturn(kPressHoldMs);
    });
}

// Return plays the game as above; on the first page that shows the school,
// Page Up opens the backlog (its two markers show over the page) and Esc
// gives the page back (the school's markers again); the control skip then
// passes the pages up to the name dialog, and Return plays on.
TEST_F(GameXvfbKeyboardTest, PageUpShowsTheBacklogAndEscGivesThePageBack) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    const auto middle = [](const LayoutRect& area, std::uint32_t colour) {
        return Marker{(area.left + area.right) / 2, (area.top + area.bottom) / 2, colour & 0xFFFFFFu};
    };
    const std::vector<Marker> backlog = {middle(kHistoryMarkerA, kHistoryMarkerColourA),
                                         middle(kHistoryMarkerB, kHistoryMarkerColourB)};
    enum class Step { kPlaying, kOpening, kClosing, kDone };
    Step step = Step::kPlaying;
    int calls = 0;
    bool backlogShown = false;
    bool pageBack = false;
    HeldSkipToTheNameDialog skip;
    PlayToTheEnd(X(), GameEnvironment(), kBranches[0], TitleBy::kNewGameAndClose, [&](XClient& x) {
        if (calls++ == 0) x.MovePointer(sky.x, sky.y);
        switch (step) {
            case Step::kPlaying:
                if (!Shows(x, school)) break;
                x.PressKey("Prior", kPressHoldMs);
                step = Step::kOpening;
                calls = 1;
                return;
            case Step::kOpening:
                if (Shows(x, backlog)) {
                    backlogShown = true;
                    x.PressKey("Escape", kPressHoldMs);
                    step = Step::kClosing;
                    calls = 1;
                } else if (calls % 25 == 0) {
                    x.PressKey("Prior", kPressHoldMs);  // not heard: once more
                }
                return;
            case Step::kClosing:
                if (!Shows(x, backlog) && Shows(x, school)) {
                    pageBack = true;
                    step = Step::kDone;
                    break;
                }
                if (calls % 25 == 0) x.PressKey("Escape", kPressHoldMs);
                return;
            case Step::kDone:
                if (skip.Passing(x)) return;
                break;
        }
        x.PressReturn(kPressHoldMs);
    });
    EXPECT_TRUE(backlogShown) << "Page Up showed no backlog";
    EXPECT_TRUE(pageBack) << "Esc did not give the page back";
}

// The quick-slot menu's rows at rest: the face of rows 5 to 8 (neither
// focused nor pointed at) between the number and the title; in load mode
// these empty slots show their disabled look.
bool ShowsQuickSlotRows(XClient& x, bool load = false) {
    const std::uint32_t face = kButtonLooks[load ? 3 : 0].face & 0xFFFFFFu;
    for (std::int32_t row = 5; row < 9; ++row) {
        const ScreenPoint at = OnScreen(kQuickSlotSaveList.left + (kQuickSlotNumber.right + kQuickSlotTitle.left) / 2,
                                        QuickSlotRowMiddleY(row));
        if (!Near(x.PixelAt(at.x, at.y), face, 16)) return false;
    }
    return true;
}

// The save files under the home whose name starts so.
int SavesNamed(const TempHome& home, const std::string& prefix) {
    int found = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home.Root(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".sav") ++found;
    }
    return found;
}

// Return plays the game; on the story's first page F1 opens the quick-slot
// menu over the page (its rows show) and a click on row 3 writes
// "qsave03.sav"; two pages later F5 opens it again, the pointer resting on
// row 3 brings that save's preview beside it, a click asks and Y loads it;
// S writes a new normal save; the control skip passes the pages up to the
// name dialog, Return answers it and plays on; at the choice it takes the park (its
// automatic save written first) and, one page on, BackSpace asks and Y
// brings the choice back; Return then plays on to the end.
TEST_F(GameXvfbSaveTest, QuickSlotMenusSaveNowAndBackToTheLastAutomaticSave) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    const ScreenPoint row3 = OnScreen(kQuickSlotSaveList.left + 200, QuickSlotRowMiddleY(2));
    // The preview stands at the pointer: its middle, left of the row's right
    // end and over the rows below.
    const ScreenPoint preview = OnScreen(kQuickSlotSaveList.left + 200 + 96, QuickSlotRowMiddleY(2) + 54);
    enum class Step { kToSchool, kSaveMenu, kSaved, kLoadMenu, kHover, kAsked, kSaveNow, kToChoice, kAfterChoice,
                      kBack, kDone };
    Step step = Step::kToSchool;
    int calls = 0;
    int pagesAfterSave = 0;
    std::uint32_t beforePreview = 0;
    bool menuShown = false;
    bool quickSaved = false;
    bool loadMenuShown = false;
    bool previewShown = false;
    bool savedNow = false;
    bool backAtChoice = false;
    TempHome* homeSeen = nullptr;
    HeldSkipToTheNameDialog skip;
    const auto saves = [&homeSeen](const std::string& prefix) { return homeSeen ? SavesNamed(*homeSeen, prefix) : 0; };
    const auto next = [&](Step to) {
        step = to;
        calls = 0;
    };
    PlayToTheEnd(X(), GameEnvironment(), kBranches[0], TitleBy::kNewGameAndClose, [&](XClient& x) {
        if (calls++ == 0 && step == Step::kToSchool) x.MovePointer(sky.x, sky.y);
        switch (step) {
            case Step::kToSchool:
                if (!Shows(x, school)) break;
                x.PressKey("F1", kPressHoldMs);
                next(Step::kSaveMenu);
                return;
            case Step::kSaveMenu:
                if (ShowsQuickSlotRows(x)) {
                    menuShown = true;
                    x.MovePointer(row3.x, row3.y);
                    usleep(300000);
                    x.ClickLeft(row3.x, row3.y, kPressHoldMs);
                    next(Step::kSaved);
                } else if (calls % 25 == 0) {
                    x.PressKey("F1", kPressHoldMs);
                }
                return;
            case Step::kSaved:
                if (!quickSaved) {
                    quickSaved = saves("qsave03") == 1;
                    return;
                }
                x.MovePointer(sky.x, sky.y);
                if (ShowsQuickSlotRows(x)) return;
                if (pagesAfterSave++ < 2) break;
                x.PressKey("F5", kPressHoldMs);
                next(Step::kLoadMenu);
                return;
            case Step::kLoadMenu:
                if (ShowsQuickSlotRows(x, true)) {
                    loadMenuShown = true;
                    beforePreview = x.PixelAt(preview.x, preview.y);
                    x.MovePointer(row3.x, row3.y);
                    next(Step::kHover);
                } else if (calls % 25 == 0) {
                    x.PressKey("F5", kPressHoldMs);
                }
                return;
            case Step::kHover:
                if (x.PixelAt(preview.x, preview.y) != beforePreview) previewShown = true;
                if (!previewShown && calls < 25) return;
                x.ClickLeft(row3.x, row3.y, kPressHoldMs);
                next(Step::kAsked);
                return;
            case Step::kAsked:
                // The question comes after the menu's closing; Y answers it.
                if (calls % 3 == 0) x.PressKey("y", kPressHoldMs);
                if (calls < 12) return;
                x.MovePointer(sky.x, sky.y);
                x.PressKey("s", kPressHoldMs);
                next(Step::kSaveNow);
                return;
            case Step::kSaveNow:
                // The loaded game may still be starting (slowly on a busy
                // machine): S again until heard.
                savedNow = saves("save") >= 1;
                if (!savedNow && calls % 10 == 0) x.PressKey("s", kPressHoldMs);
                if (!savedNow && calls < 240) return;
                next(Step::kToChoice);
                break;
            case Step::kToChoice:
                if (skip.Passing(x)) return;
                if (ShowsChoice(x)) next(Step::kAfterChoice);
                break;
            case Step::kAfterChoice:
                // The park taken, one more page, then BackSpace.
                if (ShowsChoice(x) || calls < 3) break;
                if (calls < 6) break;
                x.PressKey("BackSpace", kPressHoldMs);
                next(Step::kBack);
                return;
            case Step::kBack:
                if (ShowsChoice(x)) {
                    backAtChoice = true;
                    next(Step::kDone);
                    break;
                }
                if (calls % 3 == 0) x.PressKey("y", kPressHoldMs);
                if (calls % 40 == 0) x.PressKey("BackSpace", kPressHoldMs);
                return;
            case Step::kDone:
                break;
        }
        x.PressReturn(kPressHoldMs);
    }, [&](TempHome& home) { homeSeen = &home; });
    EXPECT_TRUE(menuShown) << "F1 showed no quick-slot menu";
    EXPECT_TRUE(quickSaved) << "no qsave03.sav";
    EXPECT_TRUE(loadMenuShown) << "F5 showed no quick-slot menu";
    EXPECT_TRUE(previewShown) << "no preview beside row 3";
    EXPECT_TRUE(savedNow) << "S wrote no normal save";
    EXPECT_TRUE(backAtChoice) << "BackSpace did not go back to the choice";
}

// The park's song scene: the control skip passes the pages up to the name
// dialog, Return answers it and plays the game until the song's event
// picture shows; then no key for a while: the
// first lyric line (one block in the light band at the bottom) has not come
// 10 s into the song and stands in the band once the song passes 13 s; a key
// then ends the scene and the walk's first picture follows; Return plays on
// to the end.
TEST_F(GameXvfbSongTest, TheFirstLyricLineComesAt13SecondsAndAKeyEndsTheSong) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    const std::vector<Marker> song = {MarkerOf(kEvSong01, 2), MarkerOf(kEvSong01, 3)};
    const std::vector<Marker> walk = {MarkerOf(kEvGallery[0], 0, 1.5f), MarkerOf(kEvGallery[0], 2, 1.5f)};
    const auto blockAt = [](std::int32_t block, std::uint32_t colour) {
        return Marker{SongBlockMiddleX(block), 820 + kSongBlockMiddleY, colour & 0xFFFFFFu};
    };
    const std::vector<Marker> firstLine = {blockAt(0, kSongBlockColour), blockAt(1, kSongCellColour),
                                           {kSongCellWidth / 2 + 100, 820 + 6, kSongCellColour & 0xFFFFFFu}};
    enum class Step { kPlaying, kSong, kAfter, kDone };
    Step step = Step::kPlaying;
    bool placed = false;
    long songStart = 0;
    long lineAtMs = -1;
    bool lineBefore10s = false;
    bool walkAfterKey = false;
    HeldSkipToTheNameDialog skip;
    PlayToTheEnd(X(), GameEnvironment(), kBranches[0], TitleBy::kNewGameAndClose, [&](XClient& x) {
        if (!placed) x.MovePointer(sky.x, sky.y);
        placed = true;
        switch (step) {
            case Step::kPlaying:
                if (skip.Passing(x)) return;
                if (!ShowsNear(x, song, 8)) break;
                songStart = MonotonicMs();
                step = Step::kSong;
                return;
            case Step::kSong: {
                const long ms = MonotonicMs() - songStart;
                const bool line = ShowsNear(x, firstLine, 16);
                if (line && ms < 10000) lineBefore10s = true;
                if (line && ms >= 13000) {
                    lineAtMs = ms;
                    x.PressReturn(kPressHoldMs);
                    step = Step::kAfter;
                } else if (ms > 40000) {
                    step = Step::kDone;  // no line: the expectations below report it
                }
                return;
            }
            case Step::kAfter:
                if (ShowsNear(x, walk, 8)) {
                    walkAfterKey = true;
                    step = Step::kDone;
                    break;
                }
                return;
            case Step::kDone:
                break;
        }
        x.PressReturn(kPressHoldMs);
    });
    EXPECT_FALSE(lineBefore10s) << "the first line came before its cue";
    EXPECT_GE(lineAtMs, 13000) << "the first line did not stand in the band";
    EXPECT_TRUE(walkAfterKey) << "a key did not end the song";
}

// The window manager's close and Return on the quit question. The title's
// start-up settles before the quit: a process that ended while a library was
// still being loaded (a device's start-up) broke the leak checker's exit
// scan on a loaded machine.
void QuitByClose(XClient& x, GameProcess& game) {
    game.WaitFor([] { return false; }, kTitleLimitMs / 4);
    x.CloseWindows();
    game.WaitFor([] { return false; }, kTitleClickWaitMs / 2);
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
}

// The first start on a display, with nothing remembered in "config/savedest":
// before the title the game asks where saves go (the dialog's face stands in
// the client's middle on the X server's screen, the title not yet there);
// Return takes its default button, "今すぐゲーム起動": the opening (shortened
// by Return while its logo stands) and the title follow, and the
// configuration remembers the default folder. The window manager's close
// and Return on the quit question end the program with status 0; a second
// start goes straight to its title without asking (its opening shortened
// too, which presses nothing unless the logo shows).
TEST_F(GameXvfbFirstRunTest, TheFirstStartAsksWhereSavesGoAndASecondStartDoesNot) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    game.ForgetSaveFolder();
    const std::vector<std::string> display = GameEnvironment();
    const auto quit = [&] { QuitByClose(x, game); };

    ASSERT_TRUE(game.Start({}, display));
    bool titleFirst = false;
    ASSERT_TRUE(game.WaitFor(
        [&] {
            titleFirst = titleFirst || ShowsTitle(x);
            return ShowsDialog(x);
        },
        kTitleLimitMs))
        << "no dialog asked where saves go\n" << game.Errors();
    EXPECT_FALSE(titleFirst);
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    bool answered = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !answered; ++attempt) {
        x.PressReturn(kPressHoldMs);
        answered = game.WaitFor([&] { return !ShowsDialog(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(answered) << "Return did not answer the dialog\n" << game.Errors();
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs))
        << "the title did not follow the answer\n" << game.Errors();
    quit();
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
    EXPECT_NE(GameProcess::ReadText(game.UserFolder() / "config.cfg").find("savedest=<savedgame>"), std::string::npos);

    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    bool asked = false;
    EXPECT_TRUE(game.WaitFor(
        [&] {
            asked = asked || ShowsDialog(x);
            return ShowsTitle(x);
        },
        kTitleLimitMs))
        << "the second start did not reach its title\n" << game.Errors();
    EXPECT_FALSE(asked);
    quit();
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// The box of a start without a configuration, on the screen: the common
// box's white panel across the screen's middle row, its caption bar above in
// the middle column. Nothing else is on a screen the game left black.
bool ShowsBoxOfItsOwn(XClient& x) {
    using namespace platform::ui_theme;
    const std::vector<std::uint32_t> shot = x.Screenshot();
    const auto is = [&](int sx, int sy, std::uint32_t colour) {
        const std::size_t at = static_cast<std::size_t>(sy) * static_cast<std::size_t>(x.Width()) + sx;
        return at < shot.size() && shot[at] == (colour & 0xFFFFFFu);
    };
    const int middleRow = x.Height() / 2;
    int panel = 0;
    for (int sx = 0; sx < x.Width(); ++sx) panel += is(sx, middleRow, kBoxColour) ? 1 : 0;
    int bar = 0;
    for (int sy = 0; sy < middleRow; ++sy) bar += is(x.Width() / 2, sy, kBarColour) ? 1 : 0;
    return panel > 100 && bar >= kCaptionHeight / 2;
}

// Started from a desktop menu without its configuration, where SDL's own box
// would need a helper program the desktop lacks (no zenity or kdialog on
// PATH): the box that says so stands in a window of its own in the middle
// of the screen, and Return ends the program with status 1. The terminal
// still gets its line naming the folder, and the box is not only on stderr.
TEST_F(GameXvfbFirstRunTest, WithoutAConfigurationItsBoxShowsInAWindowOfItsOwnAndReturnEnds) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    std::filesystem::remove(game.Work() / "config.org");
    const std::filesystem::path bin = std::filesystem::path(home.Root()) / "bin";
    std::filesystem::create_directories(bin);
    std::vector<std::string> environment = GameEnvironment();
    environment.push_back("PATH=" + bin.string());
    ASSERT_TRUE(game.Start({}, environment));
    ASSERT_TRUE(game.WaitFor([&] { return ShowsBoxOfItsOwn(x); }, kTitleLimitMs))
        << "no box showed\n" << game.Errors();
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    EXPECT_EQ(game.Finish(30), 1) << game.Errors();
    const std::string errors = game.Errors();
    EXPECT_NE(errors.find("brightkettle: no configuration file"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(reinterpret_cast<const char*>(u8"アプリケーション設定ファイルが読み込めませんでした。")),
              std::string::npos)
        << "the box went to stderr\n" << errors;
}

// --- The first start's dialogs, found on the screen ---

// Dialog units as the platform turns them into pixels (4 across and 8 down
// to a base unit, rounded half away from zero).
int UnitsToPixels(int units, int baseUnit, int perBase) { return (units * baseUnit + perBase / 2) / perBase; }

// A dialog of the platform on the screen: where its box stands and the base
// units it was laid out with, measured from its frame against its
// template's size; the template's control rectangles then give where each
// control stands, whatever the face's size.
struct DialogOnScreen {
    int left = 0;  // the frame's left and top pixels
    int top = 0;
    int unitX = 0;
    int unitY = 0;

    // A point of the control at (x, y) of the template, `dx` dialog units
    // right of its left edge, in its middle row.
    ScreenPoint At(int x, int y, int height, int dx) const {
        const int clientLeft = left + 1;
        const int clientTop = top + 1 + platform::ui_theme::kCaptionHeight;
        return {clientLeft + UnitsToPixels(x, unitX, 4) + UnitsToPixels(dx, unitX, 4),
                clientTop + UnitsToPixels(y, unitY, 8) + UnitsToPixels(height, unitY, 8) / 2};
    }
    // The middle of the control.
    ScreenPoint Middle(int x, int y, int width, int height) const {
        const ScreenPoint start = At(x, y, height, 0);
        return {start.x + UnitsToPixels(width, unitX, 4) / 2, start.y};
    }
};

// The innermost dialog around the client's middle, when its box matches a
// template of that size (width and height in dialog units): from the middle
// outwards, the first upright runs of the frame's grey with the face inside
// are its sides; up and down a column inside the left side, the frame's
// grey over the caption's white is its top, under the face its bottom. The
// dialogs are centred, and bigger than the picker drawn over another one.
std::optional<DialogOnScreen> FindDialog(XClient& x, int width, int height) {
    using namespace platform::ui_theme;
    const std::vector<std::uint32_t> shot = x.Screenshot();
    const int w = x.Width();
    const int h = x.Height();
    const auto at = [&](int px, int py) {
        return px < 0 || py < 0 || px >= w || py >= h ? 0xFF000000u : shot[static_cast<std::size_t>(py) * w + px];
    };
    const std::uint32_t frame = kBorderColour & 0xFFFFFFu;
    const std::uint32_t face = kBarColour & 0xFFFFFFu;
    const std::uint32_t caption = kBoxColour & 0xFFFFFFu;
    const int midX = kClientWidth / 2;
    const int midY = kStripHeight + kClientHeight / 2;
    const auto upright = [&](int px) {
        for (int dy = -40; dy <= 40; ++dy)
            if (at(px, midY + dy) != frame) return false;
        return true;
    };
    int left = -1;
    int right = -1;
    for (int px = midX; px > 0 && left < 0; --px)
        if (upright(px) && at(px + 1, midY) == face) left = px;
    for (int px = midX; px < kClientWidth && right < 0; ++px)
        if (upright(px) && at(px - 1, midY) == face) right = px;
    if (left < 0 || right < 0) return std::nullopt;
    const int column = left + 3;
    int top = -1;
    int bottom = -1;
    for (int py = midY; py > 0 && top < 0; --py)
        if (at(column, py) == frame && at(column, py + 1) == caption) top = py;
    for (int py = midY; py < kStripHeight + kClientHeight && bottom < 0; ++py)
        if (at(column, py) == frame && at(column, py - 1) == face) bottom = py;
    if (top < 0 || bottom < 0) return std::nullopt;
    // The box is the laid-out size plus the frame and the caption.
    const int clientWidth = right - left - 1;
    const int clientHeight = bottom - top - 1 - kCaptionHeight;
    DialogOnScreen dialog{left, top, (clientWidth * 4 + width / 2) / width, (clientHeight * 8 + height / 2) / height};
    if (dialog.unitX <= 0 || dialog.unitY <= 0 || UnitsToPixels(width, dialog.unitX, 4) != clientWidth ||
        UnitsToPixels(height, dialog.unitY, 8) != clientHeight)
        return std::nullopt;
    return dialog;
}

// The templates' sizes and control rectangles (dialog units) of the first
// start's two dialogs and the folder picker.
struct DialogSize {
    int width;
    int height;
};
constexpr DialogSize kIsDefaultDialog{307, 162};
constexpr DialogSize kCustomizeDialog{408, 193};
constexpr DialogSize kPickerDialog{280, 200};

// Clicks the point as a player does (the pointer rests on it first), then
// waits for the condition; again when nothing followed.
bool ClickUntil(XClient& x, GameProcess& game, const std::function<ScreenPoint()>& where,
                const std::function<bool()>& followed, int limitMs) {
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        const ScreenPoint at = where();
        x.MovePointer(at.x, at.y);
        usleep(300000);
        x.ClickLeft(at.x, at.y, kPressHoldMs);
        if (game.WaitFor(followed, limitMs / kTitleClickAttempts)) return true;
    }
    return false;
}

// The first start on a display, with nothing remembered in "config/savedest",
// choosing a folder of the player's own: the first dialog shows (its box,
// measured on the X server's screen, is the size of its template), a click
// on "セーブ先フォルダーのカスタマイズ" brings the second dialog, a click on
// "任意のフォルダーを指定" and one on "フォルダーを参照..." the folder picker
// over it; there the path of an empty folder in the home is typed into the
// picker's edit (clicked, then Ctrl+A), and a click on its OK and one on
// "決定してゲーム起動" start the game: its opening, shortened by Return while
// its logo stands, then its title. A click on "start",
// Return through the pages up to the story's first page (the name dialog
// too), F1 and a click on the quick-slot menu's first row write
// "QUICKSAVE/qsave01.sav" inside the chosen folder and no other quick save.
// After the close the configuration remembers the folder, and a second start
// goes straight to its title (its opening shortened as before) without
// asking.
TEST_F(GameXvfbFirstRunTest, AFolderOfThePlayersOwnChosenInThePickerTakesTheSaves) {
    XClient& x = X();
    TempHome home;
    const std::filesystem::path chosen = std::filesystem::path(home.Home()) / "my-saves";
    std::filesystem::create_directories(chosen);
    GameProcess game(home);
    game.ForgetSaveFolder();
    const std::vector<std::string> display = GameEnvironment();
    const auto shown = [&](DialogSize size) { return FindDialog(x, size.width, size.height); };
    const auto isShown = [&](DialogSize size) {
        return [&x, size] { return FindDialog(x, size.width, size.height).has_value(); };
    };
    const ScreenPoint aside{5, kStripHeight + 5};

    ASSERT_TRUE(game.Start({}, display));
    bool titleFirst = false;
    ASSERT_TRUE(game.WaitFor(
        [&] {
            titleFirst = titleFirst || ShowsTitle(x);
            return isShown(kIsDefaultDialog)();
        },
        kTitleLimitMs))
        << "no dialog asked where saves go\n" << game.Errors();
    EXPECT_FALSE(titleFirst);

    // The controls' places come from the dialog found at the time of each
    // click (the pointer first leaves the dialog, so no tooltip covers it).
    const auto control = [&](DialogSize size, int left, int top, int width, int height) {
        return [&, size, left, top, width, height] {
            x.MovePointer(aside.x, aside.y);
            usleep(100000);
            const std::optional<DialogOnScreen> dialog = shown(size);
            return dialog ? dialog->Middle(left, top, width, height) : aside;
        };
    };
    ASSERT_TRUE(ClickUntil(x, game, control(kIsDefaultDialog, 14, 130, 278, 21), isShown(kCustomizeDialog),
                           kTitleLimitMs))
        << "\"セーブ先フォルダーのカスタマイズ\" did not open the second dialog\n" << game.Errors();

    // "任意のフォルダーを指定" enables "フォルダーを参照...": the click on the
    // radio button's label, then the one on the button, again when no picker
    // followed.
    bool picker = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !picker; ++attempt) {
        x.MovePointer(aside.x, aside.y);
        usleep(100000);
        const std::optional<DialogOnScreen> dialog = shown(kCustomizeDialog);
        ASSERT_TRUE(dialog) << "the second dialog went\n" << game.Errors();
        const ScreenPoint radio = dialog->At(23, 76, 10, 30);
        x.MovePointer(radio.x, radio.y);
        usleep(300000);
        x.ClickLeft(radio.x, radio.y, kPressHoldMs);
        usleep(500000);
        picker = ClickUntil(x, game, control(kCustomizeDialog, 300, 82, 94, 19), isShown(kPickerDialog),
                            kTitleLimitMs / 2);
    }
    ASSERT_TRUE(picker) << "\"フォルダーを参照...\" did not open the folder picker\n" << game.Errors();

    // The edit takes the typed path in place of the home shown there.
    const std::optional<DialogOnScreen> pickerBox = shown(kPickerDialog);
    ASSERT_TRUE(pickerBox);
    const ScreenPoint edit = pickerBox->Middle(52, 7, 221, 14);
    x.MovePointer(edit.x, edit.y);
    usleep(300000);
    x.ClickLeft(edit.x, edit.y, kPressHoldMs);
    usleep(500000);
    x.PressWith("Control_L", "a", kPressHoldMs);
    usleep(300000);
    x.TypeText(chosen.string());
    usleep(static_cast<useconds_t>(chosen.string().size()) * 80000 + 1000000);
    ASSERT_TRUE(ClickUntil(x, game, control(kPickerDialog, 160, 177, 54, 16), isShown(kCustomizeDialog),
                           kTitleLimitMs / 2))
        << "OK did not close the folder picker on the typed folder\n" << game.Errors();

    ASSERT_TRUE(ClickUntil(x, game, control(kCustomizeDialog, 300, 161, 94, 22),
                           [&] { return !isShown(kCustomizeDialog)() && !ShowsDialog(x); }, kTitleLimitMs))
        << "\"決定してゲーム起動\" did not start the game\n" << FilesUnder(home) << game.Errors();
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs))
        << "the title did not follow \"決定してゲーム起動\"\n" << FilesUnder(home) << game.Errors();

    // A game, up to the story's first page, and the quick save there.
    bool started = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !started; ++attempt) {
        ClickTitleButton(x, 0);
        started = game.WaitFor([&] { return !ShowsTitle(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(started) << "\"start\" did not leave the title\n" << game.Errors();
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    bool atSchool = false;
    for (int waited = 0; waited < kRunLimitMs / 2 && !atSchool && !game.HasEnded(); waited += kInputEveryMs) {
        atSchool = game.WaitFor([&] { return Shows(x, school); }, kInputEveryMs);
        if (!atSchool) x.PressReturn(kPressHoldMs);
    }
    ASSERT_TRUE(atSchool) << "the story's first page did not show\n" << game.Errors();
    bool menu = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !menu; ++attempt) {
        x.PressKey("F1", kPressHoldMs);
        menu = game.WaitFor([&] { return ShowsQuickSlotRows(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(menu) << "F1 showed no quick-slot menu\n" << game.Errors();
    const ScreenPoint row1 = OnScreen(kQuickSlotSaveList.left + 200, QuickSlotRowMiddleY(0));
    x.MovePointer(row1.x, row1.y);
    usleep(300000);
    x.ClickLeft(row1.x, row1.y, kPressHoldMs);
    const std::filesystem::path quickSave = chosen / "QUICKSAVE" / "qsave01.sav";
    EXPECT_TRUE(game.WaitFor([&] { return std::filesystem::is_regular_file(quickSave); }, kFileLimitMs))
        << "no " << quickSave << "; the home holds:\n" << FilesUnder(home) << game.Errors();
    x.MovePointer(sky.x, sky.y);
    game.WaitFor([&] { return !ShowsQuickSlotRows(x); }, kTitleClickWaitMs);
    QuitByClose(x, game);
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
    EXPECT_EQ(SavesNamed(home, "qsave"), 1) << FilesUnder(home);
    const std::string config = GameProcess::ReadText(game.UserFolder() / "config.cfg");
    EXPECT_TRUE(config.find("savedest=" + chosen.string() + "\n") != std::string::npos ||
                config.find("savedest=" + chosen.string() + "\r\n") != std::string::npos)
        << config;
    // The close during the page left its abort save in the chosen folder
    // too; it goes, so that the second start offers no resume and shows
    // whether it asks where saves go.
    const std::vector<std::filesystem::path> aborts = FilesIn(home, "AUTOSAVE", "abort", ".sav");
    ASSERT_EQ(aborts.size(), 1u) << FilesUnder(home);
    EXPECT_EQ(aborts[0].parent_path().parent_path(), chosen);
    std::filesystem::remove(aborts[0]);

    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    bool asked = false;
    EXPECT_TRUE(game.WaitFor(
        [&] {
            asked = asked || ShowsDialog(x);
            return ShowsTitle(x);
        },
        kTitleLimitMs))
        << "the second start did not reach its title\n" << game.Errors();
    EXPECT_FALSE(asked);
    QuitByClose(x, game);
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// A stand-in for the desktop's "xdg-open" in a folder of the home put first
// on PATH: it writes each folder it is asked to open as a line of a file.
class FolderOpenerStandIn {
public:
    explicit FolderOpenerStandIn(const TempHome& home)
        : m_bin(std::filesystem::path(home.Root()) / "bin"), m_record(std::filesystem::path(home.Root()) / "opened.txt") {
        std::filesystem::create_directories(m_bin);
        const std::filesystem::path script = m_bin / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_record.string() << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    std::string PathVariable() const {
        const char* path = std::getenv("PATH");
        return "PATH=" + m_bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    // The folders opened so far, one a line.
    std::string Opened() const { return GameProcess::ReadText(m_record); }

private:
    std::filesystem::path m_bin;
    std::filesystem::path m_record;
};

// The desktop entry's folder actions ("open_savefolder",
// "open_picturefolder") on a first run, nothing remembered: the question
// where saves go shows in the game's window as at a first start, and each
// answer ends the program, none bringing its box back. Return on the first
// dialog (its box found on the screen) takes the default folder: the
// configuration remembers it, that folder (the save folder, or its
// "screenshot" folder) is opened, and the program ends with status 0. For a
// player with no folder the game can name (a home whose name Shift-JIS
// cannot write) the box saying so comes instead: Esc cancels it, the cancel
// message follows, and Return on it ends the program with status 0, nothing
// opened and nothing remembered.
TEST_F(GameXvfbFirstRunTest, AFolderActionOnAFirstRunAsksWhereSavesGoOpensTheFolderAndEnds) {
    XClient& x = X();
    struct Case {
        const char* command;
        bool folderNamed;
        const char* openedTail;  // the end of the folder opened; null: none
    };
    const Case cases[] = {
        {"open_savefolder", true, reinterpret_cast<const char*>(u8"/ブライトケトル 体験版/")},
        {"open_picturefolder", true, "/screenshot/"},
        {"open_savefolder", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.folderNamed ? "" : ", no folder named"));
        TempHome home;
        GameProcess game(home);
        game.ForgetSaveFolder();
        const FolderOpenerStandIn opener(home);
        std::vector<std::string> variables = GameEnvironment();
        variables.push_back(opener.PathVariable());
        if (!c.folderNamed) {
            const std::string unnamable = home.Root() + "/\xF0\x9F\x98\x80";
            std::filesystem::create_directories(unnamable);
            variables.push_back("HOME=" + unnamable);
            variables.push_back("XDG_DATA_HOME=" + unnamable + "/data");
        }
        ASSERT_TRUE(game.Start({c.command}, variables));
        x.MovePointer(kClientWidth / 2, 5);
        if (c.folderNamed) {
            ASSERT_TRUE(game.WaitFor([&] { return FindDialog(x, kIsDefaultDialog.width, kIsDefaultDialog.height).has_value(); },
                                     kTitleLimitMs))
                << "no dialog asked where saves go\n" << game.Errors() << game.State();
            x.PressReturn(kPressHoldMs);
        } else {
            ASSERT_TRUE(game.WaitFor([&] { return ShowsDialog(x); }, kTitleLimitMs))
                << "no box said no folder could be named\n" << game.Errors() << game.State();
            x.PressKey("Escape", kPressHoldMs);
            for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
                game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
                x.PressReturn(kPressHoldMs);
            }
        }
        EXPECT_EQ(game.Finish(60), 0) << game.Errors();
        const std::string config = GameProcess::ReadText(game.UserFolder() / "config.cfg");
        if (!c.openedTail) {
            EXPECT_EQ(config.find("savedest="), std::string::npos) << config;
            usleep(500000);
            EXPECT_EQ(opener.Opened(), "");
            continue;
        }
        EXPECT_NE(config.find("savedest=<savedgame>"), std::string::npos) << config;
        std::string opened;
        PollFor([&] { return !(opened = opener.Opened()).empty(); }, kFileLimitMs);
        // One folder, under the user's data folder (Saved Games' place).
        EXPECT_EQ(opened.rfind(game.DataHome().string() + "/Pellam Soft/", 0), 0u) << opened;
        EXPECT_TRUE(opened.ends_with(std::string(c.openedTail) + "\n")) << opened;
        EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1) << opened;
    }
}

// A second start with "start_newgame" while the game shows its title is
// handed to the running game: the second start ends with status 0, and the
// title gives way to a new game (Return advances its pages until the
// story's first page, the school, shows). The window manager's close and
// Return on the quit question end it with status 0.
TEST_F(GameXvfbForwardTest, ASecondStartWithStartNewgameTakesTheTitleIntoANewGame) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    const std::vector<std::string> display = GameEnvironment();
    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                          << game.Errors() << game.State();
    EXPECT_EQ(game.RunAnother({"start_newgame"}, display), 0);
    ASSERT_TRUE(game.WaitFor([&] { return !ShowsTitle(x); }, kTitleLimitMs))
        << "the forwarded command did not leave the title\n" << game.Errors();
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    bool story = false;
    for (int waited = 0; waited < kRunLimitMs && !story && !game.HasEnded(); waited += kInputEveryMs) {
        x.PressReturn(kPressHoldMs);
        story = game.WaitFor([&] { return Shows(x, school); }, kInputEveryMs);
    }
    EXPECT_TRUE(story) << "the new game's story did not show\n" << game.Errors();
    x.CloseWindows();
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts * 3 && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// Two starts of one user with one home but two runtime folders (a desktop
// session and a shell without XDG_RUNTIME_DIR): they would share the saves,
// so the second says that the game is already running and ends with 0, and
// the first plays on with its title.
TEST_F(GameXvfbForwardTest, ASecondStartFromAnotherRuntimeFolderSaysTheGameIsRunning) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    const std::vector<std::string> display = GameEnvironment();
    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                          << game.Errors() << game.State();
    const std::filesystem::path otherRuntime = std::filesystem::path(home.Root()) / "other-runtime";
    std::filesystem::create_directories(otherRuntime);
    std::filesystem::permissions(otherRuntime, std::filesystem::perms::owner_all);
    // Headless, so that its box answers itself on stderr.
    EXPECT_EQ(game.RunAnother({}, {"XDG_RUNTIME_DIR=" + otherRuntime.string(), "SDL_VIDEODRIVER=dummy"}), 0);
    EXPECT_NE(game.Errors().find(reinterpret_cast<const char*>(u8"ゲームは既に起動しています。")), std::string::npos)
        << game.Errors();
    EXPECT_FALSE(game.HasEnded()) << game.State();
    EXPECT_TRUE(ShowsTitle(x)) << "the first game plays on";
    game.Signal(SIGKILL);
    game.Finish(10);
}

// The game's message box on the screen: its light edge (the common window's
// frame) left and right of the middle on the box's middle row, 40 pixels of
// the frame above the screen's middle, and above and below that row in the
// middle column, both pairs centred on the box's place.
bool ShowsCentredMessageBox(XClient& x) {
    const std::vector<std::uint32_t> shot = x.Screenshot();
    const auto edge = [&](int sx, int sy) {
        const std::size_t at = static_cast<std::size_t>(sy) * static_cast<std::size_t>(x.Width()) + sx;
        return at < shot.size() && Near(shot[at], kCommonPanelEdge & 0xFFFFFFu, 24);
    };
    const ScreenPoint middle = OnScreen(kFrameWidth / 2, kFrameHeight / 2 - 40);
    int left = -1;
    int right = -1;
    for (int sx = 0; sx < kClientWidth; ++sx)
        if (edge(sx, middle.y)) {
            if (left < 0) left = sx;
            right = sx;
        }
    int top = -1;
    int bottom = -1;
    for (int sy = kStripHeight; sy < kStripHeight + kClientHeight; ++sy)
        if (edge(middle.x, sy)) {
            if (top < 0) top = sy;
            bottom = sy;
        }
    return left >= 0 && top >= 0 && right - left > 40 && bottom - top > 20 &&
           std::abs((left + right) / 2 - middle.x) <= 3 && std::abs((top + bottom) / 2 - middle.y) <= 3;
}

// A second start with "load:" and the kind code of a normal save, naming a
// file that does not exist, while the game shows its title: the second start
// ends with status 0, the title gives way to the game's message box (the
// load failed) in the middle of the screen, and the title comes back; the
// window manager's close and Return on the quit question end the game with
// status 0.
TEST_F(GameXvfbForwardTest, ASecondStartLoadingAMissingFileShowsTheFailureAndTheTitleAgain) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    const std::vector<std::string> display = GameEnvironment();
    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                          << game.Errors() << game.State();
    const std::string missing = home.Root() + "/nowhere/save.dat";
    EXPECT_EQ(game.RunAnother({"load:n00" + missing}, display), 0);
    EXPECT_TRUE(game.WaitFor([&] { return !ShowsTitle(x) && ShowsCentredMessageBox(x); }, kTitleLimitMs))
        << "no message box showed\n" << game.Errors();
    EXPECT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not come back\n"
                                                                          << game.Errors();
    EXPECT_FALSE(ShowsCentredMessageBox(x));
    x.CloseWindows();
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts * 3 && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// The backlog's page list, shown: the thumbnail frame of the newest entry
// (the page on screen, lowest in the page area) stands at its place.
bool ShowsPageList(XClient& x) {
    const std::int32_t entryTop = kHistoryPageArea.bottom - kHistoryPageCellHeight;
    const std::int32_t frameLeft = kHistoryPageArea.left + kHistoryPageThumb.left - kHistoryThumbFrameInner.left;
    const std::int32_t column = frameLeft + kHistoryThumbFrameInner.left / 2;
    for (std::int32_t y = entryTop + 40; y < entryTop + 160; y += 4) {
        const ScreenPoint at = OnScreen(column, y);
        if (Near(x.PixelAt(at.x, at.y), kHistoryThumbFrameColour & 0xFFFFFFu, 16)) return true;
    }
    return false;
}

// Return plays the game; on the first page that shows the school, Page Up
// opens the backlog and a click on its "mode" button shows the page list,
// which takes a wheel notch and a click on an older entry without leaving
// the backlog; Esc gives the page back, the control skip passes the pages up
// to the name dialog and Return plays on to the end. Every
// step waits for what the screen shows, never for a time.
TEST_F(GameXvfbKeyboardTest, TheBacklogsModeButtonShowsThePageListAndEscGivesThePageBack) {
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    const auto middle = [](const LayoutRect& area, std::uint32_t colour) {
        return Marker{(area.left + area.right) / 2, (area.top + area.bottom) / 2, colour & 0xFFFFFFu};
    };
    const std::vector<Marker> backlog = {middle(kHistoryMarkerA, kHistoryMarkerColourA),
                                         middle(kHistoryMarkerB, kHistoryMarkerColourB)};
    const LayoutRect modeButton = HistoryToolButtonRect(4);
    const ScreenPoint mode = OnScreen(kHistoryToolbarCorner.left + (modeButton.left + modeButton.right) / 2,
                                      kHistoryToolbarCorner.top + (modeButton.top + modeButton.bottom) / 2);
    // The middle of the entry above the newest: an older page's text.
    const ScreenPoint older = OnScreen(kHistoryPageArea.left + kHistoryPageText.left + 200,
                                       kHistoryPageArea.bottom - 2 * kHistoryPageCellHeight - 10 + 100);
    const ScreenPoint area = OnScreen((kHistoryPageArea.left + kHistoryPageArea.right) / 2,
                                      (kHistoryPageArea.top + kHistoryPageArea.bottom) / 2);
    enum class Step { kPlaying, kOpening, kListing, kLooking, kClosing, kDone };
    Step step = Step::kPlaying;
    int calls = 0;
    bool listShown = false;
    bool listStayed = false;
    bool pageBack = false;
    HeldSkipToTheNameDialog skip;
    const auto clickResting = [](XClient& x, ScreenPoint at) {
        x.MovePointer(at.x, at.y);
        usleep(300000);
        x.ClickLeft(at.x, at.y, kPressHoldMs);
    };
    PlayToTheEnd(X(), GameEnvironment(), kBranches[0], TitleBy::kNewGameAndClose, [&](XClient& x) {
        if (calls++ == 0) x.MovePointer(sky.x, sky.y);
        switch (step) {
            case Step::kPlaying:
                if (!Shows(x, school)) break;
                x.PressKey("Prior", kPressHoldMs);
                step = Step::kOpening;
                calls = 1;
                return;
            case Step::kOpening:
                if (Shows(x, backlog)) {
                    clickResting(x, mode);
                    step = Step::kListing;
                    calls = 1;
                } else if (calls % 25 == 0) {
                    x.PressKey("Prior", kPressHoldMs);  // not heard: once more
                }
                return;
            case Step::kListing:
                if (ShowsPageList(x)) {
                    listShown = true;
                    x.MovePointer(area.x, area.y);
                    x.Click(4, area.x, area.y, kPressHoldMs);  // one notch toward older pages
                    step = Step::kLooking;
                    calls = 1;
                } else if (calls % 50 == 0 && Shows(x, backlog)) {
                    clickResting(x, mode);  // not heard: once more
                }
                return;
            case Step::kLooking:
                // A click on an older entry shows that page in the screen's
                // windows; the backlog stays.
                clickResting(x, older);
                listStayed = Shows(x, backlog);
                x.MovePointer(sky.x, sky.y);
                x.PressKey("Escape", kPressHoldMs);
                step = Step::kClosing;
                calls = 1;
                return;
            case Step::kClosing:
                if (!Shows(x, backlog) && !ShowsPageList(x) && Shows(x, school)) {
                    pageBack = true;
                    step = Step::kDone;
                    break;
                }
                if (calls % 25 == 0) x.PressKey("Escape", kPressHoldMs);
                return;
            case Step::kDone:
                if (skip.Passing(x)) return;
                break;
        }
        x.PressReturn(kPressHoldMs);
    });
    EXPECT_TRUE(listShown) << "\"mode\" showed no page list";
    EXPECT_TRUE(listStayed) << "a click on an entry left the backlog";
    EXPECT_TRUE(pageBack) << "Esc did not give the page back";
}

INSTANTIATE_TEST_SUITE_P(Xvfb, GameXvfbTest, ::testing::ValuesIn(kBranches),
                         [](const ::testing::TestParamInfo<Branch>& info) { return std::string(info.param.name); });

// X key symbols of the keys the system menu is driven with.
constexpr unsigned long kKeyDown = 0xFF54;
// Keys and buttons held long enough for a frame of a loaded machine under
// the sanitizers to see them down.
constexpr unsigned long kKeyHoldMs = 250;

// The opening shows the brand logo, then the caution screen, then the title.
// In the game a right click opens the system menu at the pointer (its frame
// covers what was there), the arrow keys and Return choose "ウィンドウ消去",
// which hides the message window, a click brings the window back, and
// "ゲーム終了" asks the window's quit question, which Return answers: the
// program ends with status 0.
TEST_F(GameXvfbOpeningTest, TheOpeningTheTitleAndTheSystemMenuShowInTurn) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    ASSERT_TRUE(game.Start({}, GameEnvironment()));

    const std::vector<Marker> logo = {MarkerOf(kBrandLogo, 1), MarkerOf(kBrandLogo, 2)};
    const std::vector<Marker> caution = {MarkerOf(kCaution, 1), MarkerOf(kCaution, 2)};
    ASSERT_TRUE(game.WaitFor([&] { return ShowsNear(x, logo, 4); }, kFirstPageLimitMs))
        << "the logo did not show\n" << game.Errors();
    ASSERT_TRUE(game.WaitFor([&] { return ShowsNear(x, caution, 4); }, kFirstPageLimitMs))
        << "the caution did not show\n" << game.Errors();
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                            << game.Errors() << game.State();
    bool started = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !started; ++attempt) {
        ClickTitleButton(x, 0);
        started = game.WaitFor([&] { return !ShowsTitle(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(started) << "\"start\" did not leave the title\n" << game.Errors();
    // The first page has faded in and its message window stands.
    game.WaitFor([] { return false; }, 5000);

    // The menu opens at the pointer: its frame covers a point just inside
    // its top-left corner.
    const ScreenPoint pointer = OnScreen(600, 300);
    const ScreenPoint insideMenu = OnScreen(600 + 40, 300 + 30);
    // A row along the message window's top, right of the name plate and
    // above the text.
    const auto windowRow = [&x] {
        std::vector<std::uint32_t> row;
        for (std::int32_t fx = 900; fx <= 1600; fx += 100) {
            const ScreenPoint at = OnScreen(fx, kTextWindowRect.top + 10);
            row.push_back(x.PixelAt(at.x, at.y));
        }
        return row;
    };
    const auto rowNear = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (!Near(a[i], b[i], 8)) return false;
        return a.size() == b.size();
    };
    const std::uint32_t sceneThere = x.PixelAt(insideMenu.x, insideMenu.y);
    const std::vector<std::uint32_t> windowShown = windowRow();
    bool opened = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !opened; ++attempt) {
        x.Click(3, pointer.x, pointer.y, kKeyHoldMs);
        opened = game.WaitFor([&] { return x.PixelAt(insideMenu.x, insideMenu.y) != sceneThere; }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(opened) << "the system menu did not show at the pointer\n" << game.Errors();
    game.WaitFor([] { return false; }, 1000);
    // The first arrow focuses "ゲーム中断", the second "ウィンドウ消去".
    for (int i = 0; i < 2; ++i) {
        x.PressKey(kKeyDown, kKeyHoldMs);
        game.WaitFor([] { return false; }, 500);
    }
    x.PressReturn(kKeyHoldMs);
    ASSERT_TRUE(game.WaitFor([&] { return !rowNear(windowRow(), windowShown); }, 5000))
        << "the message window stayed\n" << game.Errors();
    game.WaitFor([] { return false; }, 1000);
    const std::vector<std::uint32_t> windowHidden = windowRow();
    // The window stands again (the click may also have let the page go on,
    // so its look is not compared with the earlier one). A click shorter
    // than a frame of a loaded machine goes unseen: the test clicks again.
    bool back = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !back; ++attempt) {
        x.ClickLeft(pointer.x, pointer.y, kKeyHoldMs);
        back = game.WaitFor([&] { return !rowNear(windowRow(), windowHidden); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(back) << "the message window did not come back\n" << game.Errors();

    // "ゲーム終了" is the seventh item; the quit question's box takes Return.
    game.WaitFor([] { return false; }, 1000);
    const std::uint32_t beforeMenu = x.PixelAt(insideMenu.x, insideMenu.y);
    opened = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !opened; ++attempt) {
        x.Click(3, pointer.x, pointer.y, kKeyHoldMs);
        opened = game.WaitFor([&] { return x.PixelAt(insideMenu.x, insideMenu.y) != beforeMenu; }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(opened) << "the system menu did not open again\n" << game.Errors();
    game.WaitFor([] { return false; }, 1000);
    for (int i = 0; i < 7; ++i) {
        x.PressKey(kKeyDown, kKeyHoldMs);
        game.WaitFor([] { return false; }, 500);
    }
    x.PressReturn(kKeyHoldMs);
    game.WaitFor([] { return false; }, kTitleClickWaitMs / 2);
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// --- The window's menu strip ---

constexpr std::uint32_t kStripColour = 0xF0F0F0;
constexpr std::uint32_t kEnabledInk = 0x000000;
constexpr std::uint32_t kDisabledInk = 0x808080;
constexpr std::uint32_t kDropDownColour = 0xFFFFFF;
// Columns of ink closer than this belong to one item's text (two items'
// texts lie twice an item's padding of 6 apart, at least).
constexpr int kGlyphGap = 8;

std::uint32_t At(const std::vector<std::uint32_t>& shot, int width, int x, int y) {
    return shot[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

// One item's text on the strip: its columns, and whether it holds the ink
// of an enabled item (black) or only that of a disabled one (grey).
struct StripText {
    int left = 0;
    int right = 0;
    bool enabledInk = false;
    bool disabledInk = false;
    int Middle() const { return (left + right) / 2; }
};

// The texts along the strip: the runs of columns holding anything but the
// strip's colour, joined across the gaps between glyphs.
std::vector<StripText> StripTexts(XClient& x) {
    const std::vector<std::uint32_t> shot = x.Screenshot();
    std::vector<StripText> texts;
    if (shot.size() != static_cast<std::size_t>(x.Width()) * static_cast<std::size_t>(x.Height())) return texts;
    for (int column = 0; column < kClientWidth; ++column) {
        bool ink = false;
        bool enabled = false;
        bool disabled = false;
        for (int row = 0; row < kStripHeight; ++row) {
            const std::uint32_t pixel = At(shot, x.Width(), column, row);
            ink = ink || pixel != kStripColour;
            enabled = enabled || pixel == kEnabledInk;
            disabled = disabled || pixel == kDisabledInk;
        }
        if (!ink) continue;
        if (texts.empty() || column - texts.back().right > kGlyphGap) texts.push_back({column, column, false, false});
        texts.back().right = column + 1;
        texts.back().enabledInk = texts.back().enabledInk || enabled;
        texts.back().disabledInk = texts.back().disabledInk || disabled;
    }
    return texts;
}

bool ShowsStrip(XClient& x) {
    for (int row : {0, kStripHeight / 2, kStripHeight - 1})
        if (x.PixelAt(kClientWidth - 3, row) != kStripColour) return false;
    return true;
}

// A drop-down (white inside its grey frame) hangs below the item's text:
// white from `top` down. One opened by a key has its first item highlighted,
// so the white is looked for beside the second item's text instead.
constexpr int kDropDownTop = kStripHeight + 4;
constexpr int kKeyedDropDownTop = kStripHeight + 30;
bool DropDownBelow(XClient& x, const StripText& item, int top = kDropDownTop) {
    for (const ScreenPoint at :
         {ScreenPoint{item.left, top}, ScreenPoint{item.left + 8, top}, ScreenPoint{item.left, top + 8}})
        if (x.PixelAt(at.x, at.y) != kDropDownColour) return false;
    return true;
}

// A drawn box (white body) stands in the middle of the client.
bool BoxInTheMiddle(XClient& x) {
    const std::vector<std::uint32_t> shot = x.Screenshot();
    if (shot.size() != static_cast<std::size_t>(x.Width()) * static_cast<std::size_t>(x.Height())) return false;
    const int middleX = kClientWidth / 2;
    const int middleY = kStripHeight + kClientHeight / 2;
    int white = 0;
    int all = 0;
    for (int y = middleY - 30; y < middleY + 30; y += 2)
        for (int fx = middleX - 100; fx < middleX + 100; fx += 2, ++all)
            white += At(shot, x.Width(), fx, y) == kDropDownColour ? 1 : 0;
    return white * 2 > all;
}

// The first of a run of points of the colour on the screen (a control drawn
// in it); {-1, -1} when there are fewer than `least`.
ScreenPoint FindColour(XClient& x, std::uint32_t colour, int least = 60) {
    const std::vector<std::uint32_t> shot = x.Screenshot();
    if (shot.size() != static_cast<std::size_t>(x.Width()) * static_cast<std::size_t>(x.Height())) return {-1, -1};
    ScreenPoint first{-1, -1};
    int count = 0;
    for (int y = 0; y < x.Height(); ++y)
        for (int fx = 0; fx < x.Width(); ++fx) {
            if (At(shot, x.Width(), fx, y) != (colour & 0xFFFFFFu)) continue;
            if (count++ == 0) first = {fx, y};
        }
    return count >= least ? first : ScreenPoint{-1, -1};
}

// Clicks the item's text until its drop-down hangs below it (a click
// shorter than a frame of a loaded machine goes unseen).
bool OpenMenu(XClient& x, GameProcess& game, const StripText& item) {
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        if (DropDownBelow(x, item)) return true;
        x.ClickLeft(item.Middle(), kStripHeight / 2, kPressHoldMs);
        if (game.WaitFor([&] { return DropDownBelow(x, item); }, kTitleClickWaitMs)) return true;
    }
    return false;
}

// The drop-down's item of the mnemonic chosen by its key.
bool ChooseByKey(XClient& x, GameProcess& game, const StripText& menu, const char* key,
                 const std::function<bool()>& done) {
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        if (done()) return true;
        if (!OpenMenu(x, game, menu)) return false;
        x.PressKey(key, kPressHoldMs);
        if (game.WaitFor(done, kTitleClickWaitMs * 2)) return true;
    }
    return false;
}

// A row along the message window's top, right of the name plate.
std::vector<std::uint32_t> MessageWindowRow(XClient& x) {
    std::vector<std::uint32_t> row;
    for (std::int32_t fx = 900; fx <= 1600; fx += 100) {
        const ScreenPoint at = OnScreen(fx, kTextWindowRect.top + 10);
        row.push_back(x.PixelAt(at.x, at.y));
    }
    return row;
}

bool RowsNear(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!Near(a[i], b[i], 8)) return false;
    return a.size() == b.size();
}

// Waits until `read` gives the same reading (by `alike`) three times
// running, 300 ms apart; `last` holds the last reading.
template <typename Read, typename Alike>
bool ReadingAtRest(GameProcess& game, std::vector<std::uint32_t>& last, Read read, Alike alike) {
    constexpr int kPauseMs = 300;
    int same = 0;
    for (int waited = 0; waited < kFirstPageLimitMs && !game.HasEnded(); waited += kPauseMs) {
        const std::vector<std::uint32_t> now = read();
        same = alike(now, last) ? same + 1 : 0;
        last = now;
        if (same >= 3) return true;
        usleep(kPauseMs * 1000);
    }
    return false;
}

// Waits for the page at rest: the row reads the same three times running;
// `row` holds its last reading.
bool SteadyRow(XClient& x, GameProcess& game, std::vector<std::uint32_t>& row) {
    return ReadingAtRest(game, row, [&x] { return MessageWindowRow(x); }, RowsNear);
}

TEST_F(GameXvfbMenuTest, TheStripAboveTheGameDrivesItThroughItsMenus) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    ASSERT_TRUE(game.Start({}, GameEnvironment()));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                            << game.Errors() << game.State();

    // The strip above the title: its colour and the six menus' texts,
    // "ゲーム(&G)" grey at the first title.
    std::vector<StripText> strip;
    ASSERT_TRUE(game.WaitFor(
        [&] {
            strip = StripTexts(x);
            return ShowsStrip(x) && strip.size() == 6;
        },
        kFirstPageLimitMs))
        << strip.size() << " texts on the strip\n" << game.Errors();
    EXPECT_TRUE(strip[0].disabledInk && !strip[0].enabledInk) << "ゲーム(&G) is grey";
    for (std::size_t i = 1; i < strip.size(); ++i) EXPECT_TRUE(strip[i].enabledInk) << "menu " << i;
    const StripText gameMenu = strip[0];
    const StripText saveMenu = strip[1];
    const StripText viewMenu = strip[3];
    const StripText helpMenu = strip[5];

    // A click on the grey "ゲーム(&G)" opens nothing (given the time a
    // drop-down takes to show once its click is seen).
    x.ClickLeft(gameMenu.Middle(), kStripHeight / 2, kPressHoldMs);
    EXPECT_FALSE(game.WaitFor([&] { return DropDownBelow(x, gameMenu); }, kTitleClickWaitMs / 2))
        << "the grey menu opened";

    // "セーブ(&S)" then "セーブ設定(&C)..." opens the configuration sheet at
    // once at its system page (its two links in their colour); Esc, with the
    // pointer on the sheet, closes it.
    ScreenPoint link{-1, -1};
    ASSERT_TRUE(ChooseByKey(x, game, saveMenu, "c", [&] {
        link = FindColour(x, platform::ui_theme::kLinkColour);
        return link.x >= 0;
    })) << "セーブ設定(&C)... showed no system page\n"
        << game.Errors();
    x.MovePointer(link.x, link.y);
    bool sheetClosed = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !sheetClosed; ++attempt) {
        x.PressKey("Escape", kPressHoldMs);
        sheetClosed = game.WaitFor([&] { return FindColour(x, platform::ui_theme::kLinkColour).x < 0; },
                                   kTitleClickWaitMs);
    }
    ASSERT_TRUE(sheetClosed) << "Esc left the sheet open\n" << game.Errors();
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleClickWaitMs)) << game.Errors();

    bool started = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !started; ++attempt) {
        ClickTitleButton(x, 0);
        started = game.WaitFor([&] { return !ShowsTitle(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(started) << "\"start\" did not leave the title\n" << game.Errors();
    // In the game "ゲーム(&G)" works.
    ASSERT_TRUE(game.WaitFor(
        [&] {
            const std::vector<StripText> texts = StripTexts(x);
            return texts.size() == 6 && texts[0].enabledInk;
        },
        kFirstPageLimitMs))
        << "ゲーム(&G) stayed grey in the game\n" << game.Errors();

    const auto windowRow = [&x] { return MessageWindowRow(x); };
    const auto rowNear = RowsNear;
    const auto steadyRow = [&](std::vector<std::uint32_t>& row) { return SteadyRow(x, game, row); };
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(steadyRow(shown)) << "the page did not settle\n" << game.Errors();
    ASSERT_TRUE(ChooseByKey(x, game, viewMenu, "h", [&] { return !rowNear(windowRow(), shown); }))
        << "テキストウィンドウ消去(&H) left the message window\n" << game.Errors();
    std::vector<std::uint32_t> hidden = windowRow();
    ASSERT_TRUE(steadyRow(hidden)) << game.Errors();
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    bool back = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !back; ++attempt) {
        x.ClickLeft(sky.x, sky.y, kPressHoldMs);
        back = game.WaitFor([&] { return !rowNear(windowRow(), hidden); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(back) << "the message window did not come back\n" << game.Errors();

    // The version box, closed by Return.
    ASSERT_TRUE(ChooseByKey(x, game, helpMenu, "a", [&] { return BoxInTheMiddle(x); }))
        << "no version box\n" << game.Errors();
    bool closed = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !closed; ++attempt) {
        x.PressReturn(kPressHoldMs);
        closed = game.WaitFor([&] { return !BoxInTheMiddle(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(closed) << "Return left the version box\n" << game.Errors();

    // "終了(&X)": the quit question, answered by Return.
    ASSERT_TRUE(ChooseByKey(x, game, gameMenu, "x", [&] { return BoxInTheMiddle(x); }))
        << "no quit question\n" << game.Errors();
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// --- The configuration sheet from the menu strip ---

// The view page holds three track bars, the sound page eight; the other
// pages fewer, none of them three or eight.
constexpr std::size_t kViewPageThumbs = 3;
constexpr std::size_t kSoundPageThumbs = 8;

// The track bars' thumbs on the screen: the blobs of the thumb's colour,
// each by its top-left point, top to bottom and left to right.
std::vector<ScreenPoint> Thumbs(XClient& x) {
    constexpr int kLeastPoints = 40;
    const std::vector<std::uint32_t> shot = x.Screenshot();
    std::vector<ScreenPoint> thumbs;
    const int width = x.Width();
    if (shot.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(x.Height())) return thumbs;
    const std::uint32_t colour = platform::ui_theme::kThumbColour & 0xFFFFFFu;
    std::vector<bool> seen(shot.size(), false);
    for (std::size_t start = 0; start < shot.size(); ++start) {
        if (seen[start] || shot[start] != colour) continue;
        std::vector<std::size_t> open = {start};
        seen[start] = true;
        int points = 0;
        ScreenPoint corner{width, x.Height()};
        while (!open.empty()) {
            const std::size_t at = open.back();
            open.pop_back();
            ++points;
            const int px = static_cast<int>(at % static_cast<std::size_t>(width));
            const int py = static_cast<int>(at / static_cast<std::size_t>(width));
            corner = {std::min(corner.x, px), std::min(corner.y, py)};
            const std::size_t left = px > 0 ? at - 1 : at;
            const std::size_t right = px + 1 < width ? at + 1 : at;
            const auto stride = static_cast<std::size_t>(width);
            const std::size_t up = py > 0 ? at - stride : at;
            const std::size_t down = at + stride < shot.size() ? at + stride : at;
            for (const std::size_t next : {left, right, up, down})
                if (!seen[next] && shot[next] == colour) {
                    seen[next] = true;
                    open.push_back(next);
                }
        }
        if (points >= kLeastPoints) thumbs.push_back(corner);
    }
    return thumbs;
}

// The same thumbs, each within a point or two (the focused one's frame
// covers its edge; a thumb moved by a step lies much farther).
bool SameThumbs(const std::vector<ScreenPoint>& a, const std::vector<ScreenPoint>& b) {
    constexpr int kSlack = 2;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > kSlack || std::abs(a[i].y - b[i].y) > kSlack) return false;
    return true;
}

std::string Describe(const std::vector<ScreenPoint>& thumbs) {
    std::string text;
    for (const ScreenPoint& at : thumbs) text += "(" + std::to_string(at.x) + "," + std::to_string(at.y) + ")";
    return text.empty() ? "none" : text;
}

// Esc with the pointer on the sheet (without a window manager the keys go
// to the window under the pointer) until no thumb shows.
bool CloseSheetByEsc(XClient& x, GameProcess& game, ScreenPoint onSheet) {
    x.MovePointer(onSheet.x, onSheet.y);
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        x.PressKey("Escape", kPressHoldMs);
        if (game.WaitFor([&] { return Thumbs(x).empty(); }, kTitleClickWaitMs)) return true;
    }
    return false;
}

// The strip's six texts once it shows them, with "ゲーム(&G)" in the ink
// wanted.
bool StripWithGameMenu(XClient& x, GameProcess& game, bool enabled, std::vector<StripText>& strip) {
    return game.WaitFor(
        [&] {
            strip = StripTexts(x);
            return ShowsStrip(x) && strip.size() == 6 && strip[0].enabledInk == enabled;
        },
        kFirstPageLimitMs);
}

// A point near the frame's top-left corner, beside the sheet.
constexpr std::int32_t kPageCorner = 40;

// A page shows (the frame's corner is no longer black) and its message
// window stands still.
bool PageAtRest(XClient& x, GameProcess& game) {
    const ScreenPoint corner = OnScreen(kPageCorner, kPageCorner);
    if (!game.WaitFor([&] { return x.PixelAt(corner.x, corner.y) != 0; }, kFirstPageLimitMs)) return false;
    std::vector<std::uint32_t> row;
    return SteadyRow(x, game, row);
}

bool StartFromTheTitle(XClient& x, GameProcess& game) {
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        ClickTitleButton(x, 0);
        if (game.WaitFor([&] { return !ShowsTitle(x); }, kTitleClickWaitMs)) return true;
    }
    return false;
}

// In a game "ゲーム(&G)" then "設定(&C)..." opens the sheet at its view page
// over the game, which goes on showing beside it; a click on the first
// thumb and Home move it to its start, and Return is OK. "サウンド(&S)" then
// "音量調節(&C)..." opens the sound page (its eight sliders) until Esc.
// "ゲーム(&G)" then "ゲーム中断(&B)" asks, Y answers, and the title comes
// back, where "ゲーム(&G)" now works: its "設定(&C)..." opens the view page
// at once, the thumb where OK left it. After "終了(&X)" a second start of the
// program into a new game shows, through "設定(&C)...", the thumbs where OK
// left them in the first run.
// The abort wrote "AUTOSAVE/abort" + date and time + "0.sav" (data name
// "abort"); closing the window during the second game's page writes a newer
// one, and with the limit 1 only that one stays. In this process the
// sample's player, with the game's application name, then finds it through
// the automatic-save enumerator of kind "abort" and loads it.
class GameXvfbAbortTest : public OnXvfb<SampleDataTest> {
protected:
    void TearDown() override {
        SetScenarioPlayerForTests(nullptr);
        SampleDataTest::TearDown();
    }
};

// A logout during the story: SIGTERM, as a session's end sends it before
// its SIGKILL, ends the game at once with status 0, asking nothing, and the
// abort save is written. The next start offers the resume: the title never
// shows, the sample's resume notice does (Return passes it), and the story's
// page comes back. A second SIGTERM there ends that run the same way.
TEST_F(GameXvfbAbortTest, ATerminationSignalDuringTheStoryWritesTheAbortSaveAndTheNextStartResumes) {
    XClient& x = X();
    TempHome gameHome;
    GameProcess game(gameHome);
    const std::vector<std::string> display = GameEnvironment();
    const std::vector<Marker> school = {MarkerOf(kBgSchool, 2), MarkerOf(kBgSchool, 3)};
    ASSERT_TRUE(game.Start({"start_newgame"}, display));
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    bool story = false;
    for (int waited = 0; waited < kRunLimitMs && !story && !game.HasEnded(); waited += kInputEveryMs) {
        x.PressReturn(kPressHoldMs);
        story = game.WaitFor([&] { return Shows(x, school); }, kInputEveryMs);
    }
    ASSERT_TRUE(story) << "the story did not show\n" << game.Errors() << game.State();
    std::vector<std::uint32_t> row;
    ASSERT_TRUE(SteadyRow(x, game, row)) << "the story's page did not come to rest\n" << game.Errors();

    game.Signal(SIGTERM);
    EXPECT_TRUE(game.WaitFor([&] { return game.HasEnded(); }, 30000)) << "SIGTERM alone did not end the game\n"
                                                                     << game.State();
    ASSERT_EQ(game.Finish(30), 0) << game.Errors();
    const std::vector<std::filesystem::path> aborts = FilesIn(gameHome, "AUTOSAVE", "abort", ".sav");
    ASSERT_EQ(aborts.size(), 1u) << "SIGTERM wrote no abort save\n" << game.Errors();
    EXPECT_EQ(SaveDataName(aborts[0]), "abort");

    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    bool titleShown = false;
    EXPECT_TRUE(game.WaitFor(
        [&] {
            titleShown = titleShown || ShowsTitle(x);
            return titleShown || ShowsCentredMessageBox(x);
        },
        kTitleLimitMs))
        << "the second start showed neither the title nor the resume notice\n" << game.Errors() << game.State();
    ASSERT_FALSE(titleShown) << "the second start offered no resume\n" << game.Errors();
    bool resumed = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !resumed && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        resumed = game.WaitFor([&] { return Shows(x, school); }, kTitleClickWaitMs);
    }
    EXPECT_TRUE(resumed) << "the story's page did not come back\n" << game.Errors();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
    EXPECT_EQ(FilesIn(gameHome, "AUTOSAVE", "abort", ".sav").size(), 1u);
}

TEST_F(GameXvfbAbortTest, SettingsChosenFromTheMenuOutliveARestartAndTheAbortSaveKeepsTheNewest) {
    XClient& x = X();
    TempHome gameHome;
    GameProcess game(gameHome);
    const std::vector<std::string> display = GameEnvironment();
    ASSERT_TRUE(game.Start({}, display));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                            << game.Errors() << game.State();
    std::vector<StripText> strip;
    ASSERT_TRUE(StripWithGameMenu(x, game, false, strip)) << strip.size() << " texts on the strip\n" << game.Errors();
    ASSERT_TRUE(StartFromTheTitle(x, game)) << "\"start\" did not leave the title\n" << game.Errors();
    ASSERT_TRUE(StripWithGameMenu(x, game, true, strip)) << "ゲーム(&G) stayed grey in the game\n" << game.Errors();
    const StripText gameMenu = strip[0];
    const StripText soundMenu = strip[4];
    const ScreenPoint corner = OnScreen(kPageCorner, kPageCorner);
    ASSERT_TRUE(PageAtRest(x, game)) << "no page came to rest\n" << game.Errors();

    // The sheet at its view page over the game: the frame's corner, beside
    // the sheet, still shows the page.
    const std::uint32_t cornerBefore = x.PixelAt(corner.x, corner.y);
    std::vector<ScreenPoint> defaults;
    ASSERT_TRUE(ChooseByKey(x, game, gameMenu, "c", [&] {
        defaults = Thumbs(x);
        return defaults.size() == kViewPageThumbs;
    })) << "設定(&C)... showed no view page: thumbs " << Describe(defaults) << "\n"
        << game.Errors();
    EXPECT_TRUE(Near(x.PixelAt(corner.x, corner.y), cornerBefore, 8)) << "the game beside the sheet";
    EXPECT_TRUE(ShowsStrip(x));

    // The first thumb to its start; Return is OK.
    const ScreenPoint thumb{defaults[0].x + platform::ui_theme::kThumbWidth / 2,
                            defaults[0].y + platform::ui_theme::kThumbHeight / 2};
    std::vector<ScreenPoint> chosen;
    bool moved = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !moved; ++attempt) {
        x.ClickLeft(thumb.x, thumb.y, kPressHoldMs);
        game.WaitFor([] { return false; }, 500);
        x.PressKey("Home", kPressHoldMs);
        moved = game.WaitFor(
            [&] {
                chosen = Thumbs(x);
                return chosen.size() == kViewPageThumbs && chosen[0].x < defaults[0].x;
            },
            kTitleClickWaitMs);
    }
    ASSERT_TRUE(moved) << "the thumb stayed: " << Describe(chosen) << "\n" << game.Errors();
    bool closed = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !closed; ++attempt) {
        x.PressReturn(kPressHoldMs);
        closed = game.WaitFor([&] { return Thumbs(x).empty(); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(closed) << "Return left the sheet open\n" << game.Errors();

    // The sound page from its own menu.
    std::vector<ScreenPoint> sliders;
    ASSERT_TRUE(ChooseByKey(x, game, soundMenu, "c", [&] {
        sliders = Thumbs(x);
        return sliders.size() == kSoundPageThumbs;
    })) << "音量調節(&C)... showed no sound page: thumbs " << Describe(sliders) << "\n"
        << game.Errors();
    ASSERT_TRUE(CloseSheetByEsc(x, game, sliders[0])) << "Esc left the sheet open\n" << game.Errors();

    // The abort: its question, Y, the title again; there "ゲーム(&G)" works.
    bool title = false;
    ASSERT_TRUE(OpenMenu(x, game, gameMenu)) << game.Errors();
    x.PressKey("b", kPressHoldMs);
    for (int attempt = 0; attempt < 3 * kTitleClickAttempts && !title; ++attempt) {
        game.WaitFor([] { return false; }, 1000);
        x.PressKey("y", kPressHoldMs);
        title = game.WaitFor([&] { return ShowsTitle(x); }, kTitleClickWaitMs);
    }
    ASSERT_TRUE(title) << "ゲーム中断(&B) did not give the title back\n" << game.Errors();
    ASSERT_TRUE(StripWithGameMenu(x, game, true, strip)) << "ゲーム(&G) grey at the title after a game\n"
                                                         << game.Errors();
    std::vector<ScreenPoint> again;
    ASSERT_TRUE(ChooseByKey(x, game, gameMenu, "c", [&] {
        again = Thumbs(x);
        return again.size() == kViewPageThumbs;
    })) << "設定(&C)... at the title showed no view page\n" << game.Errors();
    EXPECT_TRUE(SameThumbs(again, chosen)) << Describe(again) << " after OK's " << Describe(chosen);
    ASSERT_TRUE(CloseSheetByEsc(x, game, again[0])) << game.Errors();

    ASSERT_TRUE(ChooseByKey(x, game, gameMenu, "x", [&] { return BoxInTheMiddle(x); }))
        << "no quit question\n" << game.Errors();
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    ASSERT_EQ(game.Finish(30), 0) << game.Errors();
    const std::vector<std::filesystem::path> firstAborts = FilesIn(gameHome, "AUTOSAVE", "abort", ".sav");
    ASSERT_EQ(firstAborts.size(), 1u) << "ゲーム中断(&B) wrote no abort save";
    EXPECT_TRUE(NameMatches(firstAborts[0], "abort##############0.sav")) << firstAborts[0];
    EXPECT_EQ(SaveDataName(firstAborts[0]), "abort");

    // The second start goes straight into a new game ("start_newgame", so
    // that it does not offer to resume the aborted one); there "設定(&C)..."
    // shows the thumbs where OK left them in the first run.
    // The game's first page shows what it showed in the first run (the
    // opening comes before it, left whole: no key of this run's own comes
    // before that page is compared with the first run's).
    ASSERT_TRUE(game.Start({"start_newgame"}, display));
    ASSERT_TRUE(game.WaitFor(
        [&] {
            // The corner first: a point is cheap to read, the strip is not.
            if (!Near(x.PixelAt(corner.x, corner.y), cornerBefore, 8)) return false;
            strip = StripTexts(x);
            return strip.size() == 6 && strip[0].enabledInk;
        },
        kTitleLimitMs))
        << "the second start showed no game\n" << game.Errors();
    ASSERT_TRUE(PageAtRest(x, game)) << "the new game's page did not come to rest\n" << game.Errors();
    std::vector<ScreenPoint> restarted;
    ASSERT_TRUE(ChooseByKey(x, game, strip[0], "c", [&] {
        restarted = Thumbs(x);
        return restarted.size() == kViewPageThumbs;
    })) << "設定(&C)... after the second start showed no view page\n" << game.Errors();
    EXPECT_TRUE(SameThumbs(restarted, chosen)) << Describe(restarted) << " after OK's " << Describe(chosen);
    ASSERT_TRUE(CloseSheetByEsc(x, game, restarted[0])) << game.Errors();

    // The window's close button during the page and Return on the quit
    // question.
    ASSERT_GE(x.CloseWindows(), 1);
    game.WaitFor([] { return false; }, kTitleClickWaitMs / 2);
    x.MovePointer(x.Width() / 2, x.Height() / 2);
    for (int attempt = 0; attempt < kTitleClickAttempts && !game.HasEnded(); ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor([&] { return game.HasEnded(); }, kTitleClickWaitMs);
    }
    ASSERT_EQ(game.Finish(30), 0) << game.Errors();
    const std::vector<std::filesystem::path> aborts = FilesIn(gameHome, "AUTOSAVE", "abort", ".sav");
    ASSERT_EQ(aborts.size(), 1u) << "not the newest abort save alone";
    EXPECT_TRUE(NameMatches(aborts[0], "abort##############0.sav")) << aborts[0];
    EXPECT_GT(aborts[0].filename(), firstAborts[0].filename()) << "the older abort save stayed";
    EXPECT_EQ(SaveDataName(aborts[0]), "abort");

    // In this process: the run's save folder, and the sample's player with
    // the game's identity: the application name its save headers carry and
    // the ASCII product name that keys their bodies.
    const std::string saveRoot = platform::Utf8ToCp932(aborts[0].parent_path().parent_path().string());
    ASSERT_TRUE(folders.SetBaseKind(KLibSpecialFolder::kGiven, saveRoot.c_str()));
    systemRoot->SetString("app/name", "ブライトケトル Trial Pellam Soft (C) Pellam Soft");
    systemRoot->SetString("app/productname_a", kGameProductAscii);
    ref_ptr<save_test_files::SavingPlayer> player = ref_ptr<save_test_files::SavingPlayer>::New();
    ASSERT_EQ(player->Init(systemRoot.Get(), true), S_OK) << ::testing::PrintToString(BoxTexts());
    SetScenarioPlayerForTests(player.Get());
    std::vector<std::string> found;
    AVGAutoSaveFileEnum abortSaves("abort");
    abortSaves.ForEach([&found](AVGSaveFileInfo& save) {
        if (save.IsValid()) found.push_back(save.GetPath());
    });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(AVGSaveFileInfo(found[0]).GetFileName(), aborts[0].filename().string());
    const ref_ptr<IKStream> stream = OpenSaveFileStream(found[0].c_str());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->LoadFromStream(stream.Get()), S_OK);
    // The game resumes where it was left: a position in the scripts.
    EXPECT_FALSE(player->IsCallStackEmpty()) << "the loaded game has no position";
    SetScenarioPlayerForTests(nullptr);
    player.Reset();
}

// --- Input that reaches the game whole ---

class GameXvfbInputTest : public OnXvfb<> {};

// The points of the page text's first line over its first six characters
// (no page's marker stands there: every page of the feature pages says more).
std::vector<std::uint32_t> PageTextStart(XClient& x) {
    std::vector<std::uint32_t> points;
    const ScreenPoint from = OnScreen(kTextRect.left, kTextRect.top);
    const ScreenPoint to = OnScreen(kTextRect.left + 6 * 40, kTextRect.top + kTextLinePitch);
    for (int y = from.y; y < to.y; ++y)
        for (int px = from.x; px < to.x; ++px) points.push_back(x.PixelAt(px, y));
    return points;
}

// Waits for the page text to stand whole: the same three times running
// (the text appears character by character, and Return then shows the rest
// instead of going on).
bool PageTextAtRest(XClient& x, GameProcess& game, std::vector<std::uint32_t>& text) {
    return ReadingAtRest(game, text, [&x] { return PageTextStart(x); }, std::equal_to<>{});
}

// Alt+G opens "ゲーム(&G)" (both keys let up once it shows), Esc goes back
// to the strip, Esc leaves the menus; Return then advances the page (its text changes) and the window
// stays a window, its strip above the game, however long one looks. The
// window manager's close and Return on the quit question end the game.
TEST_F(GameXvfbInputTest, AltGEscEscThenReturnAdvancesThePageInItsWindow) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    ASSERT_TRUE(game.Start({"start_newgame"}, GameEnvironment()));
    ShortenTheOpening(x, game);
    std::vector<StripText> strip;
    ASSERT_TRUE(StripWithGameMenu(x, game, true, strip)) << "no game: " << strip.size() << " texts on the strip\n"
                                                         << game.Errors() << game.State();
    const StripText gameMenu = strip[0];
    const ScreenPoint sky = OnScreen(kFrameWidth / 2, 60);
    x.MovePointer(sky.x, sky.y);
    std::vector<std::uint32_t> text;
    ASSERT_TRUE(PageTextAtRest(x, game, text)) << "the page text did not come to rest\n" << game.Errors();

    // Alt and G are let up once the menu shows, so that the menu takes
    // their releases, as it does from a player's hand on a busy machine.
    bool opened = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !opened; ++attempt) {
        x.HoldKey("Alt_L", true);
        usleep(20000);
        x.HoldKey("g", true);
        opened = game.WaitFor([&] { return DropDownBelow(x, gameMenu, kKeyedDropDownTop); }, kTitleClickWaitMs);
        x.HoldKey("g", false);
        usleep(20000);
        x.HoldKey("Alt_L", false);
    }
    ASSERT_TRUE(opened) << "Alt+G opened no menu\n" << game.Errors();
    x.PressKey("Escape", kPressHoldMs);
    ASSERT_TRUE(game.WaitFor([&] { return !DropDownBelow(x, gameMenu, kKeyedDropDownTop); }, kTitleClickWaitMs))
        << "Esc left the menu open\n" << game.Errors();
    x.PressKey("Escape", kPressHoldMs);
    game.WaitFor([] { return false; }, 1000);

    // Return, again when the page stays (a press a busy machine's frame did
    // not see); any of them switching to full screen takes the strip away.
    bool stripGone = false;
    bool advanced = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !advanced && !stripGone; ++attempt) {
        x.PressReturn(kPressHoldMs);
        game.WaitFor(
            [&] {
                stripGone = stripGone || !ShowsStrip(x);
                advanced = PageTextStart(x) != text;
                return stripGone;
            },
            kTitleClickWaitMs);
    }
    EXPECT_FALSE(stripGone) << "the window went to full screen";
    EXPECT_TRUE(advanced) << "Return did not advance the page\n" << game.Errors();
    QuitByClose(x, game);
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// The title's "設定" clicked twice while the game is held (as a slow frame
// or a load holds it: the four button events come in one go): the
// configuration sheet opens, once; Esc closes it and it stays closed.
TEST_F(GameXvfbInputTest, TwoQuickClicksOnTheTitlesSettingsButtonOpenTheSheetOnce) {
    XClient& x = X();
    TempHome home;
    GameProcess game(home);
    ASSERT_TRUE(game.Start({}, GameEnvironment()));
    ShortenTheOpening(x, game);
    ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x); }, kTitleLimitMs)) << "the title did not show\n"
                                                                            << game.Errors() << game.State();
    const Marker middle = TitleButtonMiddle(3, 0);
    const ScreenPoint settings = OnScreen(middle.x, middle.y);
    x.MovePointer(settings.x, settings.y);
    game.WaitFor([] { return false; }, 1000);

    std::vector<ScreenPoint> thumbs;
    bool opened = false;
    for (int attempt = 0; attempt < kTitleClickAttempts && !opened; ++attempt) {
        game.Signal(SIGSTOP);
        constexpr unsigned long kQuickHoldMs = 30;
        x.ClickLeft(settings.x, settings.y, kQuickHoldMs);
        x.ClickLeft(settings.x, settings.y, kQuickHoldMs);
        // The server plays the clicks out (some 300 ms) before the game
        // goes on.
        usleep(600000);
        game.Signal(SIGCONT);
        opened = game.WaitFor(
            [&] {
                thumbs = Thumbs(x);
                return !thumbs.empty();
            },
            kTitleClickWaitMs);
    }
    ASSERT_TRUE(opened) << "two clicks on 設定 opened no configuration sheet\n" << game.Errors();
    ASSERT_TRUE(CloseSheetByEsc(x, game, thumbs[0])) << "Esc left the sheet open\n" << game.Errors();
    EXPECT_FALSE(game.WaitFor([&] { return !Thumbs(x).empty(); }, kTitleClickWaitMs / 2))
        << "the second click opened the sheet again once it closed";
    QuitByClose(x, game);
    EXPECT_EQ(game.Finish(30), 0) << game.Errors();
}

// The title's focus marker stands beside button n.
bool ShowsTitleFocusOn(XClient& x, int n) {
    return ShowsNear(x,
                     {{kTitleFocusLeft + kTitleFocusWidth / 4, TitleFocusTop(n) + kTitleFocusHeight / 2,
                       kTitleFocusColour & 0xFFFFFFu}},
                     24);
}

// Presses the title's 設定 until its sheet shows: a click on it, or Return
// once arrows have taken the focus there. A click is made while the game is
// stopped, so that the game sees the button go down and up under a pointer
// that has not moved (the click's own small move comes and goes meanwhile):
// only a button that holds the focus takes such a click.
bool OpenSheetFromTheTitle(XClient& x, GameProcess& game, bool byMouse, std::vector<ScreenPoint>& thumbs) {
    const Marker middle = TitleButtonMiddle(3, 0);
    const ScreenPoint settings = OnScreen(middle.x, middle.y);
    for (int attempt = 0; attempt < kTitleClickAttempts; ++attempt) {
        if (byMouse) {
            game.Signal(SIGSTOP);
            x.ClickLeft(settings.x, settings.y, kPressHoldMs);
            usleep(400000);
            game.Signal(SIGCONT);
        } else {
            x.PressReturn(kPressHoldMs);
        }
        if (game.WaitFor(
                [&] {
                    thumbs = Thumbs(x);
                    return !thumbs.empty();
                },
                kTitleClickWaitMs))
            return true;
    }
    return false;
}

// The configuration sheet opened from the title's 設定 and closed with Esc
// gives the title back as it was: the pointer resting on 設定, a click there
// opens the sheet again; by the keyboard alone, Return does. (The sheet's
// modal window had taken the button's focus and nothing gave it back: the
// title then ignored both until the pointer moved or an arrow was pressed.)
TEST_F(GameXvfbInputTest, TheTitlesSettingsButtonAnswersAgainOnceEscClosedItsSheet) {
    struct Case {
        const char* name;
        bool byMouse;
    };
    for (const Case& c : {Case{"mouse", true}, Case{"keyboard", false}}) {
        SCOPED_TRACE(c.name);
        XClient& x = X();
        TempHome home;
        GameProcess game(home);
        ASSERT_TRUE(game.Start({}, GameEnvironment()));
        ShortenTheOpening(x, game);
        ASSERT_TRUE(game.WaitFor([&] { return ShowsTitle(x) && ShowsTitleFocusOn(x, 0); }, kTitleLimitMs))
            << "the title did not show\n"
            << game.Errors() << game.State();
        if (c.byMouse) {
            const Marker middle = TitleButtonMiddle(3, 0);
            const ScreenPoint settings = OnScreen(middle.x, middle.y);
            x.MovePointer(settings.x, settings.y);
        } else {
            // Down passes the disabled "omake": two of them reach 設定.
            for (int press = 0; press < 2; ++press) {
                x.PressKey("Down", kPressHoldMs);
                usleep(300000);
            }
        }
        ASSERT_TRUE(game.WaitFor([&] { return ShowsTitleFocusOn(x, 3); }, kTitleClickWaitMs))
            << "設定 did not take the focus\n"
            << game.Errors();

        std::vector<ScreenPoint> thumbs;
        ASSERT_TRUE(OpenSheetFromTheTitle(x, game, c.byMouse, thumbs)) << "設定 opened no sheet\n" << game.Errors();
        // Esc with the pointer where it rests (the game's window).
        bool closed = false;
        for (int attempt = 0; attempt < kTitleClickAttempts && !closed; ++attempt) {
            x.PressKey("Escape", kPressHoldMs);
            closed = game.WaitFor([&] { return Thumbs(x).empty(); }, kTitleClickWaitMs);
        }
        ASSERT_TRUE(closed) << "Esc left the sheet open\n" << game.Errors();

        EXPECT_TRUE(OpenSheetFromTheTitle(x, game, c.byMouse, thumbs))
            << "設定 no longer answered once its sheet had closed\n"
            << game.Errors();
        if (!Thumbs(x).empty()) {
            x.PressKey("Escape", kPressHoldMs);
            game.WaitFor([&] { return Thumbs(x).empty(); }, kTitleClickWaitMs);
        }
        QuitByClose(x, game);
        EXPECT_EQ(game.Finish(30), 0) << game.Errors();
    }
}

}  // namespace
