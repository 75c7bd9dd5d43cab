// The message window as the director, the history screen and the game's
// director drive it: speaker, page text, reveal speed, wait cursor and
// fitting checks over a script window.
#pragma once

#include <cstdint>

#include "platform/system/wintypes.h"
#include "ui/sc_window.h"

class KLibScTextWindow : public KLibScWindow {
public:
    // An empty or null shown name closes the name plate, any other opens it
    // with that name; the voice button can be enabled only with a voice name.
    virtual void SetSpeaker(const char* shownName, const char* trueName, const char* voiceName,
                            std::int32_t voiceVolume) = 0;
    // Filters the page text into the text sprite with the reveal timing last
    // set.
    virtual void SetText(const char* text) = 0;
    // Empties the message text and the name text.
    virtual void ClearText() = 0;
    // Applies from the next layout of the text on. 0.
    virtual HRESULT SetTextSpeed(std::int32_t charWait, std::int32_t fadeMs) = 0;
    // Shows the wait cursor at the end of the text, or hides it.
    virtual void ShowWaitCursor(bool show) = 0;
    // The flag last given to ShowWaitCursor.
    virtual bool IsWaitCursorShown() = 0;
    // Lays the text out now; false when it runs past the text area.
    virtual bool IsTextFitting() = 0;
    // The same for the name plate.
    virtual bool IsNameFitting() = 0;
    // The configuration changed: the window re-reads its settings.
    virtual void ApplyConfig() = 0;
};
