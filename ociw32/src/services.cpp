// Service resolution through services.conf; see services.h.
#include "services.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace ociw32 {
namespace {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool isAbsolute(const std::string& p) {
  if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
  return p.size() > 1 && p[1] == ':';
}

bool looksLikePath(const std::string& s) {
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos) return true;
  return s.size() > 3 && upper(s.substr(s.size() - 3)) == ".DB";
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || isAbsolute(name)) return name;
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
  if (!in) return {};
  std::string wanted = upper(name);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    if (upper(trim(t.substr(0, eq))) != wanted) continue;
    std::string value = trim(t.substr(eq + 1));
    if (value.empty()) return {};
    return joinPath(home, value);
  }
  return {};
}

}  // namespace

ConnectText splitConnectText(const std::string& text) {
  ConnectText out;
  size_t at = text.find('@');
  out.user = trim(text.substr(0, at));
  if (at == std::string::npos) return out;
  std::string rest = text.substr(at + 1);
  // A service that is a path may hold ':' (a drive letter); the database part is only split off
  // a plain service name.
  size_t colon = rest.rfind(':');
  if (colon != std::string::npos && !looksLikePath(rest.substr(0, colon)) &&
      rest.find_first_of("/\\") == std::string::npos) {
    out.service = trim(rest.substr(0, colon));
    out.database = trim(rest.substr(colon + 1));
  } else {
    out.service = trim(rest);
  }
  return out;
}

std::string homeFolder() {
  const char* home = std::getenv("OCIW32_HOME");
  if (home != nullptr && *home != '\0') return home;
#ifdef _WIN32
  const char* appdata = std::getenv("APPDATA");
  if (appdata != nullptr && *appdata != '\0') return std::string(appdata) + "\\ociw32";
  return "ociw32";
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/ociw32";
  const char* user = std::getenv("HOME");
  if (user != nullptr && *user != '\0') return std::string(user) + "/.local/share/ociw32";
  return ".ociw32";
#endif
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFREG;
}

OraError resolveService(const std::string& service, const std::string& database,
                        std::string& path) {
  if (OraError e = servicePath(service, database, path)) return e;
  if (!fileExists(path)) {
    path.clear();
    return OraError(kServiceNotFound);
  }
  return {};
}

OraError servicePath(const std::string& service, const std::string& database, std::string& path) {
  path.clear();
  std::string name = service;
  if (name.empty()) {
    const char* env = std::getenv("OCIW32_DEFAULT_SERVICE");
    if (env != nullptr && *env != '\0') {
      name = env;
    } else {
      name = "DEFAULT";
    }
  }
  if (looksLikePath(name) && database.empty()) {
    path = name;
  } else {
    if (!database.empty()) path = lookupEntry(name + ":" + database);
    if (path.empty()) path = lookupEntry(name);
    if (path.empty() && database.empty() && service.empty() && looksLikePath(name)) path = name;
  }
  if (path.empty()) return OraError(kServiceNotFound);
  return {};
}

}  // namespace ociw32
