// The common controls a dialog template may hold beside the dialog base's
// own: group boxes and auto check boxes (class "BUTTON"), drop-down lists
// ("COMBOBOX"), track bars ("msctls_trackbar32") and links ("SysLink"),
// with the messages they take and the notifications they send their dialog,
// numbered as Windows numbers them.
#pragma once

#include <cstdint>

#include "platform/dialogs/dialog.h"

namespace platform {

inline constexpr UINT WM_NOTIFY = 0x004E;           // wParam: the control's id; lParam: NMHDR*
inline constexpr UINT WM_HSCROLL = 0x0114;          // wParam: code | position << 16; lParam: the control
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;   // wParam: 0 (no device context); lParam: the control

inline constexpr const char* WC_BUTTONA = "BUTTON";
inline constexpr const char* WC_COMBOBOXA = "COMBOBOX";
inline constexpr const char* TRACKBAR_CLASSA = "msctls_trackbar32";
inline constexpr const char* WC_LINKA = "SysLink";

// Button styles (the low four bits name the kind).
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_GROUPBOX = 0x7;

// Drop-down lists.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x3;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_INSERTSTRING = 0x014A;   // wParam: index (-1 the end); lParam: CP932 text
inline constexpr UINT CB_SETCURSEL = 0x014E;      // wParam: index (-1 none)
inline constexpr std::uint16_t CBN_SELCHANGE = 1;
inline constexpr LRESULT CB_ERR = -1;

// List boxes: rows set and read by index, one selection. The dialog hears
// of every selection change made by a key or the pointer (LBN_SELCHANGE)
// and of a confirmation, Enter or a double click on a row (LBN_DBLCLK),
// through WM_COMMAND; LB_SETCURSEL notifies nothing.
inline constexpr const char* WC_LISTBOXA = "LISTBOX";
inline constexpr UINT LB_ADDSTRING = 0x0180;      // lParam: CP932 text; answers the index
inline constexpr UINT LB_DELETESTRING = 0x0182;   // wParam: index; answers the count left
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;      // wParam: index (-1 none)
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;        // wParam: index; lParam: buffer (LB_GETTEXTLEN + 1 bytes)
inline constexpr UINT LB_GETTEXTLEN = 0x018A;     // wParam: index
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr std::uint16_t LBN_SELCHANGE = 1;
inline constexpr std::uint16_t LBN_DBLCLK = 2;
inline constexpr LRESULT LB_ERR = -1;

// Track bars.
inline constexpr DWORD TBS_BOTH = 0x8;
inline constexpr DWORD TBS_NOTICKS = 0x10;
inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_SETTIC = WM_USER + 4;        // lParam: the position
inline constexpr UINT TBM_SETPOS = WM_USER + 5;        // wParam: redraw; lParam: the position
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;      // wParam: redraw; lParam: minimum | maximum << 16 (signed)
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;  // lParam: the size; answers the former
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;  // lParam: the size; answers the former
// WM_HSCROLL codes (the low word of wParam).
inline constexpr std::uint16_t TB_LINEUP = 0;
inline constexpr std::uint16_t TB_LINEDOWN = 1;
inline constexpr std::uint16_t TB_PAGEUP = 2;
inline constexpr std::uint16_t TB_PAGEDOWN = 3;
inline constexpr std::uint16_t TB_THUMBPOSITION = 4;
inline constexpr std::uint16_t TB_THUMBTRACK = 5;
inline constexpr std::uint16_t TB_TOP = 6;
inline constexpr std::uint16_t TB_BOTTOM = 7;
inline constexpr std::uint16_t TB_ENDTRACK = 8;

// Notifications through WM_NOTIFY.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);

// What every WM_NOTIFY carries: the control (or the sheet, id 0) and the code.
struct NMHDR {
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    UINT code = 0;
};

inline constexpr int MAX_LINKID_TEXT = 48;
inline constexpr int L_MAX_URL_LENGTH = 2048 + 32 + 4;

// The link item a link's notification names; this platform's links have one
// item, index 0, with no id and no URL.
struct LITEM {
    UINT mask = 0;
    int iLink = 0;
    UINT state = 0;
    UINT stateMask = 0;
    wchar_t szID[MAX_LINKID_TEXT] = {};
    wchar_t szUrl[L_MAX_URL_LENGTH] = {};
};

struct NMLINK {
    NMHDR hdr;
    LITEM item;
};

}  // namespace platform
