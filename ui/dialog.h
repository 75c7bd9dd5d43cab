// The base of the engine's Windows-style dialogs: a dialog made modelessly
// from its template and run modally inside the game's own frame loop, so the
// game keeps drawing and animating under it while the application's pump
// gives the dialog its keyboard handling first. Derived dialogs fill their
// controls in OnCreate, read them in their own procedure (installed as the
// running dialog's hook) and end with EndDialog; callers read GetResult or
// the shared result after DoModal. One dialog runs at a time.
#pragma once

#include <cstdint>

#include "platform/system/wintypes.h"

class KLibDialog {
public:
    // The dialog procedure's signature: TRUE when handled.
    using Hook = std::intptr_t (*)(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);

    KLibDialog(void* parent, std::uint32_t resourceId);
    virtual ~KLibDialog();
    KLibDialog(const KLibDialog&) = delete;
    KLibDialog& operator=(const KLibDialog&) = delete;

    // Creates and shows the dialog, runs frames until its window is gone and
    // answers GetResult. E_FAIL when OnCreate fails, when no dialog could be
    // made, while another dialog runs, or while no application runs the
    // frames that serve it. The quit request's exception leaves it with the
    // dialog destroyed.
    virtual HRESULT DoModal();
    // Makes the dialog window from the template; OnCreate's answer (E_FAIL
    // when no window could be made).
    virtual HRESULT Create();
    virtual HRESULT OnCreate(void* dialog);
    virtual void OnFrame();
    virtual HRESULT GetResult();
    // The tooltips' maximum width; 0 for none.
    virtual std::int32_t GetTipWidth();

    // The procedure the platform calls for the dialog: the hook first, then
    // WM_CLOSE and the commands 1 and 2 destroy the dialog.
    static std::intptr_t DialogProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    // Stores the result for the caller and destroys the window.
    static void EndDialog(void* window, std::int32_t result);

    // Moves the dialog to the centre of its parent, keeping its size.
    void CenterOnParent();
    // Gives the control one tooltip with the text (the newest text wins).
    HRESULT SetToolTip(const char* text, int controlId);

    void* GetParent() const { return m_parent; }
    void* GetWindow() const { return m_window; }
    void* GetToolTipWindow() const { return m_tooltip; }
    std::uint32_t GetResourceId() const { return m_resourceId; }

    // The result EndDialog stored, shared by every dialog: the callers read
    // it after DoModal.
    static std::int32_t SharedResult;

protected:
    // The derived dialog's own procedure, which DialogProc calls first for
    // this dialog's window; derived constructors install it.
    void SetDialogHook(Hook hook) { m_dialogHook = hook; }
    // The dialog of a window (the one being made while its window is not
    // known yet); null for any other window.
    static KLibDialog* DialogOf(void* window);

private:

    Hook m_dialogHook = nullptr;
    void* m_parent;
    void* m_instance = nullptr;
    std::uint32_t m_resourceId;
    void* m_window = nullptr;
    void* m_tooltip = nullptr;
};
