/*
 * Memo store: a temporary file named by the system ("memo" prefix, system temporary folder),
 * opened for reading and writing in binary mode, emptied and unbuffered: the store gathers
 * each value itself and writes it in one block, so that it knows, value by value, what the
 * file holds.
 */
#include "handle/memo_store.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace xo {
namespace {

constexpr const char* MemoFilePrefix = "memo";
// A value arrives in 2000-byte pieces; a 64 KiB value is one write.
constexpr uint32_t GatherSize = 64 * 1024;

}  // namespace

UniquePtr<MemoStore> MemoStore::create() noexcept {
  UniquePtr<MemoStore> store = makeUnique<MemoStore>();
  if (store && store->openTemporaryFile() == FileOutcome::NoMemory)
    return UniquePtr<MemoStore>();
  return store;
}

MemoStore::FileOutcome MemoStore::openTemporaryFile() noexcept {
  gathered = static_cast<char*>(allocate(GatherSize));
  if (gathered == nullptr)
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
  // Every write reaches the system at once, so a full disk fails the write that meets it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return FileOutcome::Opened;
}

MemoStore::~MemoStore() {
  if (file != nullptr)
    std::fclose(file);
  release(gathered);
  if (path != nullptr) {
    DeleteFile(path);
    release(path);
  }
}

bool MemoStore::findEnd() noexcept {
  atEnd = false;
  if (std::fseek(file, 0, SEEK_END) != 0)
    return false;
  long end = std::ftell(file);
  if (end < 0 || static_cast<unsigned long>(end) > UINT32_MAX)
    return false;
  endPosition = static_cast<uint32_t>(end);
  atEnd = true;
  return true;
}

bool MemoStore::writeGathered() noexcept {
  uint32_t length = gatheredLength;
  gatheredLength = 0;
  if (length == 0)
    return true;
  if (std::fwrite(gathered, 1, length, file) != length) {
    std::clearerr(file);
    atEnd = false;
    return false;
  }
  endPosition += length;
  return true;
}

int32_t MemoStore::append(const void* buffer, uint32_t length, uint32_t* written,
                          uint32_t* start) noexcept {
  *start = endPosition + gatheredLength;
  *written = 0;
  if (file == nullptr || length == 0 || buffer == nullptr)
    return 0;
  if (!inValue) {
    // A read, or a write that failed part-way, may have left the stream elsewhere or bytes
    // behind endPosition: the value starts where the file really ends, so that its reference
    // names its own bytes.
    if (!atEnd && !findEnd())
      return 0;
    inValue = true;
    valueClosed = false;
    writeFailed = false;
    valueStart = endPosition;
    *start = endPosition;
  }
  if (valueClosed)
    return 0;
  if (static_cast<uint64_t>(endPosition) + gatheredLength + length > UINT32_MAX) {
    valueClosed = true;
    return 0;
  }
  const char* bytes = static_cast<const char*>(buffer);
  uint32_t left = length;
  while (left != 0) {
    if (gatheredLength == GatherSize && !writeGathered()) {
      valueClosed = true;
      writeFailed = true;
      return 0;
    }
    uint32_t room = GatherSize - gatheredLength;
    uint32_t n = left < room ? left : room;
    std::memcpy(gathered + gatheredLength, bytes, n);
    gatheredLength += n;
    bytes += n;
    left -= n;
  }
  *written = length;
  return 1;
}

uint32_t MemoStore::settle() noexcept {
  if (!inValue)
    return 0;
  inValue = false;
  if (!writeFailed && writeGathered())
    return endPosition - valueStart;
  // Whole writes put the bytes up to endPosition into the file; the failed one may have put
  // part of its block after them, which the file's end shows.
  uint32_t whole = endPosition - valueStart;
  if (!findEnd())
    return whole;
  return endPosition > valueStart ? endPosition - valueStart : 0;
}

int32_t MemoStore::read(void* buffer, uint32_t length, uint32_t position,
                        uint32_t* bytesRead) noexcept {
  *bytesRead = 0;
  if (file == nullptr || buffer == nullptr)
    return 0;
  (void)settle();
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
