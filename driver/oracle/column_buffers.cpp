/*
 * Buffers of the cursor's columns: the slot table by host type, and the owners of the
 * per-row value, return-code and indicator arrays.
 */
#include "oracle/column_buffers.h"

#include <new>

#include "interface/allocator.h"
#include "interface/driver_api.h"
#include "oracle/oci_error.h"

namespace xo {

bool ColumnBinding::present(std::size_t row) const noexcept {
  uint16_t code = returnCodes[row];
  return code == 0 || (hostType == MemoField && code == OraTruncated);
}

bool ColumnBinding::allocateBuffers(uint16_t rows) noexcept {
  if (returnCodes == nullptr)
    returnCodes = allocateArray<uint16_t>(rows);
  if (returnCodes == nullptr)
    return false;
  if (indicators == nullptr)
    indicators = allocateArray<int16_t>(rows);
  if (indicators == nullptr)
    return false;
  if (values == nullptr) {
    values = static_cast<uint8_t*>(
        allocateZeroed(static_cast<std::size_t>(rows) * format().bytesPerRow));
  }
  if (values == nullptr)
    return false;
  for (uint16_t row = 0; row < rows; ++row) {
    returnCodes[row] = 0;
    indicators[row] = -1;
  }
  readableSize = slotSize + 1;
  return true;
}

void ColumnBinding::releaseBuffers() noexcept {
  release(values);
  release(returnCodes);
  release(indicators);
  values = nullptr;
  returnCodes = nullptr;
  indicators = nullptr;
  readableSize = 0;
}

bool ColumnBindings::allocate(uint16_t count) noexcept {
  reset();
  ColumnBinding* entries = allocateArray<ColumnBinding>(count);
  if (entries == nullptr)
    return false;
  for (uint16_t i = 0; i < count; ++i)
    new (&entries[i]) ColumnBinding();
  entries_ = entries;
  count_ = count;
  return true;
}

void ColumnBindings::reset() noexcept {
  for (uint16_t i = 0; i < count_; ++i)
    entries_[i].~ColumnBinding();
  release(entries_);
  entries_ = nullptr;
  count_ = 0;
  rows_ = 0;
}

bool ColumnRequestStack::push(const ColumnRequest& request) noexcept {
  if (count_ == UINT16_MAX)
    return false;
  Node* node = allocateArray<Node>(1);
  if (node == nullptr)
    return false;
  node->request = request;
  node->next = top_;
  top_ = node;
  ++count_;
  return true;
}

bool ColumnRequestStack::pop(ColumnRequest& request) noexcept {
  if (top_ == nullptr)
    return false;
  Node* node = top_;
  request = node->request;
  top_ = node->next;
  --count_;
  release(node);
  return true;
}

void ColumnRequestStack::clear() noexcept {
  ColumnRequest ignored;
  while (pop(ignored)) {
  }
}

}  // namespace xo
