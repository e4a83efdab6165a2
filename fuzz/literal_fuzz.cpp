// FormatSqlLiteral and TranslatePattern on arbitrary host values: whatever the value, the
// text that reaches the statement is one well-formed Oracle literal (or LIKE pattern), with
// its quotes balanced and every quote inside it doubled, within the 255-character bound.
//
// Input: the first byte picks the field type, the rest is the value (a text for
// StringField, the bytes of the number otherwise).
#include <cstring>
#include <string>

#include "fuzz_target.h"
#include "interface/driver_api.h"
#include "query/sql_literal.h"

namespace {

// Length of the one string literal at text[0], or 0 when there is none there.
std::size_t literalLength(const char* text) {
  if (text[0] != '\'')
    return 0;
  for (std::size_t i = 1; text[i] != '\0'; ++i) {
    if (text[i] != '\'')
      continue;
    if (text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return 0;
}

bool isOneLiteral(const char* text) {
  std::size_t length = literalLength(text);
  return length != 0 && text[length] == '\0';
}

// TO_DATE ('...', '...') as the date literals are written.
bool isDateCall(const char* text) {
  const char* prefix = "TO_DATE (";
  if (std::strncmp(text, prefix, std::strlen(prefix)) != 0)
    return false;
  text += std::strlen(prefix);
  std::size_t value = literalLength(text);
  if (value == 0 || std::strncmp(text + value, ", ", 2) != 0)
    return false;
  text += value + 2;
  std::size_t format = literalLength(text);
  return format != 0 && std::strcmp(text + format, ")") == 0;
}

bool isNumber(const char* text) {
  if (*text == '-')
    ++text;
  if (*text == '\0')
    return false;
  for (; *text != '\0'; ++text)
    if (std::strchr("0123456789.e+-", *text) == nullptr)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static const uint16_t Types[] = {Int16Field,  Int32Field,    NumberField, DateField,
                                   StringField, DateTimeField, MemoField,   3};
  const uint16_t type = Types[data[0] % (sizeof Types / sizeof Types[0])];
  std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
  value.resize(std::max<std::size_t>(value.size(), 8), '\0');  // room for the widest number
  if (type == StringField)
    value = std::string(value.c_str());  // the host's text ends at its NUL

  char literal[xo::LiteralBufferSize + 8];
  std::memset(literal, 0x5A, sizeof literal);
  literal[0] = '\0';
  const int32_t result = xo::FormatSqlLiteral(type, value.data(), literal, nullptr);
  for (std::size_t i = xo::LiteralBufferSize; i < sizeof literal; ++i)
    XO_FUZZ_CHECK(literal[i] == 0x5A, "written past the literal buffer");
  if (result != ResultOk) {
    XO_FUZZ_CHECK(result == ResultFailed, "result %d", result);
    return 0;
  }
  XO_FUZZ_CHECK(std::strlen(literal) < xo::LiteralBufferSize, "literal too long");
  switch (type) {
    case StringField:
      XO_FUZZ_CHECK(isOneLiteral(literal) || isDateCall(literal), "value [%s] gave [%s]",
                    value.c_str(), literal);
      break;
    case DateField:
    case DateTimeField:
      XO_FUZZ_CHECK(isDateCall(literal), "gave [%s]", literal);
      break;
    default:
      XO_FUZZ_CHECK(isNumber(literal), "gave [%s]", literal);
      break;
  }

  // The selection writer hands a text literal to the pattern translation.
  if (type != StringField || !isOneLiteral(literal))
    return 0;
  char pattern[xo::LiteralBufferSize];
  xo::PatternOutcome outcome = xo::TranslatePattern(literal, pattern);
  if (outcome == xo::PatternOutcome::TooLong) {
    XO_FUZZ_CHECK(pattern[0] == '\0', "a refused pattern leaves an empty text");
    return 0;
  }
  XO_FUZZ_CHECK(std::strlen(pattern) < xo::LiteralBufferSize, "pattern too long");
  XO_FUZZ_CHECK(isOneLiteral(pattern), "value [%s] literal [%s] gave pattern [%s]", value.c_str(),
                literal, pattern);
  return 0;
}
