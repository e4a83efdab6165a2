// Oracle's own binary DATE, as odefin's external type 12 gives it: 7 bytes, century + 100,
// year of the century + 100, month, day, hour + 1, minute + 1, second + 1; for a year BC,
// 100 - century and 100 - year of the century. (NUMBER's bytes, type 2, are the front end's
// oracleNumberBytes.)
#ifndef OCIW32_SRC_ORACLE_DATE_H
#define OCIW32_SRC_ORACLE_DATE_H

#include <cstdint>

namespace ociw32 {

constexpr int32_t kNumberBytesMax = 22;  // an exponent byte, 20 digits, a closing byte
constexpr int32_t kDateBytes = 7;

// Writes the 7-byte DATE form of a stored DATE value.
void encodeOracleDate(int64_t value, uint8_t* out);

}  // namespace ociw32

#endif
