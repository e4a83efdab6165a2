// Service resolution through services.conf; see services.h.
#include "services.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace ociw32 {
namespace {

// Turns a connect text into the path of a database file and words the errors when that fails.
// splitConnectText cuts the text into its parts, servicePath takes a path from the service itself
// or from services.conf, and resolveService also requires a regular file there. databaseFileFault
// serves a later stage: given SQLite's result code for a file, it looks at the file system again
// to name a cause. The environment and services.conf are read afresh on each lookup, so nothing is
// cached between calls.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
    ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return s.substr(b, e - b);
}

// Folds ASCII letters only, so the result does not depend on the locale and other bytes must match
// exactly.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool isAbsolute(const std::string& p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\'))
    return true;
  // A colon in second place counts as a drive letter on every platform, so such a name is never
  // joined to a folder.
  return p.size() > 1 && p[1] == ':';
}

bool looksLikePath(const std::string& s) {
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos)
    return true;
  // The size test leaves a bare ".db" as a service name, while "x.db" is a path.
  return s.size() > 3 && upper(s.substr(s.size() - 3)) == ".DB";
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || isAbsolute(name))
    return name;
#ifdef _WIN32
  return folder + "\\" + name;
#else
  return folder + "/" + name;
#endif
}

// The path of entry `name` in services.conf, or empty.
std::string lookupEntry(const std::string& name) {
  std::string home = homeFolder();
  std::ifstream in(joinPath(home, "services.conf"));
  if (!in)
    return {};
  std::string wanted = upper(name);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#')
      continue;
    // The first '=' separates, so a path may contain one but an entry name cannot.
    size_t eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    // The first matching line decides. If its value is empty the search ends as not found, even
    // when a later line repeats the name.
    if (upper(trim(t.substr(0, eq))) != wanted)
      continue;
    std::string value = trim(t.substr(eq + 1));
    if (value.empty())
      return {};
    return joinPath(home, value);
  }
  return {};
}

}  // namespace

ConnectText splitConnectText(const std::string& text) {
  ConnectText out;
  size_t at = text.find('@');
  // Without an '@' the position is npos, and substr then takes the whole text as the user.
  out.user = trim(text.substr(0, at));
  if (at == std::string::npos)
    return out;
  std::string rest = text.substr(at + 1);
  // A service that is a path may hold ':' (a drive letter); the database part is only split off
  // a plain service name.
  size_t colon = rest.rfind(':');
  // "demo:sales" gives service "demo" and database "sales"; "C:\data\x.db" contains separators and
  // stays whole. The last colon splits, so "a:b:c" gives "a:b" and "c".
  if (colon != std::string::npos && !looksLikePath(rest.substr(0, colon)) &&
      rest.find_first_of("/\\") == std::string::npos) {
    out.service = trim(rest.substr(0, colon));
    out.database = trim(rest.substr(colon + 1));
  } else {
    out.service = trim(rest);
  }
  return out;
}

// A variable that is set but empty counts as unset. The final fallback is a relative name, so it
// depends on the current working directory.
std::string homeFolder() {
  const char* home = std::getenv("OCIW32_HOME");
  if (home != nullptr && *home != '\0')
    return home;
#ifdef _WIN32
  const char* appdata = std::getenv("APPDATA");
  if (appdata != nullptr && *appdata != '\0')
    return std::string(appdata) + "\\ociw32";
  return "ociw32";
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0')
    return std::string(xdg) + "/ociw32";
  const char* user = std::getenv("HOME");
  if (user != nullptr && *user != '\0')
    return std::string(user) + "/.local/share/ociw32";
  return ".ociw32";
#endif
}

// A folder, a device or a path that stat cannot reach all give false.
bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

namespace {

std::string confPath() {
  return joinPath(homeFolder(), "services.conf");
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace

OraError resolveService(const std::string& service, const std::string& database,
                        std::string& path) {
  std::string origin;
  if (OraError e = servicePath(service, database, path, &origin))
    return e;
  if (!fileExists(path)) {
    std::string text = "ORA-01157: cannot identify/lock data file " + path + " - " +
                       (isFolder(path) ? "it is a folder" : "no such file");
    if (!origin.empty())
      text += " (" + origin + ")";
    // Cleared only after the message has used it, so the caller gets no path along with an error.
    path.clear();
    return OraError(kDataFileNotFound, text);
  }
  return {};
}

// The order of attempts decides the result. A service that looks like a path is taken as it is
// only when no database part is given. Otherwise service "demo" with database "sales" tries
// "demo:sales" and then "demo"; if only "demo" is listed, its file is used and the database part
// has no further effect.
OraError servicePath(const std::string& service, const std::string& database, std::string& path,
                     std::string* origin) {
  path.clear();
  std::string name = service;
  bool fromEnvironment = false;
  if (name.empty()) {
    const char* env = std::getenv("OCIW32_DEFAULT_SERVICE");
    if (env != nullptr && *env != '\0') {
      name = env;
      fromEnvironment = true;
    } else {
      name = "DEFAULT";
    }
  }
  std::string entry;
  if (looksLikePath(name) && database.empty()) {
    path = name;
  } else {
    if (!database.empty()) {
      path = lookupEntry(name + ":" + database);
      entry = name + ":" + database;
    }
    // The fallback also replaces entry, so origin names the line that supplied the path.
    if (path.empty()) {
      path = lookupEntry(name);
      entry = name;
    }
    if (path.empty() && database.empty() && service.empty() && looksLikePath(name))
      path = name;
  }
  if (path.empty()) {
    // Say what was looked for and where, so that the fault can be found.
    std::string conf = confPath();
    std::string wanted = "\"" + (database.empty() ? name : name + ":" + database) + "\"";
    if (!database.empty())
      wanted += " or \"" + name + "\"";
    if (service.empty()) {
      wanted = "the default service " + wanted +
               (fromEnvironment ? " (OCIW32_DEFAULT_SERVICE)" : " (no service given)");
    }
    // Opening the file here only chooses the wording: an entry missing from it, or no file to
    // read.
    std::ifstream in(conf);
    std::string text = "ORA-12154: TNS:could not resolve service name: " + wanted +
                       (in ? " is not in " + conf : ", and there is no " + conf);
    return OraError(kServiceNotFound, text);
  }
  if (origin != nullptr)
    *origin = entry.empty() ? "" : "service \"" + entry + "\" in " + confPath();
  return {};
}

namespace {

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return ".";
  // For "/x.db" the slash itself is kept, since cutting before it would leave an empty folder
  // name.
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Why a file or its folder cannot be written, when the system says so; empty otherwise.
std::string writeFault(const std::string& path, bool creating) {
  std::string folder = folderOf(path);
  if (!isFolder(folder))
    return "the folder " + folder + " does not exist";
#ifndef _WIN32
  if (access(folder.c_str(), W_OK) != 0) {
    return "the folder " + folder +
           " is not writable (the database keeps its -wal and -shm files beside it)";
  }
  // Skipped when creating: the file need not exist yet, and access would fail on it and be
  // reported as read-only.
  if (!creating && access(path.c_str(), W_OK) != 0)
    return "the file is read-only";
#else
  (void)creating;
#endif
  return {};
}

}  // namespace

OraError databaseFileFault(const std::string& path, int rc, bool creating) {
  // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 & 0xFF
  // is 10, SQLITE_IOERR.
  int primary = rc & 0xFF;
  if (creating) {
    std::string cause = writeFault(path, true);
    if (cause.empty())
      cause = sqlite3_errstr(rc);
    return OraError(kCannotCreateFile,
                    "ORA-01119: error in creating database file '" + path + "': " + cause);
  }
  struct stat st;
  // Tested before the result code, because SQLite accepts a zero-byte file as an empty database
  // and the fault would then read as a missing catalogue.
  bool empty = stat(path.c_str(), &st) == 0 && st.st_size == 0;
  std::string verify = "ORA-01122: database file " + path + " failed verification check - ";
  if (empty) {
    return OraError(kFileVerification,
                    verify + "the file is empty (a database is made with ora7sql --create)");
  }
  if (primary == SQLITE_NOTADB) {
    return OraError(kFileVerification, verify + "the file is not a database");
  }
  // These codes often come from permissions or a missing folder, so the file system is asked
  // first, and SQLite's own text is used when it shows no cause.
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM ||
      primary == SQLITE_IOERR || primary == SQLITE_AUTH) {
    std::string cause = writeFault(path, false);
    if (cause.empty())
      cause = sqlite3_errstr(rc);
    return OraError(kDataFileNotFound,
                    "ORA-01157: cannot identify/lock data file " + path + " - " + cause);
  }
  // Preparing a query on a missing table gives SQLITE_ERROR; logon passes SQLITE_OK when the
  // settings table exists but has no FORMAT row.
  if (rc == SQLITE_OK || primary == SQLITE_ERROR) {
    // Readable, but without the catalogue: some other program's database.
    return OraError(kFileVerification, verify + "not a database of this server (no catalogue)");
  }
  // Remaining codes, such as SQLITE_CORRUPT, carry SQLite's description of the full code.
  return OraError(kFileVerification, verify + sqlite3_errstr(rc));
}

}  // namespace ociw32
