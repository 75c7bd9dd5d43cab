/*
 * Turns a menu node into a stack of choice buttons and animates them by elapsed time. SetMenu
 * rebuilds the item list with each button's resting place and picks the layout and the time
 * factor. OnState then runs one step per call, chosen by the state's name, or the idle step when
 * the name is empty. The idle step writes the number of the button that is on into the menu node,
 * and the close step reads it back to tell that button from the others.
 */
#include "ui/menu_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "data/cdb_data.h"
#include "image/bg_helpers.h"
#include "kernel/logical_screen.h"
#include "kernel/saturate.h"
#include "scenario/sc_player.h"
#include "ui/easing.h"
#include "ui/menu_parts.h"
#include "ui/message_window_height.h"
#include "scenario/scenario_player.h"

namespace {

// The picture manager's cache flags of the windows' pictures.
constexpr std::int32_t kPictureCacheFlags = 5;
constexpr const char* kHistoryParam = "$history$";

// Truncated toward zero; beyond the range it stops at the ends, NaN gives 0.
std::int32_t TruncDouble(double value) {
    // NaN is tested first because both comparisons below are false for it, and casting NaN or an
    // out-of-range value to an integer is undefined.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The quadratic ease-out at `local` of a move over `duration` (> 0) ms.
double EaseOut(std::int64_t local, std::int64_t duration) {
    // `rest` runs from -duration up to 0: 100 ms into 400 gives 1 - 300² / 400² = 0.4375. Past the
    // duration the curve would fall again, so callers stop there.
    const double rest = static_cast<double>(local - duration);
    const double span = static_cast<double>(duration);
    return 1.0 - rest * rest / (span * span);
}

std::uint8_t OpacityOf(double fraction) {
    return static_cast<std::uint8_t>(std::clamp(TruncDouble(255.0 * fraction), 0, 255));
}

// The item numbers of the node's display order.
std::vector<std::int32_t> ReadOrder(IKCDBNode& menu) {
    std::vector<std::int32_t> order;
    IKCDBData* data = menu.GetData("menu_info/order");
    // A missing or differently typed entry gives an empty order, and so a window without choices.
    if (!data || data->GetType() != CDB_TYPE_LONG_ARRAY) return order;
    auto* array = static_cast<IKCDBDataLongArray*>(data);
    for (std::int32_t i = 0; i < array->GetCount(); ++i) order.push_back(array->Get(i));
    return order;
}

IKCDBNode* ItemNode(IKCDBNode& menu, std::int32_t id) {
    return menu.FindNode(("menu_item/" + std::to_string(id)).c_str());
}

// A missing node counts as hidden, so a number in the order without an item is skipped. 0 hides, 2
// shows the choice disabled.
std::int32_t ShowOf(IKCDBNode* item) { return item ? item->GetLong("show") : 0; }

}  // namespace

AVG_MenuWindow::AVG_MenuWindow(IKScDirector* director) : m_director(director) {}

AVG_MenuWindow::~AVG_MenuWindow() { ReleaseItems(); }

std::int32_t AVG_MenuWindow::ItemPitch(std::int32_t screenHeight, std::int32_t messageHeight,
                                       std::int32_t buttonHeight, std::int32_t shownCount) {
    // With a screen of 720, a message window of 200 and buttons of 60, `free` is 408. Six items
    // stand 68 apart; four would get 102 but are held to 96.
    const double free = 0.9 * (static_cast<double>(screenHeight) - messageHeight) - buttonHeight;
    const std::int32_t spread = TruncDouble(free) / std::max(shownCount, 1);
    return std::min(spread, TruncDouble(1.6 * buttonHeight));
}

// The factor scales the normal layout's times: at 0.2 the 600 ms opening takes 120. A null or
// unknown value keeps the full times.
double AVG_MenuWindow::EffectFactorOf(const char* screenEffect) {
    if (!screenEffect) return 1.0;
    if (std::strcmp(screenEffect, "none") == 0) return 0.0;
    if (std::strcmp(screenEffect, "high") == 0) return 0.2;
    return 1.0;
}

void AVG_MenuWindow::ReleaseItems() {
    // A button nobody else holds leaves the tree now rather than at the
    // window's next update.
    for (MenuItem& item : m_items) {
        // The parent test leaves alone a button that is already out of the tree or hangs
        // elsewhere.
        if (item.button && item.button->GetParent() == this) item.button->Detach();
    }
    m_items.clear();
}

HRESULT AVG_MenuWindow::SetMenu(IKCDBNode* menu) {
    ReleaseItems();
    m_menu.ResetCom(menu);
    m_chosen = false;
    // The old buttons are gone by now, so a null node leaves the window empty.
    if (!menu) return E_INVALIDARG;
    const std::string param = menu->GetString("menu_info/param");
    m_debug = menu->GetLong("menu_info/debug") == 1;

    const std::vector<std::int32_t> order = ReadOrder(*menu);
    std::int32_t count = 0;
    // The shown items are counted before any is built, because both the pitch and the top of the
    // stack depend on the final count.
    for (std::int32_t id : order) count += ShowOf(ItemNode(*menu, id)) != 0 ? 1 : 0;
    std::int32_t index = 0;
    for (std::int32_t id : order) {
        IKCDBNode* item = ItemNode(*menu, id);
        // This also keeps null nodes away from AddItem, which reads the item unchecked.
        if (ShowOf(item) == 0) continue;
        AddItem(id, item, index++, count, param == kHistoryParam);
    }

    m_chosen = false;
    m_focusDefault = DefaultItem() != nullptr;
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    m_factor = EffectFactorOf(config ? config->GetString("view/screen_effect") : nullptr);
    return S_OK;
}

void AVG_MenuWindow::AddItem(std::int32_t id, IKCDBNode* item, std::int32_t index, std::int32_t count,
                             bool takeAtOnce) {
    const ref_ptr<IKBg> picture = LoadBg(kButtonPicture, kPictureCacheFlags);
    ref_ptr<AVGMenuParts> button =
        ref_ptr<AVGMenuParts>::New(picture.Get(), item->GetString("text"), item->GetLong("jumpflag") == 1);
    // Hidden until the first animation step shows it; otherwise it could appear at its resting
    // place before sliding in.
    button->SetVisible(false);
    // Every direction searches for the nearest choice that way.
    const KLibJob::NavigationRecord navigation{KLibJob::kNavigateOwnDirection, KLibJob::kNavigateOwnDirection,
                                               KLibJob::kNavigateOwnDirection, KLibJob::kNavigateOwnDirection, 0};
    button->SetNavigation(&navigation);
    if (item->GetLong("show") == 2) button->SetEnable(false);

    const KLibSize screen = GetLogicalScreenSize();
    // Read after construction, when a long text has already widened the button, so the centring
    // uses the final width.
    const KLibSize size = *button->GetSizePtr();
    const std::int32_t pitch = ItemPitch(screen.height, GetMessageWindowHeight(), size.height, count);
    MenuItem entry;
    entry.id = id;
    entry.x = m_debug ? kDebugX : screen.width / 2 - size.width / 2;
    // The stack is centred on the whole screen height; the message window only affects the pitch.
    // Four items 96 apart on a height of 720 take 384, so their tops are at 168, 264, 360 and 456.
    const std::int64_t stack = static_cast<std::int64_t>(pitch) * count;
    entry.y = SaturateToInt32((screen.height - stack) / 2 + static_cast<std::int64_t>(pitch) * index);
    entry.button = button;
    button->SetPositionXYZ(entry.x, entry.y, 0);
    AddChild(button.Get(), 0);
    if (item->GetLong("default") != 0) {
        entry.isDefault = true;
        button->TakeFocus();
        // StepIdle looks for a button that is on, so the history menu's default choice can be
        // taken there without a press.
        if (takeAtOnce) button->SetOn(true);
    }
    m_items.push_back(std::move(entry));
}

// The pointer goes into m_items and is valid only until the list is changed.
AVG_MenuWindow::MenuItem* AVG_MenuWindow::DefaultItem() {
    for (MenuItem& item : m_items)
        if (item.isDefault) return &item;
    return nullptr;
}

void AVG_MenuWindow::OnActivate() {
    KLibScMenuWindow::OnActivate();
    if (MenuItem* item = DefaultItem()) item->button->TakeFocus();
}

void AVG_MenuWindow::FocusDefaultOnceOpen() {
    if (!m_focusDefault) return;
    MenuItem* target = DefaultItem();
    const bool choiceFocused = std::any_of(m_items.begin(), m_items.end(),
                                           [](const MenuItem& item) { return item.button->HasFocus(); });
    if (!target || choiceFocused) {
        m_focusDefault = false;
        return;
    }
    // The root job takes only a button drawn shown and unlocked: the frame
    // that unlocks the buttons may be one too early, so this repeats.
    target->button->TakeFocus();
    m_focusDefault = !target->button->HasFocus();
}

void AVG_MenuWindow::KillThread() {}

void AVG_MenuWindow::OnState(std::uint32_t elapsedMs) {
    const std::string& state = GetState();
    if (state.empty()) {
        StepIdle();
        return;
    }
    // Capped before the cast, so a very long time cannot turn negative and restart the motion.
    const auto t = static_cast<std::int32_t>(std::min<std::uint32_t>(elapsedMs, std::numeric_limits<std::int32_t>::max()));
    // An unknown state ends at once. The lock after the branches also covers the frame in which a
    // state ends; the idle step lifts it.
    if (state == "open")
        StepOpen(t);
    else if (state == "close")
        StepClose(t);
    else
        EndState();
    // No choice can be hit or focused while the choices move.
    LockButtons(true);
}

void AVG_MenuWindow::StepIdle() {
    LockButtons(false);
    for (const MenuItem& item : m_items) {
        // The first button that is on, in display order, wins. While it stays on, each idle frame
        // writes the same number again.
        if (!item.button->IsOn()) continue;
        m_chosen = true;
        if (m_menu) {
            if (IKCDBDataLong* result = m_menu->GetOrCreateLong("result/id")) result->Set(item.id);
        }
        break;
    }
    // A screen that a request opened over the choices takes the input.
    IKScPlayer* player = GetScenarioPlayer();
    const bool requestRunning = player && player->IsRequestRunning();
    LockButtons(requestRunning);
    if (!requestRunning && !m_chosen) FocusDefaultOnceOpen();
}

void AVG_MenuWindow::LockButtons(bool lock) {
    for (MenuItem& item : m_items) item.button->SetInputLock(lock);
}

std::int32_t AVG_MenuWindow::LocalTime(std::int32_t t, std::size_t index, std::int32_t total,
                                       std::int32_t move) const {
    const auto count = static_cast<std::int64_t>(m_items.size());
    // The starts are spread so that the last item still finishes within the total: five items with
    // 600 and 400 ms start 40 ms apart, the last at 160, done at 560. A negative result means not
    // started yet. The callers loop over m_items, so the count is not zero here.
    const std::int64_t stagger = (static_cast<std::int64_t>(total) - move) / count;
    return SaturateToInt32(t - static_cast<std::int64_t>(index) * stagger);
}

void AVG_MenuWindow::PlaceAtRest() {
    for (MenuItem& item : m_items) {
        item.button->SetVisible(true);
        item.button->SetPositionXYZ(item.x, item.y, 0);
        item.button->SetOpacity(255);
    }
}

void AVG_MenuWindow::StepOpen(std::int32_t t) {
    const std::int32_t total = m_debug ? kDebugOpenMs : TruncDouble(m_factor * kOpenMs);
    // A finish request and a normal end both go through PlaceAtRest, so the choices land exactly
    // on their places whatever the last frame's time was.
    if (IsFinishRequested() || t > total) {
        PlaceAtRest();
        EndState();
        return;
    }
    if (m_debug)
        OpenDebug(t);
    else
        OpenNormal(t, total, TruncDouble(m_factor * kOpenMoveMs));
}

void AVG_MenuWindow::OpenNormal(std::int32_t t, std::int32_t total, std::int32_t move) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        MenuItem& item = m_items[i];
        const std::int32_t local = LocalTime(t, i, total, move);
        std::int32_t x = item.x;
        std::uint8_t opacity = 255;
        if (local < 0) {
            x = 0;
            opacity = 0;
        } else if (local < move) {
            // An item resting at x = 400 is at 175 with opacity 111 after 100 of 400 ms. With a
            // factor of 0 `move` is 0 and this branch, with its division, is not reached.
            const double e = EaseOut(local, move);
            x = TruncDouble(item.x * e);
            opacity = OpacityOf(e);
        }
        item.button->SetVisible(true);
        item.button->SetPositionXYZ(x, item.y, 0);
        item.button->SetOpacity(opacity);
    }
}

void AVG_MenuWindow::OpenDebug(std::int32_t t) {
    // All items drop together from y = 0, without a stagger. StepOpen lets no time above
    // kDebugOpenMs through.
    const double e = EaseOut(t, kDebugOpenMs);
    const auto opacity = static_cast<std::uint8_t>(std::clamp(EaseInt(kEaseQuadraticOut, kDebugOpenMs, t, 0, 255), 0, 255));
    for (MenuItem& item : m_items) {
        item.button->SetVisible(true);
        item.button->SetPositionXYZ(item.x, TruncDouble(item.y * e), 0);
        item.button->SetOpacity(opacity);
    }
}

std::int32_t AVG_MenuWindow::ChosenId() {
    IKCDBData* result = m_menu ? m_menu->GetData("result/id") : nullptr;
    // The type is checked before the cast below. -1 means no choice, and then no button is treated
    // as the chosen one unless its item has that number.
    if (!result || result->GetType() != CDB_TYPE_LONG) return -1;
    return static_cast<IKCDBDataLong*>(result)->Get();
}

void AVG_MenuWindow::StepClose(std::int32_t t) {
    const std::int32_t total = m_debug ? kDebugCloseMs : TruncDouble(m_factor * kCloseMs);
    // Nothing is placed here: the buttons stay as the last animated frame left them.
    if (IsFinishRequested() || t > total) {
        EndState();
        return;
    }
    if (m_debug)
        CloseDebug(t, ChosenId());
    else
        CloseNormal(t, total, TruncDouble(m_factor * kCloseMoveMs), ChosenId());
}

void AVG_MenuWindow::CloseNormal(std::int32_t t, std::int32_t total, std::int32_t move, std::int32_t chosen) {
    const KLibSize screen = GetLogicalScreenSize();
    // The others leave towards x = the screen's height, as the game did.
    const std::int32_t away = screen.height;
    std::uint8_t fade = 0;
    // One fade serves all the leaving items, whatever their stagger: 300 of 1200 ms gives 143. The
    // test also keeps a total of 0 out of the division.
    if (t < total) {
        const double rest = EaseOut(t, total);
        fade = OpacityOf(1.0 - rest);
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        MenuItem& item = m_items[i];
        item.button->SetVisible(true);
        if (item.id == chosen) {
            // AddItem computed the same x, so the chosen button stands still unless its width or
            // the screen has changed.
            item.button->SetPositionXYZ(screen.width / 2 - item.button->GetSizePtr()->width / 2, item.y, 0);
            item.button->SetOpacity(255);
            continue;
        }
        const std::int32_t local = LocalTime(t, i, total, move);
        std::int32_t x = away;
        if (local < 0) {
            x = item.x;
        } else if (local < move) {
            // From x = 400 towards 720, 200 of 800 ms gives 540.
            x = TruncDouble(item.x + (static_cast<double>(away) - item.x) * EaseOut(local, move));
        }
        item.button->SetPositionXYZ(x, item.y, 0);
        item.button->SetOpacity(fade);
    }
}

void AVG_MenuWindow::CloseDebug(std::int32_t t, std::int32_t chosen) {
    const bool done = t >= kDebugCloseMs;
    const double rest = static_cast<double>(t) - kDebugCloseMs;
    // The constant is 1 / 200², so it must change together with kDebugCloseMs. At 100 ms `e` is
    // 0.75 and the opacity 63.
    const double e = done ? 1.0 : 1.0 - rest * rest * 0.000025;
    const std::uint8_t opacity = OpacityOf(1.0 - e);
    for (MenuItem& item : m_items) {
        item.button->SetOpacity(opacity);
        // The chosen button fades like the others but keeps its place.
        if (item.id == chosen) continue;
        const std::int32_t x = TruncDouble(item.button->GetPositionPtr()->x);
        // At `e` = 0.75 an item resting at y = 210 is at 52.5 - 75, truncated to -22; at the end
        // each leaving item is at kDebugCloseY.
        const std::int32_t y = done ? kDebugCloseY : TruncDouble((1.0 - e) * item.y - e * 100.0);
        item.button->SetPositionXYZ(x, y, 0);
    }
}
