/*
 * Builds a viewer from one CG's variations and runs its own frame loop until the last picture is
 * passed or cancel is pressed. The entries collected at construction feed both the thumbnail strip
 * and the picture sequence, and clicks, keys and thumbnails all act by moving the one position
 * m_current. Buttons hold their clicks until the loop reads and clears them; a move then makes the
 * next pass load the picture and cross-fade to it. Meanwhile the strip's parent sets its own
 * opacity from pointer movement and two timers.
 */
#include "screens/gallery/cg_viewer.h"

#include <vector>

#include "data/cdb_data.h"
#include "data/cdb_node.h"
#include "device/input.h"
#include "director/engine/published.h"
#include "director/fader/scene_fader_calls.h"
#include "director/transitions/sf_cross_fade.h"
#include "image/bg_helpers.h"
#include "image/lanczos_resize.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "scenario/sc_player.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "scenario/scenario_player.h"

namespace {

constexpr std::int32_t kLoadOption = 5;
constexpr std::int32_t kBackdropKey = 200;
constexpr std::int32_t kMotherKey = 300;
constexpr std::uint32_t kPictureFadeMs = 700;
constexpr std::int32_t kCosineEasing = 4;
// The strip: rows of seven from the bottom of the screen upwards.
constexpr std::int32_t kStripColumns = 7;
constexpr std::int32_t kStripLeft = 32;
// Steps of 256 by 146 leave gaps of 32 and 20 between places of 224 by 126; the seventh column
// ends at 32 + 6 * 256 + 224 = 1792.
constexpr std::int32_t kStripStepX = 256;
constexpr std::int32_t kStripStepY = 146;
constexpr std::int32_t kPlaceWidth = 224;
constexpr std::int32_t kPlaceHeight = 126;
constexpr std::uint32_t kPlaceColour = 0xA0606060u;
constexpr std::uint8_t kUnfocusedOpacity = 180;
constexpr std::int32_t kFadeInMs = 300;
constexpr std::int32_t kFadeOutMs = 600;
constexpr std::int32_t kRestBeforeHidingMs = 1601;
// The Space key's own action (one per key code).
constexpr std::uint32_t kActionSpaceKey = 32;

ref_ptr<IKInput> Input() { return PublishedService<IKInput>(IID_IKInput); }

std::uint32_t Scaled(std::uint32_t ms, double scale) { return static_cast<std::uint32_t>(ms * scale); }

// The text at the path when it exists as a text value.
bool TextAt(IKCDBNode* node, const std::string& path, std::string& out) {
    // A null node, a missing entry and a value of another type all count as absent, and out keeps
    // its old content.
    IKCDBData* value = node ? node->GetData(path.c_str()) : nullptr;
    if (!value || value->GetType() != CDB_TYPE_STRING) return false;
    out = static_cast<IKCDBDataString*>(value)->Get();
    return true;
}

struct ViewerEntry {
    std::string path;  // empty for a variation not seen
    // Null for a seen variation without a thumbnail text: the keys and clicks elsewhere still
    // reach it, but the strip has no place for it.
    ref_ptr<CgBt> button;
};

using ViewerEntries = std::map<std::int32_t, ViewerEntry>;

// The key is the variation's index in the group, so the map iterates in viewing order. Indexes
// without a filename get no entry at all, and without a scenario player the map stays empty, which
// ends the viewer before any picture.
ViewerEntries CollectEntries(const CgData& cg) {
    ViewerEntries entries;
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* scenario = player ? player->GetScenarioNode() : nullptr;
    for (std::int32_t i = 0; i < kCgGroupSize; ++i) {
        const std::int32_t id = cg.ids[static_cast<std::size_t>(i)];
        std::string file;
        if (!TextAt(scenario, FormatString("cg/%d/filename", id), file)) continue;
        ViewerEntry entry;
        if (cg.seen.test(static_cast<std::size_t>(i))) {
            entry.path = "pic//" + file;
            std::string thumbnail;
            if (TextAt(scenario, FormatString("cg/%d/thumbnail", id), thumbnail))
                entry.button = ref_ptr<CgBt>::New(("pic//" + thumbnail).c_str());
        } else {
            entry.button = ref_ptr<CgBtDmy>::New();
        }
        entries[i] = std::move(entry);
    }
    return entries;
}

void PlaceStrip(ViewerEntries& entries, MotherSp& mother, std::int32_t screenHeight) {
    // Counts placed buttons, not indexes, so entries without a button leave no hole. The ninth
    // button (j = 8) goes to column 1 of the second row: x = 32 + 256 = 288, y = screenHeight -
    // 292.
    std::int32_t j = 0;
    for (auto& [index, entry] : entries) {
        if (!entry.button) continue;
        entry.button->SetPositionXYZ(kStripLeft + kStripStepX * (j % kStripColumns),
                                     screenHeight - kStripStepY * (j / kStripColumns + 1), 0);
        mother.AddChild(entry.button.Get(), 0);
        ++j;
    }
}

// The picture of the entry, stretched to the screen when narrower; null
// when it cannot be loaded.
ref_ptr<IKBg> ViewerPicture(const std::string& path, const KLibSize& screen) {
    ref_ptr<IKBg> picture = LoadBg(path.c_str(), kLoadOption);
    if (!picture) return picture;
    const KLibSize* extent = picture->GetExtent();
    // Only the width decides. A narrower picture is resized to the full screen width and height,
    // whatever its own proportions; if the target cannot be created, the picture is used at its
    // own size.
    if (!extent || extent->width >= screen.width) return picture;
    ref_ptr<IKBg> stretched;
    if (FAILED(CreateBg(stretched, screen.width, screen.height, false, false)) || !stretched) return picture;
    LanczosResize(picture.Get(), stretched.Get());
    return stretched;
}

class Viewer {
public:
    Viewer(const CgData& cg, double fadeScale) : m_fadeScale(fadeScale), m_screen(GetLogicalScreenSize()) {
        m_root = PublishedService<KLibRootJob>(IID_KLibRootJob);
        CreateSpriteBg(m_backdrop);
        m_mother = ref_ptr<MotherSp>::New();
        if (m_root && m_backdrop) m_root->AddChild(m_backdrop.Get(), kBackdropKey);
        if (m_root) m_root->AddChild(m_mother.Get(), kMotherKey);
        m_entries = CollectEntries(cg);
        PlaceStrip(m_entries, *m_mother, m_screen.height);
        // Start at the first seen variation. With none, this ends at end() and Run shows nothing.
        m_current = m_entries.begin();
        while (m_current != m_entries.end() && m_current->second.path.empty()) ++m_current;
    }

    ~Viewer() {
        // The mother and the backdrop hang on the shared root job, so they are detached here
        // explicitly. m_current is invalid once the map is cleared.
        m_entries.clear();
        if (m_mother) m_mother->Detach();
        if (m_backdrop) m_backdrop->Detach();
    }

    void Run() {
        bool change = true;
        while (m_current != m_entries.end()) {
            if (change) {
                ShowCurrent();
                change = false;
                // The current entry may have moved on past pictures that
                // could not be loaded.
                if (m_current == m_entries.end()) break;
            }
            // Checked before clicks and keys, so a cancel in the same frame as a click leaves
            // without stepping.
            if (CancelPressed()) break;
            if (m_mother->IsOn()) {
                // Cleared as soon as it is read, so that one click steps once.
                m_mother->SetOn(false);
                MoveToNextPicture();
                change = true;
            }
            switch (SteppingKey()) {
            case Stepping::kNext:
                // From the last seen variation this reaches end(), which closes the viewer.
                MoveToNextPicture();
                change = true;
                break;
            case Stepping::kPrevious:
                // False at the first seen variation, so the same picture is not faded in again.
                change = MoveToPreviousPicture();
                break;
            case Stepping::kNone: break;
            }
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (!it->second.button || !it->second.button->IsOn()) continue;
                // Cleared for unseen places too, although clicking one changes nothing. If several
                // thumbnails are on, the highest index wins.
                it->second.button->SetOn(false);
                if (!it->second.path.empty()) {
                    m_current = it;
                    change = true;
                }
            }
            RunFrame();
        }
        // Reached on every way out of the loop, including when no picture was ever shown. No
        // RunSceneFade follows it in the viewer.
        PrepareSceneFade();
    }

private:
    enum class Stepping { kNone, kNext, kPrevious };

    // False (nothing moves) before the first seen variation.
    bool MoveToPreviousPicture() {
        // m_current changes only once a seen entry is found: from index 4, with 3 unseen and 2
        // seen, it lands on 2.
        for (auto it = m_current; it != m_entries.begin();) {
            --it;
            if (it->second.path.empty()) continue;
            m_current = it;
            return true;
        }
        return false;
    }

    void MoveToNextPicture() {
        if (m_current == m_entries.end()) return;
        // The end() test must come before the path test, since end() cannot be dereferenced.
        do {
            ++m_current;
        } while (m_current != m_entries.end() && m_current->second.path.empty());
    }

    // A variation whose picture cannot be loaded is skipped.
    void ShowCurrent() {
        // The order matters: prepare the fade, swap the backdrop's picture, then run the fade
        // across the change.
        PrepareSceneFade();
        ref_ptr<IKBg> picture;
        while (m_current != m_entries.end()) {
            picture = ViewerPicture(m_current->second.path, m_screen);
            if (picture) break;
            MoveToNextPicture();
        }
        // m_current is end() here; Run checks for that straight after the call.
        if (!picture) return;
        if (m_backdrop) m_backdrop->SetBg(picture.Get());
        const ref_ptr<SfCrossFade> fade = ref_ptr<SfCrossFade>::New(kCosineEasing);
        RunSceneFade(fade.Get(), Scaled(kPictureFadeMs, m_fadeScale));
        // The click that chose the picture is used up.
        for (ref_ptr<IKInput> input = Input(); input && input->IsAnyPressed(); input = Input()) RunFrame();
    }

    static bool CancelPressed() {
        const ref_ptr<IKInput> input = Input();
        return input && (input->GetAction(kActionCancel) & kActionPressed);
    }

    // The keyboard's way through the variations: Return, Space and Right
    // step on as a click does, Left steps back.
    static Stepping SteppingKey() {
        const ref_ptr<IKInput> input = Input();
        if (!input) return Stepping::kNone;
        const auto pressed = [&input](std::uint32_t action) { return (input->GetAction(action) & kActionPressed) != 0; };
        // Forward keys are tested first, so they win when Left is pressed in the same frame.
        if (pressed(kActionEnter) || pressed(kActionSpaceKey) || pressed(kActionRight)) return Stepping::kNext;
        if (pressed(kActionLeft)) return Stepping::kPrevious;
        return Stepping::kNone;
    }

    double m_fadeScale;
    KLibSize m_screen;
    ref_ptr<KLibRootJob> m_root;
    ref_ptr<KLibSpriteBg> m_backdrop;
    ref_ptr<MotherSp> m_mother;
    ViewerEntries m_entries;
    // Either end(), meaning the viewing is over, or an entry with a non-empty path; each move must
    // keep this, because ShowCurrent loads the path unchecked.
    ViewerEntries::iterator m_current;
};

}  // namespace

// Leaves m_picture empty; CgBtDmy builds on this and adds a box instead.
CgBt::CgBt() : KLibUIButton(kTypeLatch, true) {}

CgBt::CgBt(const char* thumbnailPath) : KLibUIButton(kTypeLatch, true) {
    if (FAILED(CreateSpriteBg(m_picture)) || !m_picture) return;
    const ref_ptr<IKBg> picture = LoadBg(thumbnailPath, kLoadOption);
    m_picture->SetBg(picture.Get());
    AddChild(m_picture.Get(), 0);
    // Read after SetBg so that the button's size follows the thumbnail.
    if (const KLibSize* size = m_picture->GetSizePtr()) SetSizeFrom(*size);
}

CgBt::~CgBt() = default;

void CgBt::Exec() {
    KLibUIButton::Exec();
    SetOpacity(HasFocus() ? 255 : kUnfocusedOpacity);
}

CgBtDmy::CgBtDmy() {
    if (FAILED(CreateSpriteBox(m_box)) || !m_box) return;
    m_box->SetSize(kPlaceWidth, kPlaceHeight);
    m_box->SetColor(kPlaceColour);
    SetSize(kPlaceWidth, kPlaceHeight);
    AddChild(m_box.Get(), 0);
}

CgBtDmy::~CgBtDmy() = default;

// Calls the base button directly, bypassing CgBt::Exec, so a grey place does not dim when it lacks
// the focus.
void CgBtDmy::Exec() { KLibUIButton::Exec(); }

MotherSp::MotherSp() : KLibUIButton(kTypeLatch, false) {
    const KLibSize screen = GetLogicalScreenSize();
    SetSize(screen.width, screen.height);
    // Hiding from time 0 means full opacity, so the strip is visible when the viewer opens and
    // fades out over the first 600 ms unless the pointer brings it back.
    m_fadeTimer.Reset(0, kHiding);
    m_idleTimer.Reset(0, 0);
}

MotherSp::~MotherSp() = default;

// Converts the rest of the fade-out into the matching point of the fade-in, so the opacity does
// not jump. At 150 ms into hiding r is 450, and the new time is 450 / 600 * 300 = 225: both points
// are 75% opaque. After a finished fade-out r is negative and showing starts from 0.
void MotherSp::SwitchToShowing() {
    const std::int32_t r = kFadeOutMs - static_cast<std::int32_t>(m_fadeTimer.GetTime());
    std::int32_t time = 0;
    if (r >= kFadeOutMs) {
        time = kFadeInMs;
    } else if (r >= 0) {
        time = static_cast<std::int32_t>(static_cast<double>(r) / kFadeOutMs * kFadeInMs);
    }
    m_fadeTimer.Reset(static_cast<std::uint32_t>(time), kShowing);
}

// The mirror case: 100 ms into showing, r is 200 and hiding starts at 200 / 300 * 600 = 400 ms,
// one third opaque on both sides.
void MotherSp::SwitchToHiding() {
    const std::int32_t r = kFadeInMs - static_cast<std::int32_t>(m_fadeTimer.GetTime());
    std::int32_t time = 0;
    if (r >= kFadeInMs) {
        time = kFadeOutMs;
    } else if (r >= 0) {
        time = static_cast<std::int32_t>(static_cast<double>(r) / kFadeInMs * kFadeOutMs);
    }
    m_fadeTimer.Reset(static_cast<std::uint32_t>(time), kHiding);
}

// The timer runs on after a fade ends, so times past the end are clamped to 0 or 255 before the
// narrowing cast. In between the value is truncated: 150 ms into showing gives 127.
std::uint8_t MotherSp::FadeOpacity() {
    const auto time = static_cast<std::int32_t>(m_fadeTimer.GetTime());
    if (m_fadeTimer.GetState() == kShowing) {
        if (time < 0) return 0;
        if (time < kFadeInMs) return static_cast<std::uint8_t>(static_cast<double>(time) / kFadeInMs * 255);
        return 255;
    }
    if (time >= kFadeOutMs) return 0;
    if (time >= 0) return static_cast<std::uint8_t>((1.0 - static_cast<double>(time) / kFadeOutMs) * 255);
    return 255;
}

void MotherSp::Exec() {
    KLibUIButton::Exec();
    if (const ref_ptr<IKInput> input = Input()) {
        const KLibPoint* cursor = input->GetCursorPos();
        const KLibPoint p = cursor ? *cursor : KLibPoint{};
        const bool moved = input->HasCursorMoved();
        // State 1 means moving, 0 at rest. The timer is reset only when that changes, so its time
        // tells how long the present state has lasted.
        if (moved && m_idleTimer.GetState() == 0) {
            m_idleTimer.Reset(0, 1);
        } else if (!moved && m_idleTimer.GetState() == 1) {
            m_idleTimer.Reset(0, 0);
        }
        const KLibSize screen = GetLogicalScreenSize();
        // Multiplying before dividing keeps the integer result right: a height of 720 gives a band
        // from 480 to 720.
        const KLibRect band{0, 2 * screen.height / 3, screen.width, screen.height};
        const KLibRect point{p.x, p.y, p.x + 1, p.y + 1};
        KLibRect overlap;
        const bool inBand = RectIntersect(overlap, point, band);
        if (inBand) {
            // Movement is required: a pointer already resting in the band does not bring the strip
            // back.
            if (m_idleTimer.GetState() == 1 && m_fadeTimer.GetState() == kHiding) {
                SwitchToShowing();
            } else if (m_idleTimer.GetState() == 0 &&
                       static_cast<std::int32_t>(m_idleTimer.GetTime()) >= kRestBeforeHidingMs &&
                       m_fadeTimer.GetState() == kShowing) {
                // The kShowing condition keeps a long rest from restarting the fade-out in each
                // frame.
                SwitchToHiding();
            }
        } else if (m_fadeTimer.GetState() == kShowing) {
            // Outside the band there is no waiting time; hiding starts at once.
            SwitchToHiding();
        }
    }
    // Outside the input check, so a fade under way continues even without an input service.
    SetOpacity(FadeOpacity());
}

void WatchCgVariations(const CgData& cg, double fadeScale) {
    // Blocks until Run ends; the viewer's destructor then detaches its sprites.
    Viewer viewer(cg, fadeScale);
    viewer.Run();
}
