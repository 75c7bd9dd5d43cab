// The page's scene transition: its word chooses one of eleven transition
// plug-ins, configured from the page's parameters; any other word
// cross-fades. "view/screen_effect" shortens every transition or replaces it
// by an instant cross-fade.
#include <cstdlib>
#include <string>

#include "data/cdb_node.h"
#include "data/stream.h"
#include "data/stream_mng.h"
#include "director/engine/load_alpha_map.h"
#include "director/engine/sc_director.h"
#include "director/engine/scene_fade_params.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/kira_wipe.h"
#include "director/transitions/sf_block_fade.h"
#include "director/transitions/sf_cross_fade.h"
#include "director/transitions/sf_panel_fade.h"
#include "director/transitions/sf_raster_fade.h"
#include "director/transitions/sf_rotate_fade.h"
#include "director/transitions/sf_saturation.h"
#include "director/transitions/sf_shading_off_fade.h"
#include "director/transitions/sf_wipe.h"
#include "director/transitions/sf_zoom_fade.h"
#include "image/bg_helpers.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"

namespace {

// Turns the page's "scene_fade" node into a transition and hands it to the fader. SceneFade reads
// the word, the time and whether to wait, applies the player's screen effect setting, and lets
// MakeTransition build the plug-in from the "param" node. RunTransition then either starts it and
// returns or runs it. The time is passed to MakeTransition by reference, because a word outside
// the table may replace it. A rule picture that cannot be found or an unknown word ends in a plain
// cross-fade, so the scene still changes.
constexpr std::int32_t kSceneFadeCrossEasing = 4;
constexpr std::int32_t kDefaultTimeMs = 1000;
constexpr std::int32_t kStandsOnlyTimeMs = 400;
// A word outside the table whose time came to 0 (a tiny time shortened by
// "high").
constexpr std::int32_t kFallbackTimeMs = 700;
constexpr std::int32_t kHighSpeedDivisor = 5;
constexpr std::int32_t kPictureLoadFlags = 5;
// "shadeoff" started without waiting builds its blurred copies in the
// frames after the start; these let it do so before the page goes on.
constexpr int kShadeOffExtraFrames = 3;

// Bits of the value ChangeScene gets from ComparePlanes and passes to SceneFade, so both sides
// must agree on them. They combine: 6 means the background and the stands changed.
constexpr std::uint32_t kCgChanged = 1;
constexpr std::uint32_t kBgChanged = 2;
constexpr std::uint32_t kStandsChanged = 4;

// A time set on the page wins, whatever changed. For a time of 0, changes of 4 give 400 ms, while
// 6 gives 1000 ms because the background changed too. The result is therefore never 0; only the
// later division can make it so.
std::int32_t TransitionTime(std::int32_t timeMs, std::uint32_t changes) {
    if (timeMs != 0) return timeMs;
    const bool standsOnly = !(changes & (kCgChanged | kBgChanged)) && (changes & kStandsChanged);
    return standsOnly ? kStandsOnlyTimeMs : kDefaultTimeMs;
}

// A value of another type reads as empty or 0.
std::string StringOf(IKCDBDataString* value) {
    const char* text = value ? value->Get() : nullptr;
    return text ? text : "";
}

std::int32_t LongOf(IKCDBDataLong* value) { return value ? value->Get() : 0; }

std::int32_t LogicalWidth() { return GetLogicalScreenSize().width; }

// --- Parameters of the words ---

std::int32_t ShadeOffMode(const SceneFadeParams& params) {
    switch (params.FirstChar("type", "normal")) {
        case 'n':
        case 'N':
            return 0;
        case 'r':
        case 'R':
            return 1;
        default:
            return 2;
    }
}

// The bits a first character adds: p/P, n/N and b/B.
std::int32_t PickBits(char first, std::int32_t p, std::int32_t n, std::int32_t b) {
    switch (first) {
        case 'p':
        case 'P':
            return p;
        case 'n':
        case 'N':
            return n;
        case 'b':
        case 'B':
            return b;
        default:
            return 0;
    }
}

// Each parameter owns its own bits, so adding works like combining: 0x10 and 0x20 for zoom, 1 and
// 2 for rotate, 4 for reverse, 0x40 for interpolation. The defaults give 0x11; zoom "p", rotate
// "b" and a reverse of "t" give 0x20 + 3 + 4 = 0x27. A new flag needs a bit not used here.
std::int32_t RotateFlags(const SceneFadeParams& params) {
    std::int32_t flags = PickBits(params.FirstChar("zoom", "n"), 0x20, 0x10, 0x30);
    flags += PickBits(params.FirstChar("rotate", "n"), 2, 1, 3);
    // The key must match the page data letter for letter; respelling it only here would leave the
    // value unread.
    const char reverse = params.FirstChar("reverce", "f");
    if (reverse == 't' || reverse == 'T') flags += 4;
    const char interpolate = params.FirstChar("interpol", "n");
    if (interpolate == 'b' || interpolate == 'B') flags += 0x40;
    return flags;
}

// Degrees as turns; an empty text is half a turn.
float RotateTurns(const SceneFadeParams& params) {
    const char* text = params.Find("round");
    if (text && !*text) return 0.5f;
    // 90 degrees become 0.25 turns and 720 become 2; without the parameter, 180 gives 0.5.
    return static_cast<float>(params.Real("round", 180.0) / 360.0);
}

// --- "cross": a plain blend, or through a rule map looked for by name ---

bool Opens(const std::string& path) { return static_cast<bool>(OpenStreamByPath(path.c_str())); }

// Every failure gives an empty reference, which FindRuleMap takes as a sign to try the next place.
ref_ptr<IKAlphaMap> MapFromPicture(IKBg* picture) {
    ref_ptr<IKAlphaMap> map;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!picture || !mng || FAILED(mng->CreateInstance(CLSID_KLibAlphaMap, map.GetOutAddress())) || !map) return {};
    if (FAILED(map->CreateFromBg(picture))) return {};
    return map;
}

// A PNG rule picture directly under "pic/", else under "pic/af/".
ref_ptr<IKAlphaMap> RulePictureMap(const std::string& file) {
    std::string path = "pic/" + file + ".png";
    if (!Opens(path)) {
        path = "pic/af/" + file + ".png";
        if (!Opens(path)) return {};
    }
    // A picture that opens but does not load or convert ends the PNG search: the one under
    // "pic/af/" is tried only if the first path does not open.
    ref_ptr<IKBg> picture = LoadBg(path.c_str(), kPictureLoadFlags);
    return MapFromPicture(picture.Get());
}

// The first hit wins, so the order decides between files of the same name. For "a" it tries pic/a,
// pic/a.png, pic/af/a.png, pic/a.af, pic/af/a and pic/af/a.af.
ref_ptr<IKAlphaMap> FindRuleMap(const std::string& file) {
    if (ref_ptr<IKAlphaMap> map = LoadAlphaMap(("pic/" + file).c_str())) return map;
    if (ref_ptr<IKAlphaMap> map = RulePictureMap(file)) return map;
    if (ref_ptr<IKAlphaMap> map = LoadAlphaMap(("pic/" + file + ".af").c_str())) return map;
    if (ref_ptr<IKAlphaMap> map = LoadAlphaMap(("pic/af/" + file).c_str())) return map;
    return LoadAlphaMap(("pic/af/" + file + ".af").c_str());
}

// Without a file this is a plain blend with the page's own easing. With one, a rule map is tried
// first, then the file as a picture under its exact name; if both fail, the fixed easing replaces
// the page's.
IKFaderPlugin* MakeCrossFade(const SceneFadeParams& params) {
    const std::string file = params.Text("file", "");
    const std::int32_t easing = params.Integer("trans", 1);
    if (file.empty()) return new SfCrossFade(easing);
    const std::int32_t range = params.Integer("range", 32);
    // Stored in 8 bits, as the blend keeps it.
    const auto softness = static_cast<std::uint8_t>(std::llabs(static_cast<long long>(range)));
    const bool reverse = range < 0;
    if (ref_ptr<IKAlphaMap> map = FindRuleMap(file)) return new SfCrossFade(map.Get(), softness, reverse, nullptr, easing);
    // The picture named itself, only when it is there: a rule found nowhere
    // cross-fades without a message.
    const std::string path = "pic/" + file;
    if (Opens(path)) {
        if (ref_ptr<IKBg> picture = LoadBg(path.c_str(), kPictureLoadFlags))
            return new SfCrossFade(picture.Get(), softness, reverse, nullptr, easing);
    }
    return new SfCrossFade(kSceneFadeCrossEasing);
}

// --- "zoom": the previous page's main plane to the current page's ---

struct MainPlane {
    bool isCg = false;
    std::int32_t cg = 0;
    std::int32_t bg = 0;
    PlaneInfo info;
};

// A CG number other than 0 makes the CG the main plane, even if the page also names a background.
// Without a page, the numbers stay 0 and the info keeps its defaults.
MainPlane ReadMainPlane(IKCDBNode* page) {
    MainPlane plane;
    if (!page) return plane;
    plane.cg = page->GetLong("plane/cg/no");
    plane.bg = page->GetLong("plane/bg/no");
    plane.isCg = plane.cg != 0;
    KLibScDirector::ReadPlaneInfo(page->FindNode(plane.isCg ? "plane/cg/plane_info" : "plane/bg/plane_info"),
                                  &plane.info);
    return plane;
}

SfZoomFade::PlaneView ViewOf(const PlaneInfo& info) {
    SfZoomFade::PlaneView view;
    view.x = info.x;
    view.y = info.y;
    // Zoom is stored as a whole number in which kPlaneZoomOne means full size, so twice that gives
    // 2.0. Both sides are cast before dividing, or fractions would be lost.
    view.scaleX = static_cast<float>(info.zoomX) / static_cast<float>(kPlaneZoomOne);
    view.scaleY = static_cast<float>(info.zoomY) / static_cast<float>(kPlaneZoomOne);
    return view;
}

ref_ptr<IKBg> PictureOf(KLibScDirector& director, const MainPlane& plane) {
    return plane.isCg ? director.LoadCgPicture(plane.cg, false, nullptr) : director.LoadBgPicture(plane.bg);
}

IKFaderPlugin* MakeZoomFade(KLibScDirector& director, IKCDBNode* page) {
    IKScPlayer* player = director.GetPlayer();
    IKCDBNode* prevPage = player ? player->GetPrevPageNode() : nullptr;
    const MainPlane prev = ReadMainPlane(prevPage);
    const MainPlane cur = ReadMainPlane(page);
    SfZoomFade::PlaneView from = ViewOf(prev.info);
    SfZoomFade::PlaneView to = ViewOf(cur.info);
    to.picture = PictureOf(director, cur);
    // Compares what was shown with what will be shown. After background 5, a page with background
    // 5 and no CG has the same picture; one with background 5 and CG 12 does not, as the CG covers
    // it.
    const bool samePicture = prev.isCg ? prev.cg == cur.cg : (prev.bg == cur.bg && cur.cg == 0);
    // The starting picture is loaded only when it differs and there was a previous page; otherwise
    // it is left unset and just the two views are given.
    if (prevPage && !samePicture) from.picture = PictureOf(director, prev);
    return new SfZoomFade(from, to);
}

// --- The table ---

// The plug-in of the word; a word outside the table cross-fades, and its
// time of 0 becomes kFallbackTimeMs.
IKFaderPlugin* MakeTransition(KLibScDirector& director, IKCDBNode* page, const std::string& word,
                              const SceneFadeParams& params, std::int32_t& timeMs) {
    // Words are compared exactly, capitals included. The same key can mean different things to
    // different words: "type" is a letter for "shadeoff", a number for "panel" and a text for
    // "whiteout".
    if (word == "cross") return MakeCrossFade(params);
    if (word == "shadeoff") return new SfShadingOffFade(ShadeOffMode(params), params.IsTrueIgnoringCase("flush", "false"));
    if (word == "rotate") return new SfRotateFade(RotateFlags(params), RotateTurns(params));
    if (word == "zoom") return MakeZoomFade(director, page);
    if (word == "panel") return new SfPanelFade(params.Integer("type", 0));
    if (word == "block")
        return new SfBlockFade(params.Integer("size", 10), params.Integer("move", 100), params.Integer("float", 20),
                               params.Real("time_ratio", 0.5), params.IsTrue("rotate", "true"),
                               params.Text("dir", "").c_str());
    // The width defaults to that of the logical screen, so it follows the screen size instead of a
    // fixed number.
    if (word == "wipe")
        return new SfWipe(params.Integer("width", LogicalWidth()), params.Text("dir", "right").c_str(),
                          params.Integer("sudare", 0), params.Integer("alt", 0));
    if (word == "wipe2")
        return new KiraWipe(params.Text("dir", "right").c_str(), params.Text("file_w", "").c_str(),
                            params.Text("file_p", "").c_str(), params.Integer("num", 10),
                            params.Text("size", "1.0,1.0").c_str(), params.Real("time", 0.1),
                            params.Real("speed", 1.0), params.Integer("round", 0), params.Integer("random", 8),
                            params.Text("mode", "normal").c_str(), params.Integer("width", LogicalWidth()),
                            params.IsTrue("alt", "false"));
    if (word == "whiteout") return new SfSaturationWO(params.Text("type", "normal").c_str());
    if (word == "whitein") return new SfSaturationWI(params.Text("type", "normal").c_str());
    if (word == "raster")
        return new SfRasterFade(params.Integer("t", 1500), params.Integer("l", 150), params.Integer("as", 500),
                                params.Integer("ad", LogicalWidth()));
    if (timeMs == 0) timeMs = kFallbackTimeMs;
    return new SfCrossFade(kSceneFadeCrossEasing);
}

void RunTransition(IKFaderPlugin* transition, std::int32_t timeMs, bool nonWait) {
    // A negative time becomes 0 before the cast; otherwise -1 would turn into more than four
    // billion milliseconds.
    const auto total = static_cast<std::uint32_t>(timeMs < 0 ? 0 : timeMs);
    if (nonWait)
        StartSceneFade(transition, total);
    else
        RunSceneFade(transition, total);
}

}  // namespace

// Reading through the GetOrCreate calls can add missing entries to the page's node. The result is
// 0 on every path and says nothing about whether a transition ran.
std::int32_t KLibScDirector::SceneFade(IKCDBNode* page, std::uint32_t changes) {
    if (!page) return 0;
    IKCDBNode* fade = page->GetOrCreateNode("page_setting/scene_fade");
    if (!fade) return 0;
    const std::string word = StringOf(fade->GetOrCreateString("type"));
    const bool nonWait = LongOf(fade->GetOrCreateLong("nonwait")) != 0;
    std::int32_t timeMs = TransitionTime(LongOf(fade->GetOrCreateLong("time")), changes);

    IKScPlayer* player = GetPlayer();
    const SceneFadeParams config(player ? player->GetConfigNode() : nullptr);
    const std::string screenEffect = config.Text("view/screen_effect", "");
    // Checked before the parameters are read, so the page's word and time have no effect here.
    // Whether the page waits is still respected.
    if (screenEffect == "none") {
        RunTransition(new SfCrossFade(kSceneFadeCrossEasing), 0, nonWait);
        return 0;
    }
    // A time of 1000 becomes 200 and 400 becomes 80; times from 1 to 4 come to 0.
    if (screenEffect == "high") timeMs /= kHighSpeedDivisor;

    const SceneFadeParams params(fade->GetOrCreateNode("param"));
    // Must come before RunTransition as a statement of its own, because it may change timeMs.
    IKFaderPlugin* transition = MakeTransition(*this, page, word, params, timeMs);
    RunTransition(transition, timeMs, nonWait);
    if (nonWait && word == "shadeoff")
        for (int i = 0; i < kShadeOffExtraFrames; ++i) RunFrame();
    return 0;
}
