/*
 * The memo store: one temporary file per memo column of a table being read. Memo values do
 * not fit the host's fixed record buffer, so the record reader appends each value to its
 * column's store and puts only a MemoReference (length, start, field number) into the
 * record; the memo exports read the value back from the file when the host asks for it.
 *
 * A store only grows: nothing is overwritten or removed, so a reference stays valid for as
 * long as its store exists. Destroying the store closes and deletes its file.
 *
 * The pieces of one value are gathered in a buffer of the store's own and written to the
 * unbuffered file in one block per value (per buffer's worth of a longer one). The reader
 * settles the store at the value's end: that writes what is gathered and answers how many
 * of the value's bytes the file really holds, which is the length the reference gets. So a
 * full disk fails the value's append or shortens its reference, and no reference ever counts
 * bytes the file lacks.
 */
#ifndef XO_DRIVER_HANDLE_MEMO_STORE_H
#define XO_DRIVER_HANDLE_MEMO_STORE_H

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

  // Adds `length` bytes to the value being appended (the first append after a settle starts
  // a new value at the end of the file). `start` receives the position the bytes start at,
  // `written` the bytes taken (0 on failure). 1 taken, 0 not. Taken bytes may still be in
  // the store's buffer: only settle() says how many reached the file. After a failed append
  // the value takes nothing more until it is settled.
  virtual int32_t append(const void* buffer, uint32_t length, uint32_t* written,
                         uint32_t* start) noexcept;

  // Reads exactly `length` bytes from `position`. 1 read, 0 not (also for a short read).
  // Settles a value still being appended first.
  virtual int32_t read(void* buffer, uint32_t length, uint32_t position,
                       uint32_t* bytesRead) noexcept;

  // Ends the value being appended: writes what the buffer holds and answers how many bytes
  // of the value, from its start, the file holds. 0 when no value is being appended.
  uint32_t settle() noexcept;

  bool hasFile() const noexcept { return file != nullptr; }
  // Full name of the temporary file, or null when none was made.
  const char* fileName() const noexcept { return path; }

 private:
  enum class FileOutcome { Opened, NoFile, NoMemory };
  // Makes the temporary file and opens it; any outcome but Opened leaves no open file.
  FileOutcome openTemporaryFile() noexcept;
  // Asks the file where it ends and moves there. False when the file cannot tell.
  bool findEnd() noexcept;
  // Writes the buffer's bytes at endPosition and empties the buffer. False when the file did
  // not take them all; endPosition then no longer says where the file ends.
  bool writeGathered() noexcept;

  std::FILE* file = nullptr;
  uint32_t endPosition = 0;  // where the file ends, as far as whole writes tell
  bool atEnd = true;         // the stream's position is endPosition (a new file is empty)
  char* path = nullptr;
  char* gathered = nullptr;  // the value's bytes not yet written
  uint32_t gatheredLength = 0;
  uint32_t valueStart = 0;   // where the value being appended starts
  bool inValue = false;      // a value is being appended, not yet settled
  bool valueClosed = false;  // an append of the value failed: it takes no more bytes
  bool writeFailed = false;  // a write of the value failed: the file says what it holds
};

}  // namespace xo

#endif
