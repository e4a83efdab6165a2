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
constexpr std::size_t StreamBufferSize = 64 * 1024;

}  // namespace

UniquePtr<MemoStore> MemoStore::create() noexcept {
  UniquePtr<MemoStore> store = makeUnique<MemoStore>();
  if (store && store->openTemporaryFile() == FileOutcome::NoMemory)
    return UniquePtr<MemoStore>();
  return store;
}

MemoStore::FileOutcome MemoStore::openTemporaryFile() noexcept {
  streamBuffer = static_cast<char*>(allocate(StreamBufferSize));
  if (streamBuffer == nullptr)
    return FileOutcome::NoMemory;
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
  if (file == nullptr)
    return FileOutcome::NoFile;
  // A value arrives in 2000-byte pieces; a buffer of many pieces makes a 64 KiB value a few
  // system calls instead of one per piece.
  std::setvbuf(file, streamBuffer, _IOFBF, StreamBufferSize);
  return FileOutcome::Opened;
}

MemoStore::~MemoStore() {
  if (file != nullptr)
    std::fclose(file);
  release(streamBuffer);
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
  // The stream stays at the end from one append to the next (a value's pieces come one after
  // another), so the file is asked where it ends only after a read moved it or a write
  // failed. A write that failed part-way leaves bytes behind endPosition; the next value
  // starts where the file really ends, so that its reference names its own bytes.
  if (!atEnd) {
    if (std::fseek(file, 0, SEEK_END) != 0)
      return 0;
    long end = std::ftell(file);
    if (end < 0 || static_cast<unsigned long>(end) > UINT32_MAX)
      return 0;
    endPosition = static_cast<uint32_t>(end);
    atEnd = true;
  }
  *start = endPosition;
  if (static_cast<uint64_t>(endPosition) + length > UINT32_MAX)
    return 0;
  if (std::fwrite(buffer, 1, length, file) != length) {
    atEnd = false;
    return 0;
  }
  *written = length;
  endPosition += length;
  return 1;
}

int32_t MemoStore::read(void* buffer, uint32_t length, uint32_t position,
                        uint32_t* bytesRead) noexcept {
  *bytesRead = 0;
  if (file == nullptr || buffer == nullptr)
    return 0;
  if (position > static_cast<uint32_t>(LONG_MAX))
    return 0;
  atEnd = false;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
    return 0;
  if (std::fread(buffer, 1, length, file) != length)
    return 0;
  *bytesRead = length;
  return 1;
}

}  // namespace xo
