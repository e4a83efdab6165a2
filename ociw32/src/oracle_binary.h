// Oracle's own binary forms of NUMBER and DATE, as odefin's external types 2 and 12 give them.
//
// NUMBER (type 2, at most 22 bytes): an exponent byte, then base-100 digits. A positive value
// 0.d1d2... x 100^e has exponent byte 0xC0 + e and digit bytes d + 1; a negative one has
// exponent byte 0x3F - e, digit bytes 101 - d and, with fewer than 20 digits, a closing 102.
// Zero is the single byte 0x80. At most 20 digits (38 significant decimal digits and more),
// the last one rounded.
// DATE (type 12, 7 bytes): century + 100, year of the century + 100, month, day, hour + 1,
// minute + 1, second + 1; for a year BC, 100 - century and 100 - year of the century.
#ifndef OCIW32_SRC_ORACLE_BINARY_H
#define OCIW32_SRC_ORACLE_BINARY_H

#include <cstdint>
#include <string_view>

namespace ociw32 {

constexpr int32_t kNumberBytesMax = 22;
constexpr int32_t kDateBytes = 7;

// Writes the NUMBER form of a decimal text ("-12.5", ".5", "1E+20") into out (room for 22
// bytes); answers its length, or -1 for a text that is no number, -2 for a value beyond
// NUMBER's range.
int32_t encodeOracleNumber(std::string_view decimal, uint8_t* out);

// Writes the 7-byte DATE form of a stored DATE value.
void encodeOracleDate(int64_t value, uint8_t* out);

}  // namespace ociw32

#endif
