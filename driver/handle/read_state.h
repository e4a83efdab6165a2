/*
 * The per-table reading state a query build creates: which select-list column goes where in
 * the host's record buffers, the memo store of each memo column, the lookup key of a table
 * built for linked-record lookups, and the counters of record reading. It hangs off the
 * table's DataFileHandle from the build until SQLTermDataFileForReading (or the next build).
 */
#ifndef XO_DRIVER_HANDLE_READ_STATE_H
#define XO_DRIVER_HANDLE_READ_STATE_H

#include <cstdint>

#include "interface/allocator.h"
#include "interface/driver_api.h"

namespace xo {

class MemoStore;

// One selected column and its place in a host buffer.
struct FieldMapEntry {
  uint16_t column;        // 1-based select-list position
  uint16_t fieldNumber;   // 1-based number of the field in the table's description
  uint16_t bufferOffset;  // recordOffset (record map) or extraOffset (extra map)
  uint16_t width;         // fieldLength (record map) or size + 1 (extra map)
  uint16_t hostType;
  uint16_t oracleType;
  uint16_t delivered = 0;  // stored procedures: the field's inRecord flag (every result
                           // column is mapped, only these reach the record)
};

struct ReadState {
  uint16_t fieldMapCount = 0;
  FieldMapEntry* fieldMap = nullptr;  // fieldMapCount entries, fields with inRecord set
  uint16_t extraMapCount = 0;
  FieldMapEntry* extraMap = nullptr;  // extraMapCount entries, last table's inExtra fields
  int32_t recurringCount = 0;
  char* lookupColumn = nullptr;   // deferred builds: alias.column of the lookup key
  FieldInfo* keyField = nullptr;  // deferred builds: copy of the key column's description
  // Deferred builds: every column the statement selects (of all its tables), as the build
  // requested them of the cursor. A lookup asks for them again whenever the cursor's bindings
  // are not of this shape: a bind that ran out of memory, or another statement, replaced them.
  uint16_t lookupRequestCount = 0;
  FieldMapEntry* lookupRequests = nullptr;
  MemoStore** memoStores = nullptr;  // fieldMapCount slots, a store for each memo entry;
                                     // null after a display-mode build
  uint32_t recordsRead = 0;
  uint32_t maxRecords = 0;     // 0: no limit
  uint16_t estimatedRows = 0;  // row count of the estimate, 65535 for more
  uint16_t tableFieldCount = 0;

  ReadState() noexcept = default;
  ReadState(const ReadState&) = delete;
  ReadState& operator=(const ReadState&) = delete;
  // Destroys the memo stores (and so their files) and releases every array and text.
  ~ReadState();
};

// Allocates the maps (zeroed) and, when `withMemoStores`, the store slots (all null).
// Null when memory runs out; nothing is left allocated then.
UniquePtr<ReadState> createReadState(uint16_t fieldMapCount, uint16_t extraMapCount,
                                     uint16_t tableFieldCount, bool withMemoStores) noexcept;

// "MaxNumOfRecordsToRead" of section "Quillon Reports" in qln.ini; 0 for none.
uint32_t recordLimit() noexcept;

}  // namespace xo

#endif
