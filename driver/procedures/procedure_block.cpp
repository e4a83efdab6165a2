/*
 * Writing the procedure block. Values come from the parameters' text forms (at most 254
 * characters each), so the block grows with the number of arguments only; it is built in a
 * string over the driver's allocator and handed out as one block.
 */
#include "procedures/procedure_block.h"

#include <cstring>
#include <new>
#include <string>

#include "handle/param_list.h"

namespace xo {
namespace {

using BlockText = std::basic_string<char, std::char_traits<char>, XoAllocator<char>>;

bool isUpper(char c) noexcept {
  return c >= 'A' && c <= 'Z';
}
bool isLetter(char c) noexcept {
  return isUpper(c) || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool isIdentifierTail(char c) noexcept {
  return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '#';
}

// A name part Oracle reads unquoted exactly as the dictionary spells it.
bool isPlainUpperPart(const char* begin, const char* end) noexcept {
  if (begin == end || !isUpper(*begin))
    return false;
  for (const char* c = begin + 1; c != end; ++c) {
    if (!isIdentifierTail(*c) || (isLetter(*c) && !isUpper(*c)))
      return false;
  }
  return true;
}

// A placeholder name: a letter, then letters, digits, _, $ or #.
bool isPlaceholderName(const char* name) noexcept {
  if (name == nullptr || !isLetter(name[0]))
    return false;
  for (const char* c = name + 1; *c != '\0'; ++c) {
    if (!isIdentifierTail(*c))
      return false;
  }
  return true;
}

// Appends the procedure's name; false when it cannot be written safely.
bool appendProcedureName(BlockText& out, const char* name) {
  if (name == nullptr || name[0] == '\0')
    return false;
  bool plain = true;
  const char* part = name;
  for (const char* c = name;; ++c) {
    if (*c == '.' || *c == '\0') {
      if (c == part)
        return false;  // an empty part: "A..B", ".A", "A."
      plain = plain && isPlainUpperPart(part, c);
      if (*c == '\0')
        break;
      part = c + 1;
    } else if (*c == '"' || static_cast<unsigned char>(*c) < 0x20) {
      return false;
    }
  }
  if (plain) {
    out += name;
    return true;
  }
  out += '"';
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == '.') {
      out += "\".\"";
    } else {
      out += *c;
    }
  }
  out += '"';
  return true;
}

void appendQuoted(BlockText& out, const char* text) {
  out += '\'';
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\'')
      out += '\'';
    out += *c;
  }
  out += '\'';
}

}  // namespace

bool isNumberLiteral(const char* text) noexcept {
  const char* c = text;
  if (*c == '+' || *c == '-')
    ++c;
  int digits = 0;
  int points = 0;
  for (; isDigit(*c) || *c == '.'; ++c) {
    if (*c == '.') {
      ++points;
    } else {
      ++digits;
    }
  }
  if (digits == 0 || points > 1)
    return false;
  if (*c == 'E' || *c == 'e') {
    ++c;
    if (*c == '+' || *c == '-')
      ++c;
    if (!isDigit(*c))
      return false;
    while (isDigit(*c))
      ++c;
  }
  return *c == '\0';
}

int32_t BuildProcedureBlock(const char* name, const ParamList& list,
                            UniqueBlock<char>& block) noexcept {
  block.reset();
  try {
    BlockText out;
    out += "BEGIN ";
    if (!appendProcedureName(out, name))
      return ResultFailed;
    char value[ValueTextSize];
    for (uint32_t i = 0; i < list.count; ++i) {
      const ProcParameter* parameter = list.items[i];
      if (parameter == nullptr)
        return ResultFailed;
      out += i == 0 ? "( " : ", ";
      if (parameter->typeCode == ParamCursor) {
        if (!isPlaceholderName(parameter->name))
          return ResultFailed;
        out += ':';
        out += parameter->name;
        continue;
      }
      valueText(*parameter, value, sizeof value);
      // A text value is its own text form; taken whole, a list the host made with a longer
      // value than the prompt allows is not cut short on the way to the server.
      const bool isText = parameter->typeCode == ParamChar || parameter->typeCode == ParamVarchar ||
                          parameter->typeCode == ParamNumeric;
      const char* text = isText && parameter->value != nullptr
                             ? static_cast<const char*>(parameter->value)
                             : value;
      switch (parameter->typeCode) {
        case ParamTimestamp:
          // The server reads the text for a DATE argument under the session's date format,
          // which has no fraction of a second: the fraction would fail the conversion
          // (ORA-01830), so a value is written to the second.
          if (parameter->value != nullptr) {
            if (char* fraction = std::strrchr(value, '.'))
              *fraction = '\0';
          }
          appendQuoted(out, value);
          break;
        case ParamChar:
        case ParamVarchar:
          appendQuoted(out, text);
          break;
        case ParamNumeric:
          if (isNumberLiteral(text)) {
            out += text;
          } else {
            appendQuoted(out, text);
          }
          break;
        default:  // INTEGER's decimal digits, or the empty text of a code without a value
          out += value;
          break;
      }
    }
    // A procedure without arguments is called without the parentheses, which Oracle refuses
    // when they are empty.
    out += list.count > 0 ? "); END;" : "; END;";
    auto* text = static_cast<char*>(allocate(out.size() + 1));
    if (text == nullptr)
      return ResultNoMemory;
    std::memcpy(text, out.c_str(), out.size() + 1);
    block.reset(text);
    return ResultOk;
  } catch (const std::bad_alloc&) {
    return ResultNoMemory;
  }
}

int32_t BuildProcedureBlock(const DataFileHandle& handle, const ParamList& list,
                            UniqueBlock<char>& block) noexcept {
  return BuildProcedureBlock(handle.name, list, block);
}

}  // namespace xo
