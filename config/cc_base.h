// The base of every setting-bound control of the configuration sheet: one
// object per control id of a page, bound to one key of the configuration
// node "config/v2.0" (a path such as "control/message_skip"), which it
// writes the moment the player changes the control. The page procedure
// drives the objects through the virtual operations below.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKCDBData;
struct IKCDBNode;

class AVGCCBase : public KLibObject {
public:
    explicit AVGCCBase(std::int32_t id);
    ~AVGCCBase() override;
    AVGCCBase(const AVGCCBase&) = delete;
    AVGCCBase& operator=(const AVGCCBase&) = delete;

    // Enables or disables the control's dialog item; nothing without one.
    virtual void Enable(bool enable);
    // Assigns the control's key when it has none; the base binds nothing.
    virtual void SetKey();
    // The page was made: tip, choices, the stored value shown.
    virtual void Init(void* page);
    // The control changed: its key written. True marks the sheet changed.
    virtual bool Store(void* page);
    // The end of a drag after a Store that answered false. True marks the
    // sheet changed.
    virtual bool OnChanged(void* page);
    // The page's reset button: the key's default back.
    virtual void Reset(void* page);
    // OK or Apply: false keeps the sheet open on this page.
    virtual bool Apply(void* page);
    // Before a static is drawn: the brush to paint it with, 0 for the default.
    virtual std::intptr_t OnCtlColor(std::intptr_t deviceContext);

    std::int32_t GetId() const { return m_id; }
    const std::string& GetKey() const { return m_key; }
    void* GetPageWindow() const { return m_pageWindow; }
    void SetPageWindow(void* page) { m_pageWindow = page; }
    void* GetToolTipWindow() const { return m_toolTipWindow; }
    void SetToolTipWindow(void* tooltip) { m_toolTipWindow = tooltip; }

    // The control's window on its page; null without one.
    void* GetItem() const;
    // A message to the control's window; 0 without one.
    std::intptr_t SendItem(UINT message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const;

    // Values of the key in the configuration node, made when absent.
    std::string ReadString();
    std::int32_t ReadLong();
    void WriteString(const std::string& value);
    void WriteLong(std::int32_t value);
    void WriteStringIfKeyed(const std::string& value);
    void WriteLongIfKeyed(std::int32_t value);
    // The key's default; null when it has none.
    IKCDBData* GetDefault();

    // Gives the control one tip in its page's tooltip window (the newest
    // text wins); nothing for a null or empty text.
    void SetToolTip(const char* text);
    // The check-box resets: the check and the key from the key's default,
    // when it is of the type.
    void ResetCheckFromString(const char* checked);
    bool ResetCheckFromLong(std::int32_t checked);

protected:
    // Binds the key unless one is bound already.
    void AssignKey(const char* key);

private:
    std::int32_t m_id;
    void* m_pageWindow = nullptr;
    std::string m_key;
    void* m_toolTipWindow = nullptr;
};

// The configuration node of the game's scenario player; null without one.
IKCDBNode* ConfigDialogNode();
