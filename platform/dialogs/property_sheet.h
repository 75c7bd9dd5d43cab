// The modeless property sheet: a caption bar with a close box, a row of tabs
// with the pages' titles, the current page and the buttons "OK", "キャンセル"
// and "適用(&A)", drawn in the owner window's UI overlay. Pages are the dialog
// base's dialogs, made from templates registered by resource id, each on its
// first display only; WM_INITDIALOG reaches a page's procedure with lParam
// pointing at the page's record. Keys reach the sheet through
// IsDialogMessageA (or PSM_ISDIALOGMESSAGE) with the sheet window, as for
// every dialog. Main thread only.
#pragma once

#include <cstdint>

#include "platform/dialogs/common_controls.h"
#include "platform/dialogs/dialog.h"

namespace platform {

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;            // wParam: the page index
inline constexpr UINT PSM_CHANGED = WM_USER + 104;              // wParam: the page window
inline constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;      // lParam: const Message*
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;   // null once the sheet has closed

inline constexpr DWORD PSP_USETITLE = 0x8;
inline constexpr DWORD PSH_MODELESS = 0x400;
inline constexpr DWORD PSH_NOCONTEXTHELP = 0x2000000;

// Sheet notifications (WM_NOTIFY from the sheet, id 0).
inline constexpr UINT PSN_RESET = static_cast<UINT>(-201);
inline constexpr UINT PSN_APPLY = static_cast<UINT>(-202);
inline constexpr UINT PSN_QUERYCANCEL = static_cast<UINT>(-209);
inline constexpr LONG_PTR PSNRET_NOERROR = 0;
inline constexpr LONG_PTR PSNRET_INVALID = 1;
// A dialog's message result (SetWindowLongPtr / GetWindowLongPtr): what a
// procedure answers a notification with.
inline constexpr int DWLP_MSGRESULT = 0;

// The button ids of the sheet: OK, Cancel and Apply.
inline constexpr int ID_APPLY_NOW = 0x3021;

// One page: its template (an integer resource id), title, procedure and
// the parameter its procedure reads from the record.
struct PROPSHEETPAGEA {
    DWORD dwFlags = 0;           // PSP_USETITLE
    void* hInstance = nullptr;
    int templateId = 0;
    const char* pszTitle = nullptr;  // CP932
    DLGPROC pfnDlgProc = nullptr;
    LPARAM lParam = 0;
};

struct PropertySheetPage;
using HPROPSHEETPAGE = PropertySheetPage*;

struct PROPSHEETHEADERA {
    DWORD dwFlags = 0;           // PSH_MODELESS, PSH_NOCONTEXTHELP
    HWND hwndParent = nullptr;
    void* hInstance = nullptr;
    const char* pszCaption = nullptr;  // CP932
    UINT nPages = 0;
    UINT nStartPage = 0;
    HPROPSHEETPAGE* phpage = nullptr;
};

// A page handle holding a copy of the record (and of its title); null for a
// null record, procedure or title.
HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page);
// Frees a page handle that no sheet took.
bool DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Opens a modeless sheet over the parent window (its top-level window) and
// makes the start page; answers the sheet window, or null (no page, no
// parent window). The sheet takes the page handles: DestroyWindow of the
// sheet frees them with its pages' windows.
HWND PropertySheetA(const PROPSHEETHEADERA* header);

// Tests: the index of the sheet's current page (-1 when closed or not a sheet).
int CurrentSheetPageForTesting(HWND sheet);

}  // namespace platform
