/*
 * Lets the player pick a quick slot from a list laid over the scene, blocking the caller while it
 * runs its own frames. One object serves one menu: it reads the layout, builds the rows and the
 * preview under the root job, slides them in, polls them frame by frame, slides them out and
 * detaches them. The rows are latching buttons, and polling turns the latched one into the result.
 * The steps share the row list, the origin and the pitch, and closing follows even when selection
 * ends early.
 */
#include "save/quick_slot_menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "device/input.h"
#include "image/bg_helpers.h"
#include "kernel/numeric.h"
#include "kernel/root_job.h"
#include "kernel/time_counter.h"
#include "save/quick_slot_preview.h"
#include "save/quick_slot_rows.h"
#include "save/save_screens.h"
#include "scenario/save_file_enum.h"
#include "scenario/save_file_info.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "scenario/scenario_player.h"
#include "sprite/picture/bg_info.h"
#include "ui/common_window_support.h"
#include "ui/sc_text_window.h"

namespace quick_slot {

std::int32_t ParsePitch(const char* option) {
    if (!option) return 0;
    const char* c = option;
    const bool negative = *c == '-';
    if (negative) ++c;
    std::int32_t value = 0;
    // The limit applies after each digit, so the intermediate value never passes 1000009 and
    // cannot overflow. "24px" gives 24 and a lone minus gives 0.
    for (; *c >= '0' && *c <= '9'; ++c) value = std::min(value * 10 + (*c - '0'), 100000);
    return negative ? -value : value;
}

}  // namespace quick_slot

namespace {

using namespace quick_slot;

// 1 - ((t - span) / span)^2 with t held in 0..span: fast at first, settling.
double EaseOut(std::uint32_t t, std::uint32_t span) {
    // The cast comes before the subtraction, which would wrap in unsigned arithmetic. Halfway, at
    // 75 of 150, x is -0.5 and the result 0.75.
    const double x = (static_cast<double>(std::min(t, span)) - span) / span;
    return 1.0 - x * x;
}

std::int32_t At(double y) { return TruncDoubleToInt32(y); }

// The key of the message window under the root job; 0 without one.
std::int32_t MessageWindowKey() {
    IKScPlayer* player = GetScenarioPlayer();
    IKScDirector* director = player ? player->GetDirector() : nullptr;
    KLibScTextWindow* window = director ? director->GetTextWindow() : nullptr;
    return window ? window->GetKey() : 0;
}

bool RequestWaiting() {
    IKScPlayer* player = GetScenarioPlayer();
    return player && player->IsRequestWaiting();
}

bool Released(IKInput* keyboard, std::uint32_t action) {
    return keyboard && (keyboard->GetAction(action) & kActionReleased) != 0;
}

class QuickSlotMenu {
public:
    explicit QuickSlotMenu(std::int32_t mode) : m_mode(mode == 0 ? 0 : 1) {}
    // Release also runs at the end of Run; a second call finds empty members and does nothing.
    ~QuickSlotMenu() { Release(); }
    QuickSlotMenu(const QuickSlotMenu&) = delete;
    QuickSlotMenu& operator=(const QuickSlotMenu&) = delete;

    std::int32_t Run() {
        ReadLayout();
        Build();
        Open();
        Select();
        Close();
        Release();
        return m_result;
    }

private:
    void ReadLayout() {
        const ref_ptr<IKBg> layout = LoadBg(kLayoutPicture, kPictureFlags);
        if (!layout) return;
        KLibBgInfo info(layout.Get());
        const char* layer = m_mode == 0 ? "%save" : "%load";
        KLibRect origin;
        if (SUCCEEDED(info.GetLayerRect(layer, 0, &origin))) {
            m_x0 = origin.left;
            m_y0 = origin.top;
            m_pitch = ParsePitch(info.GetLayerOption(layer, 0));
        }
    }

    void Hang(KLibJob* job, std::int32_t offset) {
        if (m_root) m_root->AddChild(job, AddClampedInt32(m_key, offset));
    }

    static void Navigate(KLibUISprite& sprite) {
        KLibJob::NavigationRecord navigation;
        navigation.left = navigation.right = navigation.up = navigation.down = KLibJob::kNavigateOwnDirection;
        sprite.SetNavigation(&navigation);
    }

    void Build() {
        m_root = FindRootJob();
        m_key = MessageWindowKey();
        m_preview = ref_ptr<QSaveThumbSprite>::New();
        Hang(m_preview.Get(), kPreviewKeyOffset);
        AVGQuickSaveFileEnum slots;
        // The count is tested first, so the enumerator is not advanced past the tenth slot. Fewer
        // slots give fewer rows.
        for (std::int32_t i = 0; i < kSlotRows && slots.Next(); ++i) {
            AVGSaveFileInfo& info = slots.GetCurrent();
            auto row = ref_ptr<QSaveDataSelectSprite>::New(i, info, m_mode);
            m_rows.push_back(row);
            Hang(row.Get(), kRowKeyOffset);
            Navigate(*row);
            // Hidden until PlaceOpening has given the row its first position.
            row->SetVisible(false);
            // The first row that can be chosen is remembered for the focus. In load mode rows
            // without a valid save are disabled; if all are, no row takes it.
            if (!m_focus && row->IsEnable()) m_focus.ResetCom(row.Get());
            if (info.IsValid()) {
                IKCDBNode* tree = info.GetSaveInfoTree();
                m_preview->AddEntry(i, info.GetThumbnailStream(), tree ? tree->GetOrCreateNode("page") : nullptr);
            }
        }
        m_last = ref_ptr<QSaveTextSprite>::New(m_mode == 0 ? kOpenSaveScreen : kOpenLoadScreen);
        Hang(m_last.Get(), kRowKeyOffset);
        m_last->SetPositionXYZ(m_x0, RowY(kSlotRows), 0);
        Navigate(*m_last);
    }

    std::int32_t RowY(std::int32_t row) const {
        return AddClampedInt32(m_y0, TruncDoubleToInt32(static_cast<double>(row) * m_pitch));
    }
    double Total() const { return static_cast<double>(m_rows.size() + 1) * m_pitch; }

    // Rows spread upward from y0 + total to their places as f goes 0 to 1.
    void PlaceOpening(double f) {
        // With y0 100, ten rows and pitch 20 the total is 220. At f 0.5 start is 210 and row 4
        // stands at 250, on its way to 180.
        const double start = m_y0 + (1.0 - f) * Total();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_rows[i]->SetPositionXYZ(m_x0, At(start + f * static_cast<double>(i) * m_pitch), 0);
            m_rows[i]->SetVisible(true);
        }
        m_last->SetPositionXYZ(m_x0, At(start + f * kSlotRows * m_pitch), 0);
    }

    // Rows gather at y0 + total and fade as f goes 0 to 1.
    void PlaceClosing(double f, std::uint8_t opacity) {
        const double end = m_y0 + f * Total();
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            m_rows[i]->SetPositionXYZ(m_x0, At(end + (1.0 - f) * static_cast<double>(i) * m_pitch), 0);
            m_rows[i]->SetOpacity(opacity);
        }
        m_last->SetPositionXYZ(m_x0, At(end + (1.0 - f) * kSlotRows * m_pitch), 0);
        m_last->SetOpacity(opacity);
    }

    void Open() {
        KLibTimeCounter timer;
        for (;;) {
            // The time is read before the frame, so the loop breaks only after a frame with t at
            // or past the span, where f is exactly 1 and the rows are in place.
            const std::uint32_t t = timer.GetTime();
            PlaceOpening(EaseOut(t, kOpenMs));
            if (!RunModalFrame()) return;
            if (t >= kOpenMs) break;
        }
        RunModalFrame();
        if (m_focus) m_focus->TakeFocus();
    }

    KLibPoint Pointer() const {
        const KLibPoint* cursor = m_keyboard ? m_keyboard->GetCursorPos() : nullptr;
        return cursor ? *cursor : KLibPoint{};
    }

    // The row that is on: its slot number, or 0 for the last row; -1 none.
    // Meanwhile the hovered slot row, or -1.
    std::int32_t ScanRows(const KLibPoint& pointer, std::int32_t& hovered, bool& overAny) {
        hovered = -1;
        overAny = false;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i]->IsOn()) return static_cast<std::int32_t>(i) + 1;
            if (m_rows[i]->HitTest(pointer)) {
                hovered = static_cast<std::int32_t>(i);
                overAny = true;
            }
        }
        if (m_last->IsOn()) return 0;
        // The last row has no preview, so it sets overAny but not hovered; this keeps a left click
        // on it from counting as outside.
        if (m_last->HitTest(pointer)) overAny = true;
        return -1;
    }

    // The preview's wait: D idle (0), waiting (1) or showing (2).
    void TrackHover(std::int32_t hovered, const KLibPoint& pointer) {
        if (hovered != m_hovered) {
            if (hovered < 0) {
                m_wait.Reset(0, 0);
                m_preview->Show(-1);
                m_away.Reset(0, 0);
            } else if (m_wait.GetState() == 0) {
                // Only time spent off the rows builds the delay up again. A return after 100 ms
                // starts the counter at 200, so about 100 ms remain; a first visit, or 300 ms and
                // more away, starts it at 0.
                const std::uint32_t away = m_everHovered ? std::min(m_away.GetTime(), kPreviewDelayMs)
                                                         : kPreviewDelayMs;
                m_wait.Reset(kPreviewDelayMs - away, 1);
            } else if (m_wait.GetState() == 2) {
                // Moving from a shown preview to another row waits the full delay, and the old
                // preview stays up meanwhile, since Show is not called before state 2. A move
                // while still waiting leaves the running time alone.
                m_wait.Reset(0, 1);
            }
            m_hovered = hovered;
            if (hovered >= 0) m_everHovered = true;
        }
        if (m_wait.GetState() == 1 && m_wait.GetTime() > kPreviewDelayMs) m_wait.SetState(2);
        if (m_wait.GetState() == 2) {
            m_preview->Show(m_hovered);
            m_preview->SetPositionXYZ(pointer.x, pointer.y, 0);
        }
    }

    bool Cancelled(bool overAny) {
        if (Released(m_keyboard.Get(), kActionEscape) || Released(m_keyboard.Get(), kActionRightButton)) return true;
        // A left release over a row is left to the row itself, so it cancels only outside the
        // list.
        return !overAny && Released(m_keyboard.Get(), kActionLeftButton);
    }

    void Select() {
        m_wait.Reset(0, 0);
        m_away.Reset(0, 0);
        for (;;) {
            if (!RunModalFrame()) return;
            m_keyboard = FindKeyboard();
            const KLibPoint pointer = Pointer();
            std::int32_t hovered = -1;
            bool overAny = false;
            const std::int32_t chosen = ScanRows(pointer, hovered, overAny);
            // A chosen row is tested before cancelling, so it wins when both fall in one frame.
            // The other exits leave the result at -1.
            if (chosen >= 0) {
                m_result = chosen;
                return;
            }
            TrackHover(hovered, pointer);
            if (Cancelled(overAny) || RequestWaiting()) return;
        }
    }

    void Close() {
        m_preview->Show(-1);
        KLibTimeCounter timer;
        for (;;) {
            const std::uint32_t t = timer.GetTime();
            const double fade = 1.0 - static_cast<double>(std::min(t, kCloseMs)) / kCloseMs;
            // The rows ease while the opacity falls linearly: at 35 of 70 ms f is 0.75 and the
            // opacity 127.
            PlaceClosing(EaseOut(t, kCloseMs), static_cast<std::uint8_t>(255.0 * fade));
            if (!RunModalFrame()) return;
            if (t >= kCloseMs) break;
        }
        RunModalFrame();
    }

    void Release() {
        // Each sprite is detached while a reference still holds it, and only then let go. m_focus
        // points at one of the rows and needs no detaching of its own.
        for (ref_ptr<QSaveDataSelectSprite>& row : m_rows) row->Detach();
        m_rows.clear();
        if (m_last) m_last->Detach();
        if (m_preview) m_preview->Detach();
        m_last.Reset();
        m_preview.Reset();
        m_focus.Reset();
    }

    std::int32_t m_mode;
    std::int32_t m_x0 = 0;
    std::int32_t m_y0 = 0;
    std::int32_t m_pitch = 0;
    std::int32_t m_key = 0;
    // 1 to 10 for a slot, 0 for the last row, -1 for no choice.
    std::int32_t m_result = -1;
    ref_ptr<KLibRootJob> m_root;
    ref_ptr<IKInput> m_keyboard;
    ref_ptr<QSaveThumbSprite> m_preview;
    std::vector<ref_ptr<QSaveDataSelectSprite>> m_rows;
    ref_ptr<QSaveTextSprite> m_last;
    ref_ptr<KLibUISprite> m_focus;
    std::int32_t m_hovered = -1;
    // Until the first hover m_away has no leaving time to measure, so the full delay applies.
    bool m_everHovered = false;
    KLibTimeCounter m_wait;
    KLibTimeCounter m_away;
};

}  // namespace

namespace save {

std::int32_t ShowQuickSlotMenu(std::int32_t mode) {
    QuickSlotMenu menu(mode);
    return menu.Run();
}

}  // namespace save
