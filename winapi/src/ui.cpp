// The rest of the user-interface services: the agent in charge, message boxes with their
// log, the cursor, wsprintf and the OEM-to-ANSI conversion.
#include "internal.h"

#include <winapi_agent.h>
#include <winapi_trace.h>

#include <string.h>

#include <string>
#include <vector>

namespace winapi {
namespace {

UserAgent* agent = nullptr;
std::vector<MessageBoxInfo> boxes;

// Standard cursors: distinct handles, one per id, that never change.
struct CursorSlot {
  WORD id;
  HCURSOR__ cursor;
};
CursorSlot cursors[] = {{32512, {0}}, {32513, {0}}, {32514, {0}}, {32515, {0}}, {32516, {0}},
                        {32642, {0}}, {32643, {0}}, {32644, {0}}, {32645, {0}}, {32646, {0}},
                        {32648, {0}}, {32649, {0}}, {32650, {0}}, {32651, {0}}};
HCURSOR currentCursor = &cursors[0].cursor;  // a program starts under the arrow
std::vector<HCURSOR> cursorChanges;
constexpr std::size_t CursorHistoryKept = 1024;

std::vector<int> buttonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

}  // namespace

UserAgent* installAgent(UserAgent* a) {
  UserAgent* previous = agent;
  agent = a;
  return previous;
}
UserAgent* installedAgent() {
  return agent;
}

std::vector<MessageBoxInfo> messageBoxLog() {
  return boxes;
}
void clearMessageBoxLog() {
  boxes.clear();
}

int defaultMessageBoxButton(UINT type) {
  std::vector<int> buttons = buttonsOf(type);
  size_t index = (type & MB_DEFMASK) >> 8;
  return buttons[index < buttons.size() ? index : 0];
}

HCURSOR standardCursor(LPCSTR id) {
  if (!IS_INTRESOURCE(id))
    return nullptr;
  WORD wanted = static_cast<WORD>(reinterpret_cast<UINT_PTR>(id));
  for (auto& slot : cursors) {
    if (slot.id == wanted)
      return &slot.cursor;
  }
  return nullptr;
}

std::vector<HCURSOR> cursorHistory() {
  return cursorChanges;
}
void clearCursorHistory() {
  cursorChanges.clear();
}

}  // namespace winapi

namespace {

// The ANSI characters (code page 1252) for OEM code page 437's 0x80 to 0xFF; 0 where 1252
// has no such character. Box drawing and shading characters have no ANSI form; like
// Windows' best-fit table they become the nearest plain character.
const unsigned char Oem437ToAnsi[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,
    0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 80
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,
    0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x00, 0x83,  // 90
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA,
    0xBF, 0x00, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A0
    0x00, 0x00, 0x00, '|',  '+',  '+',  '+',  '+',
    '+',  '+',  '|',  '+',  '+',  '+',  '+',  '+',  // B0
    '+',  '-',  '-',  '+',  '-',  '+',  '+',  '+',
    '+',  '+',  '-',  '-',  '+',  '-',  '+',  '-',  // C0
    '-',  '-',  '-',  '+',  '+',  '+',  '+',  '+',
    '+',  '+',  '+',  0x00, 0x00, 0x00, 0x00, 0x00,  // D0
    0x00, 0xDF, 0x00, 0x00, 0x00, 0x00, 0xB5, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // E0
    0x00, 0xB1, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00,
    0xB0, 0x95, 0xB7, 0x00, 0x00, 0xB2, 0x00, 0xA0,  // F0
};

char oemToAnsi(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x80)
    return c;
  unsigned char a = Oem437ToAnsi[u - 0x80];
  return a ? static_cast<char>(a) : '?';
}

// wsprintf's output limit: Windows never writes more than 1024 characters and the terminator.
constexpr size_t WsprintfLimit = 1024;

class Output {
 public:
  explicit Output(char* out) : out_(out) {}
  void put(char c) {
    if (n_ < WsprintfLimit)
      out_[n_++] = c;
  }
  void put(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i)
      put(s[i]);
  }
  void pad(char c, size_t count) {
    for (size_t i = 0; i < count; ++i)
      put(c);
  }
  int finish() {
    out_[n_] = '\0';
    return static_cast<int>(n_);
  }

 private:
  char* out_;
  size_t n_ = 0;
};

}  // namespace

extern "C" {

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  winapi::MessageBoxInfo box;
  box.owner = owner;
  box.text = text ? text : "";
  box.caption = caption ? caption : "Error";  // Windows' caption when none is given
  box.type = type;
  int fallback = winapi::defaultMessageBoxButton(type);
  int answer = fallback;
  if (winapi::agent) {
    answer = winapi::agent->onMessageBox(box);
    std::vector<int> offered = winapi::buttonsOf(type);
    bool valid = false;
    for (int b : offered)
      valid = valid || b == answer;
    if (!valid) {
      winapi::recordProblem("message box \"" + box.caption + "\" has no button " +
                            std::to_string(answer) + "; its default button was pressed");
      answer = fallback;
    }
  }
  box.answer = answer;
  winapi::boxes.push_back(box);
  return answer;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
  if (instance)
    return nullptr;  // modules carry no cursor resources here
  return winapi::standardCursor(cursorName);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR previous = winapi::currentCursor;
  winapi::currentCursor = cursor;
  // A wait cursor goes on and off around every server call, so a long report makes millions
  // of changes: only the latest are kept, in memory that does not grow with them.
  if (winapi::cursorChanges.size() >= 2 * winapi::CursorHistoryKept)
    winapi::cursorChanges.erase(
        winapi::cursorChanges.begin(),
        winapi::cursorChanges.end() - static_cast<std::ptrdiff_t>(winapi::CursorHistoryKept));
  winapi::cursorChanges.push_back(cursor);
  return previous;
}

HCURSOR WINAPI GetCursor(void) {
  return winapi::currentCursor;
}

int WINAPI lstrlenA(LPCSTR text) {
  return text ? static_cast<int>(strlen(text)) : 0;
}

BOOL WINAPI OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length) {
  if (!source || !destination)
    return FALSE;
  for (DWORD i = 0; i < length; ++i)
    destination[i] = oemToAnsi(source[i]);
  return TRUE;
}

BOOL WINAPI OemToCharA(LPCSTR source, LPSTR destination) {
  if (!source || !destination)
    return FALSE;
  size_t i = 0;
  for (; source[i]; ++i)
    destination[i] = oemToAnsi(source[i]);
  destination[i] = '\0';
  return TRUE;
}

// Windows' wsprintf subset: %d %i %u %x %X %c %s %%, the l and h size prefixes, flags '-'
// '0' '#', a width, and for %s a precision; no floating point, no '*'.
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
  if (!buffer)
    return 0;
  Output out(buffer);
  if (!format)
    return out.finish();
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char* start = p++;
    bool left = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == '-')
        left = true;
      else if (*p == '0')
        zero = true;
      else if (*p == '#')
        alt = true;
      else
        break;
    }
    size_t width = 0;
    while (*p >= '0' && *p <= '9')
      width = width * 10 + static_cast<size_t>(*p++ - '0');
    bool hasPrecision = false;
    size_t precision = 0;
    if (*p == '.') {
      hasPrecision = true;
      ++p;
      while (*p >= '0' && *p <= '9')
        precision = precision * 10 + static_cast<size_t>(*p++ - '0');
    }
    bool shortArg = false;
    if (*p == 'l' || *p == 'L')
      ++p;
    else if (*p == 'h') {
      shortArg = true;
      ++p;
    }
    char body[40];
    const char* text = body;
    size_t len = 0;
    const char* prefix = "";
    bool numeric = true;
    switch (*p) {
      case 'd':
      case 'i': {
        int32_t v = va_arg(args, int32_t);
        if (shortArg)
          v = static_cast<int16_t>(v);
        uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        if (v < 0)
          prefix = "-";
        len = static_cast<size_t>(snprintf(body, sizeof body, "%u", mag));
        break;
      }
      case 'u': {
        uint32_t v = va_arg(args, uint32_t);
        if (shortArg)
          v = static_cast<uint16_t>(v);
        len = static_cast<size_t>(snprintf(body, sizeof body, "%u", v));
        break;
      }
      case 'x':
      case 'X': {
        uint32_t v = va_arg(args, uint32_t);
        if (shortArg)
          v = static_cast<uint16_t>(v);
        len = static_cast<size_t>(snprintf(body, sizeof body, *p == 'x' ? "%x" : "%X", v));
        if (alt && v)
          prefix = *p == 'x' ? "0x" : "0X";
        break;
      }
      case 'c':
        body[0] = static_cast<char>(va_arg(args, int));
        len = 1;
        numeric = false;
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        text = s ? s : "(null)";
        len = strlen(text);
        if (hasPrecision && precision < len)
          len = precision;
        numeric = false;
        break;
      }
      case '%':
        out.put('%');
        continue;
      default:
        // Not a conversion: Windows copies what follows the '%' as it is.
        if (!*p)
          return out.finish();
        (void)start;
        out.put(*p);
        continue;
    }
    // For numbers the precision is a minimum digit count.
    size_t digits = len;
    size_t zeros = numeric && hasPrecision && precision > digits ? precision - digits : 0;
    size_t total = strlen(prefix) + zeros + len;
    size_t fill = width > total ? width - total : 0;
    if (!left && !(zero && numeric))
      out.pad(' ', fill);
    out.put(prefix, strlen(prefix));
    if (!left && zero && numeric)
      out.pad('0', fill);
    out.pad('0', zeros);
    out.put(text, len);
    if (left)
      out.pad(' ', fill);
  }
  return out.finish();
}

int winapi_wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfA(buffer, format, args);
  va_end(args);
  return n;
}

}  // extern "C"
