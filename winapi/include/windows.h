/*
 * The Windows services the driver calls, for builds that are not Windows. Names, signatures
 * and constant values are Windows'; only the subset the driver, the host and the tests use
 * is here. On Win32 the real <windows.h> is used instead.
 */
#ifndef XO_WINAPI_WINDOWS_H
#define XO_WINAPI_WINDOWS_H

/* A resource compiler reads only the constants. */
#ifndef RC_INVOKED
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY
/* Default visibility keeps these functions exported even when a library is built with hidden
   symbols, so separately loaded modules can link to them. */
#define WINAPI_EXPORT __attribute__((visibility("default")))

/* A BOOL is a plain int, so any nonzero value counts as true. Compare with FALSE rather than with
   TRUE. */
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
/* Fixed at 32 bits on purpose: unsigned long, which Windows uses here, is 64 bits wide on most
   64-bit Unix systems and would change structure layouts and wrap-around. */
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int INT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
/* WPARAM, LPARAM and LRESULT are as wide as a pointer because messages carry handles and text
   pointers in them. Storing one in a DWORD or an int would cut the pointer on a 64-bit build. */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD* LPDWORD;

#define TRUE 1
#define FALSE 0
#ifndef NULL
/* Reached only when no earlier header has defined NULL, as for a resource compiler, which skips
   the standard includes above. */
#define NULL 0
#endif
#define MAX_PATH 260

/* Error codes (GetLastError). */
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_FILE_EXISTS 80L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_INVALID_WINDOW_HANDLE 1400L

/* Handles are distinct pointer types, as with STRICT. */
struct HWND__ {
  int unused;
};
typedef struct HWND__* HWND;
struct HINSTANCE__ {
  int unused;
};
typedef struct HINSTANCE__* HINSTANCE;
/* The same type as HINSTANCE, so a module handle can be passed where an instance is wanted without
   a cast. */
typedef HINSTANCE HMODULE;
struct HCURSOR__ {
  int unused;
};
typedef struct HCURSOR__* HCURSOR;
struct HRSRC__ {
  int unused;
};
typedef struct HRSRC__* HRSRC;
/* Unlike the handles above, these two are plain void pointers, so the compiler does not notice
   when one is passed in place of the other. */
typedef void* HGLOBAL;
typedef void* HANDLE;

/* A dialog procedure returns nonzero for a message it has handled. Zero lets the default handling
   in dialogMessage run. */
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
/* Declared without parameters, so a caller must cast the pointer to the function's real signature
   before calling it. */
typedef INT_PTR(WINAPI* FARPROC)(void);

#define LOWORD(l) ((WORD)(((UINT_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((UINT_PTR)(l)) >> 16) & 0xffff))
/* Puts a in the low and b in the high 16 bits: MAKELONG(1, 0x0300) is 0x03000001. The high half is
   widened to DWORD before the shift, because a WORD would be promoted to a signed int and 0x8000
   shifted by 16 would not fit it. */
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((UINT_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((UINT_PTR)(b)) & 0xffff))) << 16))
/* The step through DWORD stops sign extension: with h = 0x8000 the LONG is negative, and
   converting it straight to a 64-bit WPARAM would fill the upper half with ones. */
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
/* The result is a number dressed as a pointer, not the address of a string. It must be tested with
   IS_INTRESOURCE before anything reads characters through it. */
#define MAKEINTRESOURCEA(i) ((LPSTR)((UINT_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
/* True when nothing is set above the low 16 bits. A null pointer passes as well, as number 0. */
#define IS_INTRESOURCE(r) ((((UINT_PTR)(r)) >> 16) == 0)

/* DllMain notifications. */
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/* Error mode. */
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000

/* Window messages and notifications. */
#define WM_INITDIALOG 0x0110
/* wParam is the control that would get the focus by default, or null, and lParam is the value
   given to DialogBoxParamA. A nonzero answer accepts that default focus. */
#define WM_COMMAND 0x0111
/* The low word of wParam is the control's id, the high word the notification code, and lParam the
   control's handle. */
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
/* Since the code is 0, the wParam of a click is simply the control's id: for IDCANCEL it is 2. */
#define BN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
/* The check states must stay 0, 1 and 2 in a row: a click on an automatic three-state box steps
   through them with (check + 1) % 3. */
#define BST_CHECKED 1
#define EM_LIMITTEXT 0x00C5
#define EM_SETSEL 0x00B1
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SETTABSTOPS 0x0192
/* Index 0 is a good answer, so test a list box result for being negative and not for being zero.
   LB_SETCURSEL with -1 also returns LB_ERR although it did clear the selection. */
#define LB_ERR (-1)
#define LB_OKAY 0
#define LB_ERRSPACE (-2)
#define BM_GETSTATE 0x00F2
#define BST_INDETERMINATE 2
#define EM_GETSEL 0x00B0
#define EM_GETLIMITTEXT 0x00D5
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A

/* Dialog and control ids. */
#define IDOK 1
/* Also the id that a WM_CLOSE is turned into, and the result of a dialog that had to be ended by
   force. */
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

/* Message boxes. */
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_ICONHAND 0x00000010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040
#define MB_DEFBUTTON1 0x00000000
#define MB_DEFBUTTON2 0x00000100
#define MB_DEFBUTTON3 0x00000200
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_RETRYCANCEL 0x00000005
#define MB_SYSTEMMODAL 0x00001000
/* The low digit is a number, not a set of flags: MB_YESNOCANCEL (3) contains the bits of both 1
   and 2. Mask first, then compare. For example 0x124 splits into MB_YESNO (4), MB_ICONQUESTION
   (0x20) and MB_DEFBUTTON2 (0x100). */
#define MB_TYPEMASK 0x0000000F
/* Icons need masking and comparing too, as MB_ICONEXCLAMATION (0x30) has the bits of MB_ICONHAND
   and MB_ICONQUESTION together. */
#define MB_ICONMASK 0x000000F0
#define MB_DEFMASK 0x00000F00
#define MB_APPLMODAL 0x00000000
#define MB_TASKMODAL 0x00002000

/* Cursors. */
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

/* Resource types. */
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_VERSION MAKEINTRESOURCEA(16)

/* Window and control styles used by the dialog templates. */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
/* Equal to WS_BORDER | WS_DLGFRAME. Testing for a caption therefore means checking that both bits
   are set, not just one. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
/* WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. They mean
   this on a control and the other on a top-level window. */
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L
#define ES_LEFT 0x0000L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_GROUPBOX 0x00000007L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_USETABSTOPS 0x0080L
/* Equal to LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, so a list box with this style both
   sorts its items and sends notifications. */
#define LBS_STANDARD 0x00A00003L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_NOPREFIX 0x00000080L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_AUTOVSCROLL 0x0040L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_RADIOBUTTON 0x00000004L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
/* The button type is a number in the low four bits, so it has to be masked and compared as a
   whole: BS_AUTOCHECKBOX (3) also has the bits of BS_DEFPUSHBUTTON and BS_CHECKBOX. */
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NOSEL 0x4000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_THICKFRAME 0x00040000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
/* Caption, system menu, sizing frame and both size boxes in one value: 0xC00000 + 0x80000 +
   0x40000 + 0x20000 + 0x10000. */
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_POPUPWINDOW 0x80880000L
/* Extended styles belong in the separate extended style word. Their bits overlap the ordinary
   ones: WS_EX_CONTROLPARENT has the value of WS_TABSTOP. */
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

/* Version resources. */
#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
/* Covers exactly the six VS_FF_ flags that follow, 0x01 to 0x20. */
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VOS_UNKNOWN 0x00000000L
#define VOS_DOS 0x00010000L
#define VOS_NT 0x00040000L
#define VOS__WINDOWS32 0x00000004L
#define VOS_DOS_WINDOWS32 0x00010004L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT_STATIC_LIB 0x00000007L
#define VFT2_UNKNOWN 0x00000000L

/* Languages, for LANGUAGE statements of resource scripts. */
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define SUBLANG_NEUTRAL 0x00
/* Sublanguage numbers repeat from one language to the next, so they say nothing without the
   primary language beside them. */
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_GERMAN 0x01

/* Kernel services. */
WINAPI_EXPORT HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
WINAPI_EXPORT BOOL WINAPI FreeLibrary(HMODULE module);
WINAPI_EXPORT FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
WINAPI_EXPORT DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
WINAPI_EXPORT HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
/* The mode set here is what a LoadLibraryA attempt is recorded with in winapi::LoadAttempt. */
WINAPI_EXPORT UINT WINAPI SetErrorMode(UINT mode);
WINAPI_EXPORT UINT WINAPI GetErrorMode(void);
WINAPI_EXPORT DWORD WINAPI GetLastError(void);
WINAPI_EXPORT void WINAPI SetLastError(DWORD error);
WINAPI_EXPORT DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                             LPSTR returned, DWORD size);
WINAPI_EXPORT UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
WINAPI_EXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                                    LPSTR returned, DWORD size, LPCSTR fileName);
WINAPI_EXPORT UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue,
                                                LPCSTR fileName);
/* Mind the order: the size comes first here, while GetModuleFileNameA takes the buffer first. */
WINAPI_EXPORT DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);
WINAPI_EXPORT UINT WINAPI GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique,
                                           LPSTR tempFileName);
WINAPI_EXPORT BOOL WINAPI DeleteFileA(LPCSTR fileName);
WINAPI_EXPORT HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
WINAPI_EXPORT HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
WINAPI_EXPORT LPVOID WINAPI LockResource(HGLOBAL data);
WINAPI_EXPORT DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

/* User-interface services. */
WINAPI_EXPORT int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
/* Returns only after the dialog has ended, with the value given to EndDialog, or -1 when no dialog
   could be made. A dialog that itself ends with -1 looks the same as a failure. */
WINAPI_EXPORT INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                                             DLGPROC dialogProc, LPARAM initParam);
WINAPI_EXPORT BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
WINAPI_EXPORT HWND WINAPI GetDlgItem(HWND dialog, int id);
WINAPI_EXPORT int WINAPI GetDlgCtrlID(HWND control);
WINAPI_EXPORT BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
WINAPI_EXPORT UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
WINAPI_EXPORT BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
WINAPI_EXPORT int WINAPI GetWindowTextA(HWND window, LPSTR text, int size);
WINAPI_EXPORT LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINAPI_EXPORT LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
WINAPI_EXPORT BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
WINAPI_EXPORT UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
WINAPI_EXPORT BOOL WINAPI EnableWindow(HWND window, BOOL enable);
WINAPI_EXPORT BOOL WINAPI IsWindowEnabled(HWND window);
WINAPI_EXPORT BOOL WINAPI IsWindowVisible(HWND window);
WINAPI_EXPORT BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
WINAPI_EXPORT UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
WINAPI_EXPORT int WINAPI GetWindowTextLengthA(HWND window);
WINAPI_EXPORT HWND WINAPI GetParent(HWND window);
WINAPI_EXPORT BOOL WINAPI IsWindow(HWND window);
WINAPI_EXPORT HWND WINAPI SetFocus(HWND window);
WINAPI_EXPORT HWND WINAPI GetFocus(void);
WINAPI_EXPORT HWND WINAPI GetActiveWindow(void);
WINAPI_EXPORT int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
WINAPI_EXPORT HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
WINAPI_EXPORT HCURSOR WINAPI SetCursor(HCURSOR cursor);
WINAPI_EXPORT HCURSOR WINAPI GetCursor(void);
WINAPI_EXPORT int winapi_wsprintfA(LPSTR buffer, LPCSTR format, ...);
WINAPI_EXPORT int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
WINAPI_EXPORT BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination);
WINAPI_EXPORT BOOL WINAPI OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length);
WINAPI_EXPORT int WINAPI lstrlenA(LPCSTR text);

#define wsprintfA winapi_wsprintfA
/* These plain macros replace the name wherever it appears after this header, also as a member or
   local name. Code that declares something called LoadString or SendMessage gets the suffixed name
   instead. */
#define LoadLibrary LoadLibraryA
#define GetModuleFileName GetModuleFileNameA
#define GetModuleHandle GetModuleHandleA
#define GetProfileString GetProfileStringA
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define GetTempPath GetTempPathA
#define GetTempFileName GetTempFileNameA
#define DeleteFile DeleteFileA
#define FindResource FindResourceA
#define LoadString LoadStringA
#define DialogBoxParam DialogBoxParamA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SendMessage SendMessageA
#define SendDlgItemMessage SendDlgItemMessageA
#define MessageBox MessageBoxA
#define LoadCursor LoadCursorA
/* Expands in two steps, first to wsprintfA and from there to winapi_wsprintfA. */
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define OemToChar OemToCharA
#define OemToAnsi OemToCharA
#define lstrlen lstrlenA

/* Stand-in only: the module that holds the given address (a function or object of it), as
 * a DLL's entry point receives it. Used by a module's load-time hook to call its DllMain. */
WINAPI_EXPORT HMODULE WINAPI winapi_ModuleFromAddress(const void* address);

#ifdef __cplusplus
}
#endif

#endif
