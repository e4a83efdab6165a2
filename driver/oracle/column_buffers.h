/*
 * The array-fetch side of the cursor: the output columns queued for the next parse
 * (ColumnRequest), and one ColumnBinding per select-list position holding that column's
 * values, column return codes and indicators for every row of a batch, as parallel arrays.
 *
 * Slot sizes by host type are fixed, because the value readers walk the buffers with them:
 * row r of a column lives at values + r * slot size. A binding settles its slot size when it
 * takes its request, and whether its buffers can be read when it gets them, so that a read
 * of a value checks both at once.
 */
#ifndef XO_DRIVER_ORACLE_COLUMN_BUFFERS_H
#define XO_DRIVER_ORACLE_COLUMN_BUFFERS_H

#include <cstddef>
#include <cstdint>

#include "interface/driver_api.h"
#include "oci7.h"

namespace xo {

// A memo value's first piece; the rest is read with oflng.
constexpr uint32_t MemoPieceSize = 2000;

struct ColumnRequest {
  uint16_t position = 0;   // select-list position from 1
  uint16_t width = 0;      // value width in bytes, for text columns
  uint16_t hostType = 0;   // host field type code
  int16_t oracleType = 0;  // Oracle internal type of the column
};

// How a column of a host type sits in its buffer and how it is defined to Oracle.
struct SlotFormat {
  uint32_t slotSize;     // bytes from one row's value to the next
  uint32_t bytesPerRow;  // bytes allocated per row (a memo slot has one spare byte)
  sword externalType;    // odefin's external type
  sword definedLength;   // odefin's buffer length
};

inline SlotFormat slotFormat(uint16_t hostType, uint16_t width, int16_t oracleType) noexcept {
  switch (hostType) {
    case Int16Field:
      return {2, 2, OCI7_EXT_INTEGER, 2};
    case Int32Field:
      return {4, 4, OCI7_EXT_INTEGER, 4};
    case NumberField:
      return {8, 8, OCI7_EXT_FLOAT, 8};
    case DateField:
    case DateTimeField:
      // Dates arrive as text in the session's date format, "YYYY/MM/DD HH24:MI:SS".
      return {23, 23, OCI7_EXT_STRING, 23};
    case MemoField: {
      bool raw = oracleType == OCI7_TYPE_RAW || oracleType == OCI7_TYPE_LONGRAW;
      return {MemoPieceSize, MemoPieceSize + 1, raw ? OCI7_EXT_LONGRAW : OCI7_EXT_LONG,
              static_cast<sword>(MemoPieceSize)};
    }
    default:
      return {width, width, OCI7_EXT_STRING, width};
  }
}

// One select-list column with its buffers, which it owns.
struct ColumnBinding {
  uint16_t position = 0;
  uint16_t width = 0;
  uint16_t hostType = 0;
  int16_t oracleType = 0;
  uint32_t slotSize = 0;            // format().slotSize, settled by take()
  uint32_t readableSize = 0;        // slotSize + 1 while the buffers are there, else 0
  uint8_t* values = nullptr;        // rows x slot size
  uint16_t* returnCodes = nullptr;  // per row; 0 = value present
  int16_t* indicators = nullptr;    // per row
  uint16_t longLength = 0;          // returned length of a LONG or LONG RAW value

  ColumnBinding() noexcept = default;
  ~ColumnBinding() { releaseBuffers(); }
  ColumnBinding(const ColumnBinding&) = delete;
  ColumnBinding& operator=(const ColumnBinding&) = delete;

  // Takes the column of `request`, its slot size settled once for every row read.
  void take(const ColumnRequest& request) noexcept {
    position = request.position;
    width = request.width;
    hostType = request.hostType;
    oracleType = request.oracleType;
    slotSize = format().slotSize;
    longLength = 0;
  }
  SlotFormat format() const noexcept { return slotFormat(hostType, width, oracleType); }
  // The value slot of `row`.
  uint8_t* slot(std::size_t row) const noexcept { return values + row * slotSize; }
  // Whether row `row` holds a value: return code 0, or for a memo column also a value cut
  // at its first piece (the rest is read piecewise).
  bool present(std::size_t row) const noexcept;

  // Takes over the request and gets buffers for `rows` rows; a buffer already present is
  // kept. False when memory runs out (the buffers got so far stay owned).
  bool allocateBuffers(uint16_t rows) noexcept;
  void releaseBuffers() noexcept;
};

// The bindings of the current statement: an owned array, entry i for position i + 1.
class ColumnBindings {
 public:
  ColumnBindings() noexcept = default;
  ~ColumnBindings() { reset(); }
  ColumnBindings(const ColumnBindings&) = delete;
  ColumnBindings& operator=(const ColumnBindings&) = delete;

  // `count` bindings without buffers; false (and none) when memory runs out.
  bool allocate(uint16_t count) noexcept;
  // Releases every binding with its buffers.
  void reset() noexcept;

  uint16_t count() const noexcept { return count_; }
  // Rows each binding's buffers hold (0 without bindings).
  uint16_t rows() const noexcept { return rows_; }
  void setRows(uint16_t rows) noexcept { rows_ = rows; }
  ColumnBinding& operator[](std::size_t index) noexcept { return entries_[index]; }
  const ColumnBinding& operator[](std::size_t index) const noexcept { return entries_[index]; }
  // All of them, entry i for position i + 1 (null without bindings).
  const ColumnBinding* data() const noexcept { return entries_; }

 private:
  ColumnBinding* entries_ = nullptr;
  uint16_t count_ = 0;
  uint16_t rows_ = 0;
};

// The queued requests: a stack, newest on top, one allocation per request.
class ColumnRequestStack {
 public:
  ColumnRequestStack() noexcept = default;
  ~ColumnRequestStack() { clear(); }
  ColumnRequestStack(const ColumnRequestStack&) = delete;
  ColumnRequestStack& operator=(const ColumnRequestStack&) = delete;

  // False when the request cannot be stored (memory, or the 16-bit count is full).
  bool push(const ColumnRequest& request) noexcept;
  // The newest request, removed; false when empty.
  bool pop(ColumnRequest& request) noexcept;
  void clear() noexcept;
  uint16_t count() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }

 private:
  struct Node {
    ColumnRequest request;
    Node* next;
  };
  Node* top_ = nullptr;
  uint16_t count_ = 0;
};

}  // namespace xo

#endif
