/*
 * A stored procedure's parameters: the ParamList and ProcParameter records the host sees
 * (driver_api.h), and the operations on them. The records cross the export boundary, so they
 * stay plain structures; these free functions are their only makers and owners. Every block
 * comes from the driver's allocator, because the host gives copies back to
 * SQLFreeTableParamInfo and the allocation sweeps count what is left alive.
 *
 * A parameter carries an ODBC SQL type code. Its value, once given, is stored as that code
 * requires: a NUL-terminated text for CHAR, VARCHAR and NUMERIC, a 32-bit integer for
 * INTEGER, a TimestampValue for TIMESTAMP, one byte for the cursor variable. Code 0 marks an
 * argument of a type the driver cannot pass: it never holds a value.
 */
#ifndef XO_DRIVER_HANDLE_PARAM_LIST_H
#define XO_DRIVER_HANDLE_PARAM_LIST_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "interface/driver_api.h"

namespace xo {

// ODBC SQL type codes of the parameters.
enum : int16_t {
  ParamNoType = 0,
  ParamChar = 1,
  ParamNumeric = 2,
  ParamInteger = 4,
  ParamTimestamp = 11,
  ParamVarchar = 12,
  ParamCursor = -7,  // the cursor variable the procedure opens its result set into
};

// The 16-byte TIMESTAMP storage.
struct TimestampValue {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction;
};
static_assert(sizeof(TimestampValue) == 16, "a TIMESTAMP value is 16 bytes");

// A text value (CHAR, VARCHAR, NUMERIC) has 1 to this many characters.
constexpr std::size_t ParamTextMax = 254;
// Room for every text form valueText writes, terminator included.
constexpr std::size_t ValueTextSize = ParamTextMax + 1;
// Argument names as the server describes them.
constexpr std::size_t ParamNameMax = 30;

// The type code of an argument from the datatype, precision and scale odessp reports.
int16_t TypeCodeFromOracle(uint16_t dataType, int16_t precision, int16_t scale) noexcept;

// --- parameters ---

// A new parameter without a value, its name copied. Null when the record cannot be
// allocated; `failed` is set when the name could not be copied.
ProcParameter* makeParameter(int16_t typeCode, int32_t precision, int16_t scale,
                             const char* name) noexcept;

// A deep copy. Null when the record cannot be allocated; `failed` is set (and the copy holds
// neither name nor value) when the name or the value could not be copied.
ProcParameter* copyParameter(const ProcParameter& source) noexcept;

// Releases the value and the name; the record stays.
void releaseParameterContents(ProcParameter& parameter) noexcept;

// Releases the contents and the record; null is allowed.
void destroyParameter(ProcParameter* parameter) noexcept;

// The value of `failed`, which is cleared.
uint32_t takeFailed(ProcParameter& parameter) noexcept;

// Releases the value; the parameter then has none (valueLength 0).
void clearValue(ProcParameter& parameter) noexcept;

// Writes the parameter's text form into `output` (`outputSize` bytes, at least 1), replacing
// its content, cut at the buffer and always terminated; answers the characters written.
// ValueTextSize bytes hold every form a value from setFromText produces.
std::size_t valueText(const ProcParameter& parameter, char* output,
                      std::size_t outputSize) noexcept;

// Converts `text` into the parameter's value, by its type code. The old value is released
// first; on failure the parameter is left without a value. False when the text is not
// accepted for the type, the type takes no value, or memory ran out (then `failed` is set).
bool setFromText(ProcParameter& parameter, const char* text) noexcept;

// --- lists ---

// Appends a parameter the list takes ownership of: a new items array one longer. False (the
// list unchanged, the parameter still the caller's) when the array cannot be allocated.
bool appendParameter(ParamList& list, ProcParameter* parameter) noexcept;

// Releases every parameter; count 0; the items array is kept.
void clearParamList(ParamList& list) noexcept;

// Releases every parameter and the items array; the list is empty afterwards.
void releaseParamList(ParamList& list) noexcept;

// A new, independent deep copy. Null when the list record cannot be allocated; when a
// parameter could not be copied the copy stops there and its `failed` is set.
ParamList* copyParamList(const ParamList& source) noexcept;

// Releases a list record made by copyParamList together with everything in it.
void destroyParamList(ParamList* list) noexcept;

// The value of the list's `failed`, which is cleared.
uint32_t takeFailed(ParamList& list) noexcept;

struct ParamListDeleter {
  void operator()(ParamList* list) const noexcept { destroyParamList(list); }
};
using ParamListPtr = std::unique_ptr<ParamList, ParamListDeleter>;

struct ParameterDeleter {
  void operator()(ProcParameter* parameter) const noexcept { destroyParameter(parameter); }
};
using ParameterPtr = std::unique_ptr<ProcParameter, ParameterDeleter>;

}  // namespace xo

#endif
