// The game's choice window. The director hands it the menu node of a choice,
// hangs it in the scene, runs "open" (the choices slide in one after another
// from the left), polls IsChosen while it is idle, runs "close" (the taken
// choice moves to the middle, the others slide off and fade) and takes it out
// of the tree again.
//
// Each shown item of the menu becomes an AVGMenuParts button, stacked in the
// middle of the space the message window leaves free. Buttons are locked
// while a state runs and while a request handler runs over the choices; the
// arrow keys move the focus between them. The chosen item's number is written
// to the menu node as "result/id".
#pragma once

#include <cstdint>
#include <vector>

#include "data/cdb_node.h"
#include "kernel/ref_ptr.h"
#include "platform/system/wintypes.h"
#include "ui/sc_menu_window.h"

struct IKScDirector;
class KLibUIButton;

class AVG_MenuWindow : public KLibScMenuWindow {
public:
    static constexpr const char* kButtonPicture = "pic/parts/frame/menuwin.png";
    // The animation times at factor 1: the whole state and one item's move.
    static constexpr std::int32_t kOpenMs = 600;
    static constexpr std::int32_t kOpenMoveMs = 400;
    static constexpr std::int32_t kCloseMs = 1200;
    static constexpr std::int32_t kCloseMoveMs = 800;
    // The debug layout's times, which no factor scales.
    static constexpr std::int32_t kDebugOpenMs = 100;
    static constexpr std::int32_t kDebugCloseMs = 200;
    static constexpr std::int32_t kDebugX = -30;
    static constexpr std::int32_t kDebugCloseY = -100;

    struct MenuItem {
        bool isDefault = false;
        ref_ptr<KLibUIButton> button;
        std::int32_t id = -1;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // The director is kept, never used.
    explicit AVG_MenuWindow(IKScDirector* director);
    ~AVG_MenuWindow() override;

    // The first default item takes the focus (again once the window has
    // opened: hidden and locked, its buttons cannot hold it yet).
    void OnActivate() override;
    // Leaving the tree changes nothing.
    void KillThread() override;
    void OnState(std::uint32_t elapsedMs) override;
    // Builds the buttons of the node's shown items; call while the window is
    // out of the tree. 0.
    HRESULT SetMenu(IKCDBNode* menu) override;
    bool IsChosen() override { return m_chosen; }

    // For tests and the director.
    const std::vector<MenuItem>& GetItems() const { return m_items; }
    double GetEffectFactor() const { return m_factor; }
    bool IsDebugLayout() const { return m_debug; }
    IKCDBNode* GetMenu() { return m_menu.Get(); }
    IKScDirector* GetDirector() const { return m_director; }

    // The distance between two items: a tenth of the free height is left
    // as border, the items never stand further apart than 1.6 button heights.
    static std::int32_t ItemPitch(std::int32_t screenHeight, std::int32_t messageHeight, std::int32_t buttonHeight,
                                  std::int32_t shownCount);
    // The effect factor of a "view/screen_effect" value.
    static double EffectFactorOf(const char* screenEffect);

private:
    void AddItem(std::int32_t id, IKCDBNode* item, std::int32_t index, std::int32_t count, bool takeAtOnce);
    void ReleaseItems();
    void StepIdle();
    void StepOpen(std::int32_t t);
    void StepClose(std::int32_t t);
    void OpenNormal(std::int32_t t, std::int32_t total, std::int32_t move);
    void OpenDebug(std::int32_t t);
    void CloseNormal(std::int32_t t, std::int32_t total, std::int32_t move, std::int32_t chosen);
    void CloseDebug(std::int32_t t, std::int32_t chosen);
    void PlaceAtRest();
    void LockButtons(bool lock);
    // The first default item, null when none.
    MenuItem* DefaultItem();
    // Gives the default item the focus in the idle frames until it holds it,
    // unless a choice took the focus first.
    void FocusDefaultOnceOpen();
    // The item's own start in a staggered animation.
    std::int32_t LocalTime(std::int32_t t, std::size_t index, std::int32_t total, std::int32_t move) const;
    std::int32_t ChosenId();

    IKScDirector* m_director;
    ref_ptr<IKCDBNode> m_menu;
    bool m_chosen = false;
    std::vector<MenuItem> m_items;
    double m_factor = 1.0;
    bool m_debug = false;
    // The default item is still to take the focus once the window is idle.
    bool m_focusDefault = false;
};
