/*
 * Memo store: a temporary file named by the system ("memo" prefix, system temporary folder),
 * opened for reading and writing in binary mode and emptied.
 */
#include "reading/memo_store.h"

#include <windows.h>

#include <climits>

namespace xo {
namespace {

constexpr const char* MemoFilePrefix = "memo";

}  // namespace

UniquePtr<MemoStore> MemoStore::create() noexcept {
  UniquePtr<MemoStore> store = makeUnique<MemoStore>();
  if (store && store->openTemporaryFile() == FileOutcome::NoMemory)
    return UniquePtr<MemoStore>();
  return store;
}

MemoStore::FileOutcome MemoStore::openTemporaryFile() noexcept {
  char folder[MAX_PATH] = {};
  DWORD folderLength = GetTempPath(MAX_PATH, folder);
  if (folderLength == 0 || folderLength >= MAX_PATH)
    return FileOutcome::NoFile;

  char name[MAX_PATH] = {};
  if (GetTempFileName(folder, MemoFilePrefix, 0, name) == 0)
    return FileOutcome::NoFile;

  path = duplicateText(name);
  if (path == nullptr) {
    // The system has made the file already; it must not outlive the failed store.
    DeleteFile(name);
    return FileOutcome::NoMemory;
  }
  file = std::fopen(path, "w+b");
  return file != nullptr ? FileOutcome::Opened : FileOutcome::NoFile;
}

MemoStore::~MemoStore() {
  if (file != nullptr)
    std::fclose(file);
  if (path != nullptr) {
    DeleteFile(path);
    release(path);
  }
}

int32_t MemoStore::append(const void* buffer, uint32_t length, uint32_t* written,
                          uint32_t* start) noexcept {
  *start = endPosition;
  *written = 0;
  if (file == nullptr || length == 0 || buffer == nullptr)
    return 0;
  if (std::fseek(file, 0, SEEK_END) != 0)
    return 0;
  // A write that failed part-way leaves bytes behind endPosition; the value starts where the
  // file really ends, so that its reference names its own bytes.
  long end = std::ftell(file);
  if (end < 0 || static_cast<unsigned long>(end) > UINT32_MAX)
    return 0;
  *start = static_cast<uint32_t>(end);
  if (std::fwrite(buffer, 1, length, file) != length)
    return 0;
  long after = std::ftell(file);
  if (after < 0 || static_cast<unsigned long>(after) > UINT32_MAX)
    return 0;
  *written = length;
  endPosition = static_cast<uint32_t>(after);
  return 1;
}

int32_t MemoStore::read(void* buffer, uint32_t length, uint32_t position,
                        uint32_t* bytesRead) noexcept {
  *bytesRead = 0;
  if (file == nullptr || buffer == nullptr)
    return 0;
  if (position > static_cast<uint32_t>(LONG_MAX))
    return 0;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
    return 0;
  if (std::fread(buffer, 1, length, file) != length)
    return 0;
  *bytesRead = length;
  return 1;
}

}  // namespace xo
