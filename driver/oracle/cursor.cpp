/*
 * The session's cursor: opening and closing its two areas, the queued output columns, the
 * parse that turns them into bindings and definitions, and the array fetch that hands out
 * one row at a time from batches of up to 150.
 */
#include "oracle/cursor.h"

#include <cstring>

#include "interface/driver_api.h"
#include "oracle/oci_error.h"

namespace xo {

OraCursor::OraCursor() noexcept {
  std::memset(&primary_, 0, sizeof primary_);
  std::memset(&secondary_, 0, sizeof secondary_);
}

OraCursor::~OraCursor() {
  releaseBuffers();
}

void OraCursor::releaseBuffers() noexcept {
  restamp();
  bindings_.reset();
  logon_ = nullptr;
  requests_.clear();
}

uint16_t OraCursor::notOpen() noexcept {
  primary_.rc = OraNotOpen;
  return OraNotOpen;
}

uint16_t OraCursor::open(Lda_Def* logon) noexcept {
  if (isOpen_)
    return OraSuccess;
  uint16_t code = ociCall(primary_, oopen(&primary_, logon, nullptr, -1, -1, nullptr, -1));
  if (code != OraSuccess)
    return code;
  code = ociCall(secondary_, oopen(&secondary_, logon, nullptr, -1, -1, nullptr, -1));
  if (code != OraSuccess)
    return code;
  isOpen_ = 1;
  logon_ = logon;
  return OraSuccess;
}

uint16_t OraCursor::close() noexcept {
  restamp();
  if (!isOpen_)
    return OraSuccess;
  uint16_t code = ociCall(primary_, oclose(&primary_));
  if (code != OraSuccess)
    return code;
  code = ociCall(secondary_, oclose(&secondary_));
  if (code != OraSuccess)
    return code;
  isOpen_ = 0;
  return OraSuccess;
}

uint16_t OraCursor::addColumn(uint16_t position, uint16_t width, uint16_t hostType,
                              int16_t oracleType) noexcept {
  if (!isOpen_)
    return notOpen();
  if (!requests_.push({position, width, hostType, oracleType})) {
    primary_.rc = OraNoMemory;
    return OraNoMemory;
  }
  return OraSuccess;
}

uint16_t OraCursor::parse(const char* statement, ParseMode mode) noexcept {
  if (!isOpen_)
    return notOpen();
  restamp();
  text* sql = reinterpret_cast<text*>(const_cast<char*>(statement != nullptr ? statement : ""));
  uint16_t code =
      ociCall(primary_, oparse(&primary_, sql, -1, static_cast<sword>(mode), Version7Behaviour));
  parsed_ = code == OraSuccess;
  if (parsed_) {
    if (!buildBindings()) {
      primary_.rc = OraNoMemory;
      return OraNoMemory;
    }
    // A failed definition shows in the return code.
    (void)defineColumns();
  }
  return primary_.rc;
}

bool OraCursor::buildBindings() noexcept {
  restamp();
  if (requests_.empty())
    return true;
  bindings_.reset();
  if (!bindings_.allocate(requests_.count())) {
    // The statement cannot be bound; its requests must not carry over to the next one.
    requests_.clear();
    return false;
  }
  bindings_.setRows(arraySize_);
  ColumnRequest request;
  while (requests_.pop(request)) {
    uint32_t index = static_cast<uint32_t>(request.position) - 1;
    if (request.position == 0 || index >= bindings_.count()) {
      bindings_.reset();
      requests_.clear();
      return false;
    }
    ColumnBinding& binding = bindings_[index];
    binding.releaseBuffers();
    binding.take(request);
    if (!binding.allocateBuffers(arraySize_)) {
      bindings_.reset();
      requests_.clear();
      return false;
    }
  }
  return true;
}

bool OraCursor::defineColumns() noexcept {
  if (!isOpen_) {
    notOpen();
    return false;
  }
  for (uint16_t i = 0; i < bindings_.count(); ++i) {
    ColumnBinding& binding = bindings_[i];
    SlotFormat format = binding.format();
    ub2* returnedLength = binding.hostType == MemoField ? &binding.longLength : nullptr;
    uint16_t code =
        ociCall(primary_, odefin(&primary_, binding.position, binding.values, format.definedLength,
                                 format.externalType, -1, binding.indicators, nullptr, -1, -1,
                                 returnedLength, binding.returnCodes));
    if (code != OraSuccess)
      return false;
  }
  return true;
}

void OraCursor::setArrayMode(int16_t flag) noexcept {
  arrayMode_ = flag != 0;
  arraySize_ = flag != 0 ? ArrayFetchRows : 1;
}

uint16_t OraCursor::rowsPerCall() const noexcept {
  if (bindings_.count() == 0 || bindings_.rows() == 0)
    return arraySize_;
  return arraySize_ < bindings_.rows() ? arraySize_ : bindings_.rows();
}

void OraCursor::takeBatch(uint32_t rowsProcessed) noexcept {
  uint32_t delivered = rowsProcessed > rowsTotal_ ? rowsProcessed - rowsTotal_ : 0;
  // A batch never holds more rows than were asked for, whatever the count says: the value
  // readers index the buffers with it.
  uint16_t limit = rowsPerCall();
  rowsInBatch_ = delivered < limit ? delivered : limit;
  rowsTotal_ = rowsProcessed;
}

uint16_t OraCursor::executeAndFetch() noexcept {
  restamp();
  currentRow_ = -1;
  rowsInBatch_ = 0;
  rowsTotal_ = 0;
  endOfData_ = 0;
  if (!isOpen_)
    return notOpen();
  uint16_t code = ociCall(primary_, oexfet(&primary_, rowsPerCall(), 0, 0));
  if (code == OraNoData) {
    endOfData_ = 1;
    primary_.rc = OraSuccess;
    code = OraSuccess;
  }
  // A failed execution keeps Oracle's code and leaves no rows in the buffers.
  if (code == OraSuccess)
    takeBatch(primary_.rpc);
  return code;
}

void OraCursor::resetFetch() noexcept {
  restamp();
  currentRow_ = -1;
  rowsInBatch_ = 0;
  rowsTotal_ = 0;
  endOfData_ = 0;
}

uint16_t OraCursor::fetchBatch() noexcept {
  if (endOfData_) {
    primary_.rc = OraNoData;
    return OraNoData;
  }
  if (!isOpen_)
    return notOpen();
  uint16_t code = ociCall(primary_, ofen(&primary_, rowsPerCall()));
  if (code != OraSuccess && code != OraNoData)
    return code;
  currentRow_ = 0;
  takeBatch(primary_.rpc);
  if (code == OraNoData)
    endOfData_ = 1;
  if (rowsInBatch_ == 0) {
    primary_.rc = OraNoData;
    return OraNoData;
  }
  primary_.rc = OraSuccess;
  return OraSuccess;
}

int OraCursor::stringValue(uint16_t column, const char** out) const noexcept {
  uint16_t index = static_cast<uint16_t>(column - 1);
  if (index >= bindings_.count() || !hasCurrentRow())
    return 0;
  const ColumnBinding& binding = bindings_[index];
  if (binding.returnCodes[currentRow_] != 0)
    return 0;
  if (out != nullptr)
    *out = reinterpret_cast<const char*>(binding.slot(currentRow_));
  return 1;
}

uint16_t OraCursor::readLongPiece(uint16_t column, void* buffer, uint32_t size,
                                  int16_t externalType, uint32_t offset,
                                  uint32_t& returned) noexcept {
  ub4 length = 0;
  uint16_t code =
      ociCall(primary_, oflng(&primary_, column, static_cast<ub1*>(buffer), static_cast<sb4>(size),
                              externalType, &length, static_cast<sb4>(offset)));
  returned = length;
  return code;
}

int OraCursor::errorText(char* buffer, std::size_t size) noexcept {
  uint16_t code = isOpen_ ? primary_.rc : static_cast<uint16_t>(OraNotOpen);
  oracleMessage(logon_, code, buffer, size);
  return 1;
}

}  // namespace xo
