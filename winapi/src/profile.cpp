// Profile files: win.ini (GetProfileString) and private .ini files such as qln.ini. A bare
// file name is looked up, without regard to case, in the folder named by WINDIR, else in the
// per-user configuration folder. A missing file or entry gives the caller's default.
#include "internal.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A variable that is set but empty is skipped, and the current folder is the last resort.
std::string profileFolder() {
  if (const char* w = getenv("WINDIR"); w && *w)
    return w;
  if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/xodrv32";
  if (const char* h = getenv("HOME"); h && *h)
    return std::string(h) + "/.config/xodrv32";
  return ".";
}

std::string resolve(const char* fileName) {
  std::string name = fileName;
  for (auto& c : name) {
    if (c == '\\')
      c = '/';
  }
  // A name with a folder is used as it stands, without the profile folder or the search that
  // ignores case: "sub\qln.ini" becomes "sub/qln.ini".
  if (name.find('/') != std::string::npos)
    return name;
  std::string folder = profileFolder();
  std::string exact = folder + "/" + name;
  // The exact spelling is tried first, so it wins when the folder also holds the name in another
  // case.
  if (std::ifstream(exact))
    return exact;
  // Windows file names ignore case.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        // The path is built before closedir, because the directory entry belongs to the open
        // directory.
        std::string found = folder + "/" + e->d_name;
        closedir(d);
        return found;
      }
    }
    closedir(d);
  }
  // No file was found; the path is returned all the same, opening it fails in readProfile, and the
  // result is an empty list of sections.
  return exact;
}

std::string trim(const std::string& s) {
  // The set includes '\r' because the file is read in binary mode, where lines ending in CR LF
  // keep it.
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

struct Entry {
  std::string key;
  std::string value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// Reads the whole file anew on each call, so edits show up at once. Order and duplicates are kept;
// it is the lookups that settle on the first match.
std::vector<Section> readProfile(const char* fileName) {
  std::vector<Section> sections;
  std::ifstream in(resolve(fileName), std::ios::binary);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    // A semicolon starts a comment only at the beginning of a line: "key=1 ;x" keeps "1 ;x" as its
    // value.
    if (t.empty() || t[0] == ';')
      continue;
    if (t[0] == '[') {
      auto close = t.find(']');
      // "[ Fonts ] x" gives "Fonts", as text after the bracket is dropped. Without a closing
      // bracket the rest of the line is the name.
      sections.push_back(
          {trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      // push_back may move the sections, so the pointer is taken afresh after each one.
      current = &sections.back();
      continue;
    }
    // Entries before the first section header belong to no section and are dropped.
    if (!current)
      continue;
    // The first '=' divides the line, so "a=b=c" has the key "a" and the value "b=c"; a line
    // without one is ignored.
    auto eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    std::string value = trim(t.substr(eq + 1));
    // A value in matching quotes is given without them.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    current->entries.push_back({trim(t.substr(0, eq)), value});
  }
  return sections;
}

// The first section of that name wins. Entries under a later repeat of the header are not reached,
// though its name still appears in the list of sections.
const Section* findSection(const std::vector<Section>& sections, const char* name) {
  for (auto& s : sections) {
    if (strcasecmp(s.name.c_str(), name) == 0)
      return &s;
  }
  return nullptr;
}

// A list of names, each terminated, the list ended by an extra NUL; cut to fit as Windows
// cuts it (the return value is then size - 2).
DWORD copyList(const std::vector<std::string>& names, LPSTR out, DWORD size) {
  if (size < 2) {
    if (size == 1)
      out[0] = '\0';
    return 0;
  }
  size_t n = 0;
  for (auto& name : names) {
    for (char c : name) {
      // Two places are kept free for the closing NULs. With "ab", "cd" and size 6, "ab", its NUL
      // and "c" fill places 0 to 3; at n = 4 the test stops before "d", places 4 and 5 become NUL,
      // and 4 is returned.
      if (n + 2 >= size) {
        out[n] = '\0';
        out[n + 1] = '\0';
        return size - 2;
      }
      out[n++] = c;
    }
    if (n + 2 >= size) {
      out[n] = '\0';
      out[n + 1] = '\0';
      return size - 2;
    }
    out[n++] = '\0';
  }
  out[n] = '\0';
  // The count includes the terminator of each name but not the extra NUL that ends the list.
  return static_cast<DWORD>(n);
}

// Blank text gives the default, but text without leading digits gives 0. Reading stops at the
// first character that does not fit: "12abc" is 12, "0x1F" is 31.
UINT parseInt(const char* s, INT defaultValue) {
  while (*s == ' ' || *s == '\t')
    ++s;
  if (!*s)
    return static_cast<UINT>(defaultValue);
  bool negative = false;
  if (*s == '-' || *s == '+')
    negative = *s++ == '-';
  uint32_t v = 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    for (s += 2; isxdigit(static_cast<unsigned char>(*s)); ++s)
      v = v * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(*s))
                                             ? *s - '0'
                                             : (tolower(*s) - 'a' + 10));
  } else {
    for (; *s >= '0' && *s <= '9'; ++s)
      v = v * 10 + static_cast<uint32_t>(*s - '0');
  }
  // Negation in unsigned arithmetic wraps, so "-5" gives 4294967291, the same bits as the INT -5.
  return negative ? 0u - v : v;
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                      LPSTR returned, DWORD size, LPCSTR fileName) {
  if (!returned || size == 0)
    return 0;
  returned[0] = '\0';
  if (!fileName)
    fileName = "win.ini";
  std::vector<Section> sections = readProfile(fileName);
  // A null section asks for the names of the sections, and a null key further down for the keys of
  // one section; an unknown section gives an empty list.
  if (!section) {
    std::vector<std::string> names;
    for (auto& s : sections)
      names.push_back(s.name);
    return copyList(names, returned, size);
  }
  const Section* s = findSection(sections, section);
  if (!key) {
    std::vector<std::string> names;
    if (s) {
      for (auto& e : s->entries)
        names.push_back(e.key);
    }
    return copyList(names, returned, size);
  }
  // An entry that exists with an empty value returns 0 here and does not fall through to the
  // default.
  if (s) {
    for (auto& e : s->entries) {
      if (strcasecmp(e.key.c_str(), key) == 0)
        return static_cast<DWORD>(
            winapi::copyBounded(returned, size, e.value.c_str(), e.value.size()));
    }
  }
  // The default without its trailing blanks, as Windows gives it.
  std::string fallback = defaultValue ? defaultValue : "";
  // Only spaces are removed, and only from the caller's default; tabs stay.
  while (!fallback.empty() && fallback.back() == ' ')
    fallback.pop_back();
  return static_cast<DWORD>(winapi::copyBounded(returned, size, fallback.c_str(), fallback.size()));
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  // Passing a null on would make the string function return a list of names, which is no number.
  if (!section || !key)
    return static_cast<UINT>(defaultValue);
  char buf[64];
  // The empty default makes a missing entry return 0, the same as an empty value, and both then
  // yield the caller's default. A longer value is cut to 63 characters before it is parsed.
  DWORD n = GetPrivateProfileStringA(section, key, "", buf, sizeof buf, fileName);
  if (n == 0)
    return static_cast<UINT>(defaultValue);
  return parseInt(buf, defaultValue);
}

DWORD WINAPI GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returned,
                               DWORD size) {
  return GetPrivateProfileStringA(section, key, defaultValue, returned, size, "win.ini");
}

UINT WINAPI GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
  return GetPrivateProfileIntA(section, key, defaultValue, "win.ini");
}

}  // extern "C"
