/*
 * Host values as Oracle literals, and the pattern keywords a selection value may carry.
 *
 * Every literal and every pattern fits a 255-character text (a 256-byte buffer). A value
 * whose literal would be longer is refused rather than cut: a cut literal would select other
 * rows than the user asked for.
 */
#ifndef XO_DRIVER_QUERY_SQL_LITERAL_H
#define XO_DRIVER_QUERY_SQL_LITERAL_H

#include <cstddef>
#include <cstdint>

namespace xo {

constexpr std::size_t LiteralBufferSize = 256;

// Writes the host value of `valueType` (Int16Field, Int32Field, NumberField, DateField,
// StringField, DateTimeField) into `output` as an Oracle literal, replacing its content.
// 0 on success; ResultFailed (7) for any other type, a null value, or a literal that would
// not fit LiteralBufferSize - 1 characters, with `output` then untouched. `errorText` is never
// written (no failure here has a message).
int32_t FormatSqlLiteral(uint16_t valueType, const void* value, char* output,
                         char* errorText) noexcept;

enum class PatternOutcome {
  NoPattern,  // no keyword: `output` holds a copy of the literal
  Pattern,    // `output` holds the LIKE pattern
  TooLong,    // the pattern would not fit; `output` is empty
};

// Looks for "QUILLON_LIKE" and "QUILLON_STARTWITH" in a formatted literal (quotes included)
// and writes the LIKE pattern they stand for. `output` has LiteralBufferSize bytes.
PatternOutcome TranslatePattern(const char* literal, char* output) noexcept;

}  // namespace xo

#endif
