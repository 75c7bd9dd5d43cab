/*
 * Turns key and mouse readings into action states, one poll per frame. A poll takes the time,
 * updates the cursor, reads the bound keys into a cache and then walks the actions, where the down
 * flag of the previous poll and the new reading decide the state bits. Queries between polls look
 * up the stored results, and a suppression hides the action states until the next poll lifts it.
 * Changing the bindings marks the table of bound keys stale, and the next poll rebuilds it.
 */
#include "device/window/keyboard.h"

#include <algorithm>
#include <utility>

#include "device/mouse.h"
#include "kernel/counter.h"
#include "kernel/frame_activity.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "platform/window/message_queue.h"
#include "platform/window/virtual_keys.h"

namespace {

// Keys read as released for this long after the application became active.
constexpr std::uint32_t kActivationDelayMs = 200;
constexpr std::uint32_t kKeyCodes = 256;

constexpr std::int32_t kDown = 0x8000;
constexpr std::int32_t kPressedSinceLastReading = 0x0001;

// The mouse buttons 0, 1 and 2 are the key codes 1, 2 and 4.
constexpr std::uint32_t kLeftButtonKey = 1;
constexpr std::uint32_t kRightButtonKey = 2;
constexpr std::uint32_t kMiddleButtonKey = 4;

// Mouse button event bits the poll looks at.
constexpr std::uint32_t kButtonWentDown = 0x01;
constexpr std::uint32_t kButtonWentUp = 0x02;
constexpr std::uint32_t kButtonHeld = 0x08;

constexpr std::uint32_t kRepeatOn = 1;

// Both ends belong to the range: {1, 4} covers the codes 1, 2, 3 and 4.
struct KeyRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The key codes a poll reads; all others count as released.
constexpr KeyRange kReadableKeys[] = {{1, 4},     {8, 9},     {12, 13},   {16, 20},   {27, 27},
                                      {32, 41},   {43, 57},   {65, 90},   {96, 137},  {146, 146},
                                      {149, 150}, {186, 192}, {219, 223}, {226, 226}};

// A 0 in keys is an empty slot; AddActionKey drops it.
struct DefaultAction {
    std::uint32_t action;
    std::uint32_t keys[2];
};

// Each direction has its arrow key and the matching numeric keypad digit: 8, 2, 4 and 6 for up,
// down, left and right.
constexpr DefaultAction kNamedDefaults[] = {
    {kActionUp, {38, 104}},  {kActionDown, {40, 98}}, {kActionLeft, {37, 100}},
    {kActionRight, {39, 102}}, {kActionEnter, {13, 0}}, {kActionEscape, {27, 0}},
};

// A release outranks the down bits, and its 0x0001 still counts as down in the poll. An action
// held by a button therefore goes up one poll after the release was reported, when the button
// reads 0.
std::int32_t ButtonReading(IKMouse* mouse, std::int32_t button) {
    if (!mouse) return 0;
    const std::uint32_t bits = mouse->GetButton(button);
    std::int32_t reading = 0;
    if (bits & (kButtonWentDown | kButtonHeld)) reading = kDown;
    // A click whose release came in the same frame still counts once.
    if (bits & kButtonWentUp) reading = kPressedSinceLastReading;
    return reading;
}

}  // namespace

KLibInput::KLibInput() {
    FillReadableKeys();
    SetDefaultActions();
}

void KLibInput::FillReadableKeys() {
    m_readable.fill(0);
    for (const KeyRange& range : kReadableKeys)
        for (std::uint32_t key = range.first; key <= range.last; ++key) m_readable[key] = 1;
    // The key that types "-" in this layout, wherever it lies.
    const std::int16_t minus = platform::VkKeyScanA('-');
    // -1 means that no key types the character. Otherwise the low byte is the key code and the
    // high byte holds the shift state, which has no place in this table.
    if (minus != -1) m_readable[static_cast<std::uint8_t>(minus & 0xFF)] = 1;
}

// AddActionKey takes any 32-bit code, so the range is tested before the table is indexed. A code
// of 256 or more can be bound but is never read.
bool KLibInput::IsReadable(std::uint32_t keyCode) const { return keyCode < kKeyCodes && m_readable[keyCode] != 0; }

HRESULT KLibInput::SetWindow(IKWindow*) { return S_OK; }

// Drops the default bindings too; SetDefaultActions has to be called to get them back. The repeat
// timing is kept.
HRESULT KLibInput::Reset() {
    m_actions.clear();
    NoteBindingsChanged();
    return S_OK;
}

HRESULT KLibInput::RemoveAction(std::uint32_t action) {
    m_actions.erase(action);
    NoteBindingsChanged();
    return S_OK;
}

// Every key code gets an action of the same number, so action 65 is bound to key 65; action 0
// exists but gains no key here. Keys are appended to whatever is already bound, so call Reset
// first for the defaults alone.
HRESULT KLibInput::SetDefaultActions() {
    for (std::uint32_t key = 0; key < kKeyCodes; ++key) {
        SetActionFlag(key, kRepeatOn);
        AddActionKey(key, key);
    }
    for (const DefaultAction& named : kNamedDefaults) {
        SetActionFlag(named.action, kRepeatOn);
        for (std::uint32_t key : named.keys) AddActionKey(named.action, key);
    }
    return S_OK;
}

HRESULT KLibInput::SetActionFlag(std::uint32_t action, std::uint32_t flag) {
    // Creates the action when it is new. Only the value 1 makes it repeat.
    m_actions[action].repeatFlag = flag;
    return S_OK;
}

HRESULT KLibInput::AddActionKey(std::uint32_t action, std::uint32_t keyCode) {
    if (keyCode == 0) return S_OK;
    m_actions[action].keys.push_back(keyCode);
    NoteBindingsChanged();
    return S_OK;
}

// Takes effect at the next poll, also for keys already held. An interval of 0 repeats on every
// poll once the delay has passed.
HRESULT KLibInput::SetRepeat(std::int32_t delayMs, std::uint32_t intervalMs) {
    m_repeatDelay = delayMs;
    m_repeatInterval = intervalMs;
    return S_OK;
}

// While suppressed, every action looks unknown, so the queries built on this answer 0 or false;
// the stored states are untouched.
const KLibInput::Action* KLibInput::Find(std::uint32_t action) const {
    if (m_suppressed) return nullptr;
    const auto found = m_actions.find(action);
    return found != m_actions.end() ? &found->second : nullptr;
}

std::uint32_t KLibInput::GetAction(std::uint32_t action) {
    const Action* found = Find(action);
    return found ? found->state : 0;
}

bool KLibInput::IsTriggered(std::uint32_t action) { return (GetAction(action) & kActionTriggered) != 0; }

// In the frame of the release the state is still nonzero, so this gives the length of the whole
// hold; a poll later it is 0.
std::uint32_t KLibInput::GetHoldTime(std::uint32_t action) {
    const Action* found = Find(action);
    if (!found || found->state == 0) return 0;
    return m_now - found->pressTime;
}

bool KLibInput::IsAnyPressed() { return !m_suppressed && m_anyPressed; }

bool KLibInput::IsAnyActive() { return !m_suppressed && m_anyActive; }

// Lasts until the next poll, which works the state out again from the keys; the busy flag makes
// sure that poll does not skip the walk. An unknown action is not created.
HRESULT KLibInput::SetActionState(std::uint32_t action, std::uint32_t state) {
    const auto found = m_actions.find(action);
    if (found != m_actions.end()) {
        found->second.state = state;
        m_actionsBusy = true;
    }
    return S_OK;
}

void KLibInput::Poll(bool active) {
    if (IKCounter* clock = KLibIfSingleton<IKCounter>::Get(IID_IKCounter)) m_now = clock->GetTime();
    m_anyPressed = false;
    m_anyActive = false;
    m_suppressed = false;
    m_read.fill(false);
    // Follows the clock while inactive and then stands still. If the last inactive poll was at
    // 5000, a poll at 5150 is not yet live and one at 5200 is.
    if (!active) m_activationTime = m_now;
    const bool live = m_now - m_activationTime >= kActivationDelayMs;
    // Keys held through the delay count from its end: a frame then.
    if (active && !live) frame_activity::NoteDueIn(kActivationDelayMs - (m_now - m_activationTime));

    // Without a mouse service the cursor keeps its place and counts as not moved.
    m_previousCursor = m_cursor;
    if (IKMouse* mouse = KLibIfSingleton<IKMouse>::Get(IID_IKMouse))
        if (const KLibPoint* position = mouse->GetPos()) m_cursor = *position;
    m_cursorMoved = m_cursor.x != m_previousCursor.x || m_cursor.y != m_previousCursor.y;

    // An idle frame: no key reads and every action is released with no
    // state bits, which is what the walk below would leave them.
    if (!ReadBoundKeys(live) && !m_actionsBusy) return;
    // Gathered anew by the walk. A release leaves state 0x002, which keeps the flag set for one
    // more walk; that walk clears the state, and idle polls can skip from then on.
    m_actionsBusy = false;
    for (auto& [identifier, action] : m_actions) {
        bool keyDown = false;
        for (std::uint32_t key : action.keys) {
            if (!IsReadable(key)) continue;
            const std::int32_t reading = ReadKey(key, live);
            if (reading != 0 && (reading & (kDown | kPressedSinceLastReading)) != 0) {
                keyDown = true;
                m_anyActive = true;
            }
        }
        UpdateAction(action, keyDown);
        if (action.down != 0 || action.state != 0) m_actionsBusy = true;
    }
}

// Runs on every poll, even when the actions are busy, because it also fills the readings that the
// walk takes from ReadKey.
bool KLibInput::ReadBoundKeys(bool live) {
    if (!m_boundKnown) {
        m_bound.fill(0);
        for (const auto& [identifier, action] : m_actions)
            for (std::uint32_t key : action.keys)
                if (IsReadable(key)) m_bound[key] = 1;
        m_boundKnown = true;
    }
    // The platform's keys under one lock; the mouse's codes come from the
    // mouse service while live.
    std::array<std::uint8_t, kKeyCodes> fromPlatform = m_bound;
    // While not live, the mouse codes stay in the request, so the platform is asked about them
    // too, although ReadKey drops the answer.
    if (live) {
        for (std::uint32_t key : {kLeftButtonKey, kRightButtonKey, kMiddleButtonKey, kKeyWheelUp, kKeyWheelDown})
            fromPlatform[key] = 0;
    }
    platform::GetAsyncKeyStates(fromPlatform.data(), m_platformReadings.data());
    bool anyReads = false;
    for (std::uint32_t key = 0; key < kKeyCodes; ++key) {
        if (!m_bound[key]) continue;
        if ((ReadKey(key, live) & (kDown | kPressedSinceLastReading)) != 0) anyReads = true;
    }
    return anyReads;
}

// Indexes its tables without a range check, so callers must pass only codes that IsReadable
// accepts. Poll clears m_read first, or readings of the frame before would be returned.
std::int32_t KLibInput::ReadKey(std::uint32_t keyCode, bool live) {
    if (m_read[keyCode]) return m_readings[keyCode];
    std::int32_t reading = 0;
    const bool fromMouse = keyCode == kKeyWheelUp || keyCode == kKeyWheelDown || keyCode == kLeftButtonKey ||
                           keyCode == kRightButtonKey || keyCode == kMiddleButtonKey;
    IKMouse* mouse = live && fromMouse ? KLibIfSingleton<IKMouse>::Get(IID_IKMouse) : nullptr;
    if (!live) {
        // The reading was taken (which clears the press latch: a press made
        // while inactive does not come through afterwards) and is dropped.
    } else if (keyCode == kKeyWheelUp) {
        // The wheel has no hold of its own: the code is down in polls where it turned this way and
        // goes up at the first one where it did not.
        reading = mouse && mouse->GetWheel() > 0 ? kDown : 0;
    } else if (keyCode == kKeyWheelDown) {
        reading = mouse && mouse->GetWheel() < 0 ? kDown : 0;
    } else if (keyCode == kLeftButtonKey) {
        reading = ButtonReading(mouse, 0);
    } else if (keyCode == kRightButtonKey) {
        reading = ButtonReading(mouse, 1);
    } else if (keyCode == kMiddleButtonKey) {
        reading = ButtonReading(mouse, 2);
    } else {
        // Widening keeps the sign, so 0x8000 arrives as 0xFFFF8000. Test readings with the bit
        // masks, not by comparing values.
        reading = m_platformReadings[keyCode];
    }
    m_read[keyCode] = true;
    m_readings[keyCode] = reading;
    return reading;
}

// Compares the down flag of the last poll with the new reading. A state set through SetActionState
// has no influence here and is overwritten.
void KLibInput::UpdateAction(Action& action, bool keyDown) {
    const bool wasDown = action.down != 0;
    if (!wasDown && keyDown) {
        action.state = kActionPressed | kActionTriggered | kActionHeld;
        action.pressTime = m_now;
        action.repeatCount = 0;
        m_anyPressed = true;
    } else if (wasDown && !keyDown) {
        action.state = kActionReleased;
        action.repeatCount = 0;
        // A release counts as activity although no key of the action reads as down.
        m_anyActive = true;
    } else if (wasDown && keyDown) {
        action.state = kActionHeld;
        if (action.repeatFlag == kRepeatOn) {
            // The repeats count from the press on the frame clock; frames
            // keep their pacing while the key is held, so none comes late.
            frame_activity::NoteBusy();
            // Signed: a press time ahead of the clock is no hold.
            const std::int64_t held = static_cast<std::int32_t>(m_now - action.pressTime);
            // In 64 bits, so that interval times count cannot wrap.
            const std::int64_t delay = m_repeatDelay;
            const std::int64_t interval = m_repeatInterval;
            if (action.repeatCount <= 0 && held > delay) {
                action.state = kActionHeld | kActionTriggered;
                action.repeatCount = 1;
            } else if (action.repeatCount > 0 && held > delay + interval * action.repeatCount) {
                action.state = kActionHeld | kActionTriggered;
                // Counts the repeats due by now, so a late frame fires once and not once for each
                // one missed. With delay 400 and interval 150, a hold of 900 gives 500 / 150 + 1 =
                // 4, and the next repeat comes after 1000. An interval of 0 must not reach the
                // division.
                action.repeatCount = static_cast<std::int32_t>(interval > 0 ? (held - delay) / interval + 1 : 1);
            }
        }
    } else {
        action.state = 0;
    }
    // Stored last, as the branches above need the old value through wasDown and the next poll
    // compares against this one.
    action.down = keyDown ? 1 : 0;
}
