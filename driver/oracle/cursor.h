/*
 * OraCursor: the session's one cursor. It pairs two Oracle cursor data areas: `primary`
 * carries the statement whose rows are read and is driven through the operations below,
 * which fetch its rows in arrays of up to 150 into per-column buffers and hand out one row
 * at a time; `secondary` carries auxiliary statements (session set-up, counts, describes,
 * the block that opens a cursor variable) that must not disturb those rows, and its callers
 * drive it directly through the OCI.
 *
 * Results are Oracle's return codes, and two the cursor writes itself with Oracle's meaning:
 * 1001 when it is not open, 1019 when memory for its requests or bindings ran out. The
 * primary area's return code is the cursor's.
 *
 * A query runs as: setArrayMode, one addColumn per select-list position, parse,
 * executeAndFetch, then fetchNext before each row until it answers 1403.
 */
#ifndef XO_DRIVER_ORACLE_CURSOR_H
#define XO_DRIVER_ORACLE_CURSOR_H

#include <cstddef>
#include <cstdint>

#include "oracle/column_buffers.h"
#include "oracle/statement.h"
#include "oci7.h"

namespace xo {

// Rows per fetch call in array mode.
constexpr uint16_t ArrayFetchRows = 150;

class OraCursor {
 public:
  OraCursor() noexcept;
  ~OraCursor();
  OraCursor(const OraCursor&) = delete;
  OraCursor& operator=(const OraCursor&) = delete;

  // Opens both areas on `logon`. 0, or the return code of the area that failed.
  uint16_t open(Lda_Def* logon) noexcept;
  // Closes both areas, stopping at the first failure (the cursor then stays open).
  // Returns 0 or the failing area's code.
  uint16_t close() noexcept;

  // Queues an output column for the next parse. 0; 1001 if not open; 1019 out of memory.
  uint16_t addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                     int16_t oracleType) noexcept;
  // Parses on the primary area (with Oracle 7 behaviour) and, on success, binds and defines
  // the queued columns.
  uint16_t parse(const char* statement, ParseMode mode) noexcept;
  // 150 rows per fetch call when nonzero, 1 otherwise; takes effect at the next parse.
  void setArrayMode(int16_t flag) noexcept;
  // Executes the parsed statement and fetches the first batch.
  uint16_t executeAndFetch() noexcept;
  // The two steps of a successful parse, also used on a result set a cursor variable
  // opened in the primary area.
  bool buildBindings() noexcept;
  bool defineColumns() noexcept;
  // Fetch state as for a fresh result set, so that the first fetchNext fetches.
  void resetFetch() noexcept;
  // Makes the next row current: 0, 1403 at the end, or Oracle's code. Inline for the rows
  // of a batch; the next batch is fetched out of line.
  uint16_t fetchNext() noexcept {
    if (currentRow_ < INT16_MAX)
      ++currentRow_;
    if (currentRow_ >= 0 && static_cast<uint32_t>(currentRow_) < rowsInBatch_)
      return 0;
    return fetchBatch();
  }
  // fetchNext within the batch: makes the next row current and answers true when the batch
  // holds one; otherwise changes nothing and answers false (fetchNext then fetches).
  bool nextInBatch() noexcept {
    if (currentRow_ >= INT16_MAX)
      return false;
    int32_t next = currentRow_ + 1;
    if (next < 0 || static_cast<uint32_t>(next) >= rowsInBatch_)
      return false;
    currentRow_ = static_cast<int16_t>(next);
    return true;
  }
  // A piece of the current row's LONG value of `column` (from 1) from byte `offset`, into
  // `buffer` of `size` bytes in `externalType`; `returned` gets its length. 0 or Oracle's
  // code, which the cursor keeps.
  uint16_t readLongPiece(uint16_t column, void* buffer, uint32_t size, int16_t externalType,
                         uint32_t offset, uint32_t& returned) noexcept;
  // The current row's text of column `column` (from 1): 1 and the text through `out`, or 0
  // when the column does not exist, no row is current or the value is absent.
  int stringValue(uint16_t column, const char** out) const noexcept;
  // Oracle's message for the cursor's return code into buffer. Always 1.
  int errorText(char* buffer, std::size_t size) noexcept;

  Cda_Def& primaryArea() noexcept { return primary_; }
  Cda_Def& secondaryArea() noexcept { return secondary_; }
  // The secondary area, or null while the cursor is not open.
  Cda_Def* openSecondaryArea() noexcept { return isOpen_ ? &secondary_ : nullptr; }
  Lda_Def* logonArea() const noexcept { return logon_; }
  bool isOpen() const noexcept { return isOpen_ != 0; }
  // The cursor, or null while it is not open.
  static OraCursor* ifOpen(OraCursor* cursor) noexcept {
    return cursor != nullptr && cursor->isOpen() ? cursor : nullptr;
  }

  uint16_t returnCode() const noexcept { return primary_.rc; }
  // Sets the cursor's return code, for callers that fail a step of their own.
  void setReturnCode(uint16_t code) noexcept { primary_.rc = code; }

  // Read side, for the value readers.
  uint16_t columnCount() const noexcept { return bindings_.count(); }
  const ColumnBinding& binding(std::size_t index) const noexcept { return bindings_[index]; }
  // Every binding, entry i for column i + 1 (null without bindings).
  const ColumnBinding* bindingArray() const noexcept { return bindings_.data(); }
  ColumnBinding& binding(std::size_t index) noexcept { return bindings_[index]; }
  int16_t currentRow() const noexcept { return currentRow_; }
  // Whether a row of the batch is current.
  bool hasCurrentRow() const noexcept {
    return currentRow_ >= 0 && static_cast<uint32_t>(currentRow_) < rowsInBatch_;
  }
  uint16_t arraySize() const noexcept { return arraySize_; }
  bool arrayMode() const noexcept { return arrayMode_ != 0; }
  uint32_t rowsTotal() const noexcept { return rowsTotal_; }
  uint32_t rowsInBatch() const noexcept { return rowsInBatch_; }
  bool endOfData() const noexcept { return endOfData_ != 0; }
  bool parsed() const noexcept { return parsed_ != 0; }
  uint16_t queuedRequests() const noexcept { return requests_.count(); }

  bool proceduresAvailable() const noexcept { return proceduresAvailable_ != 0; }
  void setProceduresAvailable(bool available) noexcept { proceduresAvailable_ = available; }

  // Drops the queued requests of a statement that will not be parsed after all.
  void discardRequests() noexcept { requests_.clear(); }

  // Releases bindings and queued requests and forgets the logon area; the areas themselves
  // are closed by close().
  void releaseBuffers() noexcept;

  // The bindings' stamp: every parse, execution, new bindings, released buffers, reset fetch
  // and close give the bindings a new one (never 0), so that what was made from them can tell
  // they are gone.
  uint32_t bindingStamp() const noexcept { return bindingStamp_; }
  // Room the record reader keeps its plans of this cursor's records in (reading/record_plan.h),
  // so that reading allocates nothing: zeroed bytes the cursor never reads.
  static constexpr std::size_t ReaderRoomSize = 5376;
  static constexpr std::size_t ReaderRoomAlignment = alignof(void*);
  std::byte* readerRoom() noexcept { return readerRoom_; }

 private:
  // fetchNext past the batch's last row: the end, or the next batch.
  uint16_t fetchBatch() noexcept;
  // Rows one fetch call may deliver: never more than the bindings' buffers hold.
  uint16_t rowsPerCall() const noexcept;
  // Takes the primary area's rows-processed count after a fetch call.
  void takeBatch(uint32_t rowsProcessed) noexcept;
  uint16_t notOpen() noexcept;
  // A new stamp for the bindings: every plan made so far is invalid.
  void restamp() noexcept {
    if (++bindingStamp_ == 0)
      bindingStamp_ = 1;
  }

  Cda_Def primary_;
  Cda_Def secondary_;
  Lda_Def* logon_ = nullptr;
  ColumnRequestStack requests_;
  ColumnBindings bindings_;
  uint16_t arraySize_ = ArrayFetchRows;
  uint32_t rowsTotal_ = 0;
  uint32_t rowsInBatch_ = 0;
  int16_t currentRow_ = -1;
  int16_t endOfData_ = 1;  // so that fetchNext before any execution answers 1403
  int16_t isOpen_ = 0;
  int16_t parsed_ = 0;
  int16_t arrayMode_ = 1;
  int16_t proceduresAvailable_ = 1;
  uint32_t bindingStamp_ = 1;
  alignas(ReaderRoomAlignment) std::byte readerRoom_[ReaderRoomSize]{};
};

}  // namespace xo

#endif
