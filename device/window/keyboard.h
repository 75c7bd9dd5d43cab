// KLibInput: the keyboard service behind IKInput. Actions are 32-bit
// identifiers bound to key codes; once per frame the poll reads each key
// once (the platform's asynchronous key state; the mouse service's buttons
// for codes 1, 2 and 4 and its wheel for 136 and 137) and gives every action
// its state bits for the frame: 0x111 went down, 0x100 held, 0x110 held and
// repeated, 0x002 went up. Keys read as released while the application is
// inactive and for 200 ms after it became active again.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "device/input.h"

class KLibInput : public KLibCounted<IKInput> {
public:
    KLibInput();

    HRESULT SetWindow(IKWindow* window) override;
    HRESULT Reset() override;
    HRESULT RemoveAction(std::uint32_t action) override;
    HRESULT SetDefaultActions() override;
    HRESULT SetActionFlag(std::uint32_t action, std::uint32_t flag) override;
    HRESULT AddActionKey(std::uint32_t action, std::uint32_t keyCode) override;
    HRESULT SetRepeat(std::int32_t delayMs, std::uint32_t intervalMs) override;
    std::uint32_t GetAction(std::uint32_t action) override;
    bool IsTriggered(std::uint32_t action) override;
    std::uint32_t GetHoldTime(std::uint32_t action) override;
    bool IsAnyPressed() override;
    bool IsAnyActive() override;
    HRESULT SetActionState(std::uint32_t action, std::uint32_t state) override;
    const KLibPoint* GetCursorPos() override { return &m_cursor; }
    bool HasCursorMoved() override { return m_cursorMoved; }
    void Suppress() override { m_suppressed = true; }
    bool IsSuppressed() override { return m_suppressed; }
    void Poll(bool active) override;

    // Whether the poll reads the key code at all.
    bool IsReadable(std::uint32_t keyCode) const;

private:
    struct Action {
        std::vector<std::uint32_t> keys;
        std::uint32_t pressTime = 0;
        std::uint32_t down = 0;
        std::uint32_t state = 0;
        std::uint32_t repeatFlag = 0;
        std::int32_t repeatCount = 0;
    };

    // A key code's reading for this poll: 0 released, else bit 0x8000 down
    // and bit 0x0001 a press since the last reading.
    std::int32_t ReadKey(std::uint32_t keyCode, bool live);
    // Reads every key code some action is bound to, the platform's keys in
    // one go; true when any of them reads as down or pressed.
    bool ReadBoundKeys(bool live);
    void NoteBindingsChanged() { m_boundKnown = false; }
    void UpdateAction(Action& action, bool keyDown);
    const Action* Find(std::uint32_t action) const;
    void FillReadableKeys();

    std::unordered_map<std::uint32_t, Action> m_actions;
    std::int32_t m_repeatDelay = 400;
    std::uint32_t m_repeatInterval = 150;
    std::array<std::uint8_t, 256> m_readable{};
    std::uint32_t m_now = 0;
    bool m_suppressed = false;
    bool m_cursorMoved = false;
    KLibPoint m_cursor{};
    KLibPoint m_previousCursor{};
    bool m_anyPressed = false;
    bool m_anyActive = false;
    std::uint32_t m_activationTime = 0;
    // The poll's cache: each key code is read once however many actions
    // share it.
    std::array<std::int32_t, 256> m_readings{};
    std::array<bool, 256> m_read{};
    // The readable key codes some action is bound to, made again after the
    // bindings change, and the platform's readings of them for this poll.
    std::array<std::uint8_t, 256> m_bound{};
    bool m_boundKnown = false;
    std::array<std::int16_t, 256> m_platformReadings{};
    // Whether some action may be down or hold state bits: while none does
    // and no key reads, a poll changes no action and skips them.
    bool m_actionsBusy = true;
};
