// A small modal selection menu for the development aids: items, each a text
// with an action, shown in the game's popup menu. Running it shows the menu,
// runs the chosen item's action and shows the menu again (so that enabled
// states the action changed are seen) until a closing item is chosen or,
// when allowed, the player cancels.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class AvgSelectMenu {
public:
    struct Item {
        std::int32_t id = 0;
        std::string text;
        std::function<void()> action;
        bool closes = false;
        bool enabled = true;
    };

    // The text of the closing item added when none was.
    static constexpr char kExitItemText[] = "×終了";
    static constexpr std::int32_t kDefaultX = 100;
    static constexpr std::int32_t kDefaultY = 100;

    // With `addExitItem`, "×終了" is added before the first showing when no
    // closing item exists.
    explicit AvgSelectMenu(bool addExitItem);

    // Appends an item and returns its id (ids count from 0).
    std::int32_t AddItem(const std::string& text, std::function<void()> action, bool closes, bool enabled);
    // An id no item has changes nothing.
    void SetItemEnabled(std::int32_t id, bool enabled);

    // Shows the menu under the root job at the key until a closing item is
    // chosen (its text into `result`) or a cancel (Esc, the right button or
    // cursor right, only when `cancelAllowed`) empties `result`.
    void Run(std::string& result, bool cancelAllowed, std::int32_t rootJobKey);

    const std::deque<Item>& GetItems() const { return m_items; }

private:
    // One showing of the menu: the chosen item index, or -1 when cancelled.
    std::int32_t ShowOnce(bool cancelAllowed, std::int32_t rootJobKey);

    std::int32_t m_x = kDefaultX;
    std::int32_t m_y = kDefaultY;
    std::int32_t m_nextId = 0;
    std::deque<Item> m_items;
    bool m_hasClosingItem = false;
    bool m_addExitItem = false;
};
