/*
 * The memo store: one temporary file per memo column of a table being read. Memo values do
 * not fit the host's fixed record buffer, so the record reader appends each value to its
 * column's store and puts only a MemoReference (length, start, field number) into the
 * record; the memo exports read the value back from the file when the host asks for it.
 *
 * A store only grows: nothing is overwritten or removed, so a reference stays valid for as
 * long as its store exists. Destroying the store closes and deletes its file.
 */
#ifndef XO_DRIVER_READING_MEMO_STORE_H
#define XO_DRIVER_READING_MEMO_STORE_H

#include <cstdint>
#include <cstdio>

#include "interface/allocator.h"

namespace xo {

class MemoStore {
 public:
  // A new store with its temporary file, or null when memory runs out. A store whose file
  // could not be made or opened is still returned; it has no file and its operations fail.
  static UniquePtr<MemoStore> create() noexcept;

  MemoStore() noexcept = default;
  MemoStore(const MemoStore&) = delete;
  MemoStore& operator=(const MemoStore&) = delete;
  virtual ~MemoStore();

  // Appends `length` bytes at the end of the file. `start` receives the position the value
  // starts at, `written` the bytes written (0 on failure). 1 written, 0 not.
  virtual int32_t append(const void* buffer, uint32_t length, uint32_t* written,
                         uint32_t* start) noexcept;

  // Reads exactly `length` bytes from `position`. 1 read, 0 not (also for a short read).
  virtual int32_t read(void* buffer, uint32_t length, uint32_t position,
                       uint32_t* bytesRead) noexcept;

  bool hasFile() const noexcept { return file != nullptr; }
  // Full name of the temporary file, or null when none was made.
  const char* fileName() const noexcept { return path; }

 private:
  enum class FileOutcome { Opened, NoFile, NoMemory };
  // Makes the temporary file and opens it; any outcome but Opened leaves no open file.
  FileOutcome openTemporaryFile() noexcept;

  std::FILE* file = nullptr;
  uint32_t endPosition = 0;
  bool atEnd = true;  // the stream's position is endPosition (a new file is empty)
  char* path = nullptr;
  char* streamBuffer = nullptr;  // the stream's buffer, released after the stream is closed
};

}  // namespace xo

#endif
