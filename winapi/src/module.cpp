// Modules: a HMODULE is a registry entry around a loaded shared object. A ".dll" name loads the
// ".so" of the same base name from the same folder, so a driver that builds the file name of a
// Windows library beside itself finds its Linux build there.
#include "internal.h"

#include <winapi_trace.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

namespace winapi {

// The address of an entry is the HMODULE given to callers. The registry therefore holds entries
// through unique_ptr, which keeps the addresses fixed while the vector grows or shrinks.
struct Module {
  void* linkMap = nullptr;  // glibc's dlopen handle is the object's link map
  std::string path;
  int loadCount = 0;  // LoadLibraryA calls not yet matched by FreeLibrary
  // Tells "not looked up yet" from "looked up, no table", as resources is null in both cases.
  bool resourcesResolved = false;
  const WinapiModuleResources* resources = nullptr;
};

namespace {

thread_local DWORD lastError = 0;
UINT errorMode = 0;
// Guarded by registryLock, like the registry, and grows until clearLoadAttempts empties it.
std::vector<LoadAttempt> attempts;

// Recursive: loading a module runs its constructors, which may ask for their own handle.
std::recursive_mutex& registryLock() {
  // A function-local static is built on first use, so the lock is ready even if a constructor
  // elsewhere calls in before this file's globals are set up. The registry below is made the same
  // way.
  static std::recursive_mutex lock;
  return lock;
}

std::vector<std::unique_ptr<Module>>& registry() {
  static std::vector<std::unique_ptr<Module>> modules;
  return modules;
}

// Creates the entry for the program itself on the first call. Callers hold registryLock, because
// that first call adds to the registry. If the link cannot be read, the path stays empty.
Module* mainModule() {
  static Module* main = [] {
    auto m = std::make_unique<Module>();
    m->linkMap = dlopen(nullptr, RTLD_LAZY);
    char buf[PATH_MAX];
    // readlink does not terminate its result, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    m->path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    Module* raw = m.get();
    registry().push_back(std::move(m));
    return raw;
  }();
  return main;
}

Module* byLinkMap(void* linkMap) {
  for (auto& m : registry()) {
    if (m->linkMap == linkMap)
      return m.get();
  }
  return nullptr;
}

// A path that cannot be resolved is returned as given, so callers get a name in either case.
std::string realPath(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

// Keeps one entry per loaded object, so loading a library twice gives the same handle. The entry
// may already exist when LoadLibraryA gets here, if the object's constructors asked for their own
// handle. loadCount is left to LoadLibraryA.
Module* registerLoaded(void* linkMap, const char* path) {
  if (Module* m = byLinkMap(linkMap))
    return m;
  auto m = std::make_unique<Module>();
  m->linkMap = linkMap;
  m->path = realPath(path);
  Module* raw = m.get();
  registry().push_back(std::move(m));
  return raw;
}

// Erasing destroys the Module, so the pointer must not be used afterwards; findModule no longer
// finds the entry.
void forget(Module* module) {
  auto& r = registry();
  for (auto it = r.begin(); it != r.end(); ++it) {
    if (it->get() == module) {
      r.erase(it);
      return;
    }
  }
}

// "x.dll" (any case) becomes "x.so"; Windows separators become '/'.
std::string nativeName(const char* fileName) {
  std::string name(fileName);
  for (auto& c : name) {
    if (c == '\\')
      c = '/';
  }
  size_t n = name.size();
  // The length test comes first, as the indexes below would wrap on a shorter name.
  // "C:\drv\Foo.DLL" becomes "C:/drv/Foo.so": the dot and the case of the base name stay.
  if (n >= 4 && name[n - 4] == '.' && tolower(static_cast<unsigned char>(name[n - 3])) == 'd' &&
      tolower(static_cast<unsigned char>(name[n - 2])) == 'l' &&
      tolower(static_cast<unsigned char>(name[n - 1])) == 'l') {
    name.replace(n - 3, 3, "so");
  }
  return name;
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void setLastError(DWORD error) {
  lastError = error;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on loading.
std::vector<LoadAttempt> loadAttempts() {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  return attempts;
}

void clearLoadAttempts() {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  attempts.clear();
}

Module* findModule(HMODULE handle) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  if (!handle)
    return mainModule();
  // The handle is compared as an address and not followed until it equals a registered entry, so a
  // stale or made-up value ends in the error below.
  for (auto& m : registry()) {
    if (reinterpret_cast<HMODULE>(m.get()) == handle)
      return m.get();
  }
  setLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

const WinapiModuleResources* moduleResources(HMODULE handle) {
  std::lock_guard<std::recursive_mutex> guard(registryLock());
  Module* m = findModule(handle);
  if (!m)
    return nullptr;
  if (!m->resourcesResolved) {
    // Set before the search, so that a module without a usable table is not searched again on each
    // call.
    m->resourcesResolved = true;
    void* symbol = dlsym(m->linkMap, WINAPI_RESOURCES_SYMBOL);
    // dlsym also searches the module's dependencies; only the module's own table counts.
    Dl_info info;
    void* owner = nullptr;
    // The symbol counts only if the object that holds it is this very module. A library without a
    // table that links to one with a table would otherwise answer with its dependency's resources.
    if (symbol && dladdr1(symbol, &info, &owner, RTLD_DL_LINKMAP) && owner == m->linkMap) {
      auto* table = static_cast<const WinapiModuleResources*>(symbol);
      // A table in another format is ignored, and the module then counts as having no resources.
      if (table->format == WINAPI_RESOURCES_FORMAT)
        m->resources = table;
    }
  }
  return m->resources;
}

bool equalsIgnoreCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (toupper(static_cast<unsigned char>(*a)) != toupper(static_cast<unsigned char>(*b)))
      return false;
  }
  // At least one string has ended here, so they are equal only if both have: "abc" against "abcd"
  // compares the terminator with 'd' and fails.
  return *a == *b;
}

size_t copyBounded(char* out, size_t size, const char* text, size_t length) {
  if (!out || size == 0)
    return 0;
  // One place is kept for the terminator: size 5 with a text of 10 characters copies 4. The result
  // is the copied length, so callers detect a cut by comparing it with the full length.
  size_t n = length < size - 1 ? length : size - 1;
  memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

}  // namespace winapi

using winapi::Module;

extern "C" {

DWORD WINAPI GetLastError(void) {
  return winapi::lastError;
}
void WINAPI SetLastError(DWORD error) {
  winapi::lastError = error;
}

// The mode is stored and handed back, and LoadLibraryA notes it with each attempt; it does not
// change how loading is done.
UINT WINAPI SetErrorMode(UINT mode) {
  UINT previous = winapi::errorMode;
  winapi::errorMode = mode;
  return previous;
}

UINT WINAPI GetErrorMode(void) {
  return winapi::errorMode;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    winapi::setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = winapi::nativeName(fileName);
  std::lock_guard<std::recursive_mutex> guard(winapi::registryLock());
  // RTLD_NOW makes a missing symbol fail here and not at some later call, and RTLD_LOCAL keeps the
  // module's symbols from serving objects loaded later. The lock is held while the constructors
  // run, which may call back in on this thread.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Failed loads are noted too. The note is made after dlopen returns, so loads started by the
  // object's constructors stand before it in the list.
  winapi::attempts.push_back({fileName, name, winapi::errorMode, handle != nullptr});
  if (!handle) {
    winapi::setLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* linkMap = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &linkMap) != 0 || !linkMap)
    linkMap = handle;
  // The loader's own name for the object is preferred, as a bare file name may have been found
  // through the search path; an empty one falls back to the name asked for.
  Module* m = winapi::registerLoaded(linkMap, static_cast<struct link_map*>(linkMap)->l_name[0]
                                                  ? static_cast<struct link_map*>(linkMap)->l_name
                                                  : name.c_str());
  // Each successful call adds one, even for a module already loaded, to match the reference dlopen
  // took. FreeLibrary takes both back.
  ++m->loadCount;
  return reinterpret_cast<HMODULE>(m);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> guard(winapi::registryLock());
  if (!module) {
    winapi::setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Module* m = winapi::findModule(module);
  if (!m)
    return FALSE;
  if (m->loadCount == 0)
    return TRUE;  // a handle that was only looked up holds no reference
  --m->loadCount;
  std::string path = m->path;
  void* linkMap = m->linkMap;
  dlclose(linkMap);
  // At zero the entry goes only if the object has really left memory. Its path, copied above, is
  // used to ask the loader.
  if (m->loadCount == 0) {
    // The object may still be loaded on behalf of another object; keep its entry then.
    void* again = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing but does take a reference when it finds the object, so that
    // reference is given back at once.
    if (again)
      dlclose(again);
    else
      winapi::forget(m);
  }
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  Module* m = winapi::findModule(module);
  if (!m)
    return nullptr;
  if (!procName || IS_INTRESOURCE(procName)) {  // exports by ordinal do not exist here
    winapi::setLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Unlike the resource lookup, this accepts a symbol that dlsym finds in one of the module's
  // dependencies.
  void* symbol = dlsym(m->linkMap, procName);
  if (!symbol) {
    winapi::setLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc;
  static_assert(sizeof proc == sizeof symbol);
  // The bytes are copied because C++ does not promise a cast from an object pointer to a function
  // pointer; the assertion above checks that the sizes agree.
  memcpy(&proc, &symbol, sizeof proc);
  return proc;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  Module* m = winapi::findModule(module);
  if (!m)
    return 0;
  if (!fileName || size == 0) {
    winapi::setLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t n = winapi::copyBounded(fileName, size, m->path.c_str(), m->path.size());
  // A path of 20 characters in a buffer of 20 is cut to 19 plus the terminator and returns 20;
  // with a buffer of 21 it fits and also returns 20, so the last error tells the two apart.
  if (n < m->path.size()) {
    // As Windows since Vista: cut, terminated, and the full size returned.
    winapi::setLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  winapi::setLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

// Looks only among registered modules: nothing is loaded and loadCount stays as it is, so the
// handle needs no FreeLibrary.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  std::lock_guard<std::recursive_mutex> guard(winapi::registryLock());
  if (!moduleName)
    return reinterpret_cast<HMODULE>(winapi::mainModule());
  std::string wanted = winapi::nativeName(moduleName);
  bool withFolder = wanted.find('/') != std::string::npos;
  // "foo.dll" is already "foo.so" by now, so only a name without a dot, such as "foo", needs the
  // ending.
  if (wanted.find('.') == std::string::npos)
    wanted += ".so";  // Windows adds ".dll"
  for (auto& m : winapi::registry()) {
    // A name with a folder is compared as a resolved full path, a bare one with the base name
    // alone. The first match in order of registration wins.
    std::string candidate = withFolder ? m->path : winapi::baseName(m->path);
    std::string target = withFolder ? winapi::realPath(wanted.c_str()) : wanted;
    if (winapi::equalsIgnoreCase(candidate.c_str(), target.c_str()))
      return reinterpret_cast<HMODULE>(m.get());
  }
  winapi::setLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE WINAPI winapi_ModuleFromAddress(const void* address) {
  std::lock_guard<std::recursive_mutex> guard(winapi::registryLock());
  Dl_info info;
  void* linkMap = nullptr;
  if (!address || !dladdr1(address, &info, &linkMap, RTLD_DL_LINKMAP) || !linkMap) {
    winapi::setLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Module* main = winapi::mainModule();
  void* mainLinkMap = nullptr;
  // The main program is recognised by its link map and returned before registerLoaded, so it keeps
  // the entry and path that mainModule gave it.
  if (dlinfo(main->linkMap, RTLD_DI_LINKMAP, &mainLinkMap) == 0 && mainLinkMap == linkMap) {
    return reinterpret_cast<HMODULE>(main);
  }
  // No dlopen here: this runs from the object's constructors, while it is being loaded.
  return reinterpret_cast<HMODULE>(winapi::registerLoaded(linkMap, info.dli_fname));
}

}  // extern "C"
