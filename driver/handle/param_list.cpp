/*
 * Parameter records and lists: making, copying, releasing, the text form of a value and its
 * conversion back from text. Type codes without a storage of their own (0 and the ODBC codes
 * the describe never produces) take no value, show an empty text and cannot be copied with
 * one.
 */
#include "handle/param_list.h"

#include <cstdio>
#include <cstring>

#include "interface/allocator.h"
#include "interface/resource_text.h"

namespace xo {
namespace {

// Bytes of value storage for a type code; 0 for a text (its length decides) and -1 for a
// code that takes no value.
int fixedStorage(int16_t typeCode) noexcept {
  switch (typeCode) {
    case ParamChar:
    // A NUMBER is kept as its text like the character types, so its digits are stored exactly as
    // given.
    case ParamNumeric:
    case ParamVarchar:
      return 0;
    case ParamInteger:
      return 4;
    case ParamTimestamp:
      return static_cast<int>(sizeof(TimestampValue));
    case ParamCursor:
      return 1;
    default:
      return -1;
  }
}

// Length of `text`, stopping once it passes `limit`.
std::size_t boundedLength(const char* text, std::size_t limit) noexcept {
  // The scan stops at limit + 1, so a result above `limit` means "too long" without walking the
  // rest. With limit 23, a text of 23 characters gives 23 and one of 500 gives 24.
  std::size_t length = 0;
  while (length <= limit && text[length] != '\0')
    ++length;
  return length;
}

// Copies `text` into output, cut at the buffer; answers the characters copied.
std::size_t copyCut(const char* text, char* output, std::size_t outputSize) noexcept {
  // outputSize must be at least 1, since outputSize - 1 would wrap at 0; valueText returns early
  // for that case. With a 10-byte buffer and a 20-character text, boundedLength answers 10, the
  // cut makes it 9, and the terminator takes the last byte.
  std::size_t length = boundedLength(text, outputSize - 1);
  if (length > outputSize - 1)
    length = outputSize - 1;
  std::memcpy(output, text, length);
  output[length] = '\0';
  return length;
}

// The decimal number of text[begin, end), read as a whole part on its own, so that blanks in
// one part of a TIMESTAMP never let the reading run into the next part.
int32_t partNumber(const char* text, std::size_t begin, std::size_t end) noexcept {
  // The longest part is the four-digit year, so eight bytes leave room for the terminator. A
  // caller passing a wider range must enlarge this.
  char part[8];
  std::size_t length = end - begin;
  std::memcpy(part, text + begin, length);
  part[length] = '\0';
  return parseDecimal(part);
}

// Accepts the fixed layout "yyyy-mm-dd hh:mm:ss.fff". `value` is written only after the length and
// all separators match, so a refusal leaves it untouched.
bool parseTimestamp(const char* text, TimestampValue& value) noexcept {
  // boundedLength answers 24 for anything longer, so this one test refuses both short and long
  // texts. It also keeps every fixed index below inside the text.
  if (boundedLength(text, 23) != 23)
    return false;
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.') {
    return false;
  }
  value.year = static_cast<int16_t>(partNumber(text, 0, 4));
  value.month = static_cast<uint16_t>(partNumber(text, 5, 7));
  value.day = static_cast<uint16_t>(partNumber(text, 8, 10));
  value.hour = static_cast<uint16_t>(partNumber(text, 11, 13));
  value.minute = static_cast<uint16_t>(partNumber(text, 14, 16));
  value.second = static_cast<uint16_t>(partNumber(text, 17, 19));
  // The three digits are stored as a plain number: ".012" becomes 12, and valueText pads it back
  // to "012".
  value.fraction = static_cast<uint32_t>(partNumber(text, 20, 23));
  return true;
}

}  // namespace

int16_t TypeCodeFromOracle(uint16_t dataType, int16_t precision, int16_t scale) noexcept {
  switch (dataType) {
    case 1:  // VARCHAR2
      return ParamVarchar;
    case 96:  // CHAR
      return ParamChar;
    case 2:  // NUMBER; an INTEGER argument is described as NUMBER(38, 0)
      // Both conditions must hold: NUMBER(38, 0) becomes an integer, while NUMBER(10, 0) or
      // NUMBER(38, 2) stays numeric and is held as text.
      return precision == 38 && scale == 0 ? ParamInteger : ParamNumeric;
    case 12:  // DATE
      return ParamTimestamp;
    case 102:  // cursor variable
      return ParamCursor;
    default:
      return ParamNoType;
  }
}

// Null means the record itself could not be allocated. When only the name fails, the record is
// returned with `failed` set, so callers have to check both. The zeroed record starts with no
// value.
ProcParameter* makeParameter(int16_t typeCode, int32_t precision, int16_t scale,
                             const char* name) noexcept {
  auto* parameter = static_cast<ProcParameter*>(allocateZeroed(sizeof(ProcParameter)));
  if (parameter == nullptr)
    return nullptr;
  parameter->typeCode = typeCode;
  parameter->precision = precision;
  parameter->scale = scale;
  parameter->name = duplicateText(name != nullptr ? name : "");
  if (parameter->name == nullptr)
    parameter->failed = 1;
  return parameter;
}

// Makes a deep copy that shares no storage with the source. As in makeParameter, a non-null result
// may still be a failed one, so takeFailed must be asked before the copy is used.
ProcParameter* copyParameter(const ProcParameter& source) noexcept {
  auto* copy = static_cast<ProcParameter*>(allocateZeroed(sizeof(ProcParameter)));
  if (copy == nullptr)
    return nullptr;
  copy->typeCode = source.typeCode;
  copy->precision = source.precision;
  copy->scale = source.scale;
  copy->valueLength = source.valueLength;
  bool complete = true;
  if (source.name != nullptr) {
    copy->name = duplicateText(source.name);
    complete = copy->name != nullptr;
  }
  if (complete && source.value != nullptr) {
    int storage = fixedStorage(source.typeCode);
    if (storage == 0) {
      copy->value = duplicateText(static_cast<const char*>(source.value));
    } else if (storage > 0) {
      copy->value = allocate(static_cast<std::size_t>(storage));
      if (copy->value != nullptr)
        std::memcpy(copy->value, source.value, storage);
    }
    // This also catches a value whose type code has no storage: nothing was allocated for it, so
    // the copy counts as failed.
    complete = copy->value != nullptr;
  }
  if (!complete) {
    // A failed copy gives up its name and value together, so it never carries half of the
    // contents. The type code, precision and scale stay.
    releaseParameterContents(*copy);
    copy->failed = 1;
  }
  return copy;
}

void releaseParameterContents(ProcParameter& parameter) noexcept {
  clearValue(parameter);
  release(parameter.name);
  parameter.name = nullptr;
}

void destroyParameter(ProcParameter* parameter) noexcept {
  if (parameter == nullptr)
    return;
  releaseParameterContents(*parameter);
  release(parameter);
}

// Reading the flag also clears it, so one failure is reported once.
uint32_t takeFailed(ProcParameter& parameter) noexcept {
  uint32_t failed = parameter.failed;
  parameter.failed = 0;
  return failed;
}

void clearValue(ProcParameter& parameter) noexcept {
  release(parameter.value);
  parameter.value = nullptr;
  parameter.valueLength = 0;
}

std::size_t valueText(const ProcParameter& parameter, char* output,
                      std::size_t outputSize) noexcept {
  if (outputSize == 0)
    return 0;
  // Branches that return 0 without copying rely on this to leave an empty string.
  output[0] = '\0';
  const void* value = parameter.value;
  char number[48];
  switch (parameter.typeCode) {
    case ParamChar:
    case ParamVarchar:
      return value != nullptr ? copyCut(static_cast<const char*>(value), output, outputSize) : 0;
    case ParamNumeric:
      // A missing value still shows something for some types: "0.0" here, "0" for an integer and
      // the layout pattern for a timestamp. Texts and cursors show nothing.
      return copyCut(value != nullptr ? static_cast<const char*>(value) : "0.0", output,
                     outputSize);
    case ParamInteger: {
      int32_t integer = 0;
      if (value != nullptr)
        std::memcpy(&integer, value, sizeof integer);
      std::snprintf(number, sizeof number, "%01ld", static_cast<long>(integer));
      return copyCut(number, output, outputSize);
    }
    case ParamTimestamp: {
      if (value == nullptr)
        return copyCut("yyyy-mm-dd hh:mm:ss.fff", output, outputSize);
      TimestampValue t;
      std::memcpy(&t, value, sizeof t);
      // The zero padding keeps the fixed positions parseTimestamp checks, so a four-digit year
      // gives text it accepts again, such as "2024-03-05 07:08:09.012".
      std::snprintf(number, sizeof number, "%04d-%02u-%02u %02u:%02u:%02u.%03lu",
                    static_cast<int>(t.year), static_cast<unsigned>(t.month),
                    static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                    static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second),
                    static_cast<unsigned long>(t.fraction));
      return copyCut(number, output, outputSize);
    }
    case ParamCursor: {
      if (value == nullptr)
        return 0;
      std::snprintf(number, sizeof number, "%01d",
                    static_cast<int>(*static_cast<const uint8_t*>(value)));
      return copyCut(number, output, outputSize);
    }
    default:
      return 0;
  }
}

// A value lost for want of memory, told apart from a text the type does not accept.
static bool outOfMemory(ProcParameter& parameter) noexcept {
  parameter.failed = 1;
  return false;
}

bool setFromText(ProcParameter& parameter, const char* text) noexcept {
  // The old value goes first, so a refused text leaves the parameter without a value. `text` must
  // therefore not point into the parameter's own value.
  clearValue(parameter);
  if (text == nullptr)
    return false;
  switch (parameter.typeCode) {
    case ParamChar:
    case ParamVarchar:
    case ParamNumeric: {
      std::size_t length = boundedLength(text, ParamTextMax);
      if (length == 0 || length > ParamTextMax)
        return false;
      char* copy = duplicateText(text);
      if (copy == nullptr)
        return outOfMemory(parameter);
      parameter.value = copy;
      // The length counts the terminator: "ABC" is stored with 4.
      parameter.valueLength = static_cast<uint32_t>(length + 1);
      return true;
    }
    case ParamInteger: {
      int32_t integer = parseDecimal(text);
      void* storage = allocate(sizeof integer);
      if (storage == nullptr)
        return outOfMemory(parameter);
      std::memcpy(storage, &integer, sizeof integer);
      parameter.value = storage;
      parameter.valueLength = sizeof integer;
      return true;
    }
    case ParamTimestamp: {
      TimestampValue stamp{};
      if (!parseTimestamp(text, stamp))
        return false;
      void* storage = allocate(sizeof stamp);
      if (storage == nullptr)
        return outOfMemory(parameter);
      std::memcpy(storage, &stamp, sizeof stamp);
      parameter.value = storage;
      parameter.valueLength = sizeof stamp;
      return true;
    }
    case ParamCursor: {
      // A cursor value keeps only the low byte of the number, so 257 is stored as 1.
      auto* storage = static_cast<uint8_t*>(allocate(1));
      if (storage == nullptr)
        return outOfMemory(parameter);
      *storage = static_cast<uint8_t>(static_cast<uint32_t>(parseDecimal(text)) & 0xFFu);
      parameter.value = storage;
      parameter.valueLength = 1;
      return true;
    }
    default:
      return false;
  }
}

// On success the list owns `parameter`. On failure the list is unchanged and the caller must still
// destroy it.
bool appendParameter(ParamList& list, ProcParameter* parameter) noexcept {
  // The array grows by exactly one each time, and the old one is released only after its pointers
  // have been copied.
  auto** items = allocateArray<ProcParameter*>(static_cast<std::size_t>(list.count) + 1);
  if (items == nullptr)
    return false;
  if (list.count > 0)
    std::memcpy(items, list.items, list.count * sizeof(ProcParameter*));
  items[list.count] = parameter;
  release(list.items);
  list.items = items;
  ++list.count;
  return true;
}

void clearParamList(ParamList& list) noexcept {
  for (uint32_t i = 0; i < list.count; ++i) {
    destroyParameter(list.items[i]);
    list.items[i] = nullptr;
  }
  // The pointer array stays allocated; the next append replaces and releases it.
  list.count = 0;
}

void releaseParamList(ParamList& list) noexcept {
  clearParamList(list);
  release(list.items);
  list.items = nullptr;
}

// Null means the list record could not be allocated. Any later failure sets `failed` on the
// returned list, so the caller must check it before taking the copy as complete.
ParamList* copyParamList(const ParamList& source) noexcept {
  auto* copy = static_cast<ParamList*>(allocateZeroed(sizeof(ParamList)));
  if (copy == nullptr)
    return nullptr;
  for (uint32_t i = 0; i < source.count; ++i) {
    ProcParameter* parameter =
        source.items[i] != nullptr ? copyParameter(*source.items[i]) : nullptr;
    // A null entry in the source ends the copy as a failure, just as running out of memory does.
    if (parameter == nullptr) {
      releaseParamList(*copy);
      copy->failed = 1;
      break;
    }
    // The order matters: a parameter whose own copy failed is never appended. In either failure
    // the list does not own it yet, so it is destroyed here.
    if (takeFailed(*parameter) != 0 || !appendParameter(*copy, parameter)) {
      destroyParameter(parameter);
      copy->failed = 1;
      break;
    }
  }
  return copy;
}

void destroyParamList(ParamList* list) noexcept {
  if (list == nullptr)
    return;
  releaseParamList(*list);
  release(list);
}

uint32_t takeFailed(ParamList& list) noexcept {
  uint32_t failed = list.failed;
  list.failed = 0;
  return failed;
}

}  // namespace xo
