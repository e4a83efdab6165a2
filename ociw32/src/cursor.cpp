// Cursors: parse, define, describe, execute, array fetch and LONG pieces; see cursor.h.
#include "cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "../plsql/dml.h"
#include "../plsql/plsql.h"
#include "decimal.h"
#include "executor.h"
#include "date_text.h"
#include "oracle_date.h"
#include "../sql/syntax.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

using sql::OraType;

bool isLongType(int16_t code) {
  return code == sql::kTypeLong || code == sql::kTypeLongRaw;
}

// Gives bind names one form, so that a name passed to bind matches the placeholder read from the
// text. One leading colon goes, a quoted name loses its quotes and keeps its case, and otherwise a
// to z are raised: ":empno" becomes EMPNO, ":\"Emp\"" becomes Emp. Bytes outside ASCII stay as
// they are. A lone ":" gives an empty name, which bind refuses.
std::string upperIdent(const char* p, size_t n) {
  std::string s(p, n);
  if (!s.empty() && s[0] == ':')
    s.erase(0, 1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
    return s.substr(1, s.size() - 2);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Display sizes as Oracle reports them for odescr.
int32_t displaySize(const OraType& t) {
  switch (t.code) {
    case sql::kTypeNumber:
      // One place for the sign and one for the decimal point when there is a fraction: NUMBER(7,2)
      // gives 7 + 1 + 1 = 9 and NUMBER(4) gives 5. Without a precision, or with scale -127, which
      // marks a floating number, the width is 40.
      if (t.precision > 0 && t.scale != -127)
        return t.precision + (t.scale > 0 ? 1 : 0) + 1;
      return 40;
    case sql::kTypeDate:
      return 9;
    case sql::kTypeRowid:
      return 18;
    case sql::kTypeRaw:
      // Two hexadecimal digits for each byte, as convertValue writes a RAW into a text buffer.
      return t.size * 2;
    case sql::kTypeLong:
    case sql::kTypeLongRaw:
      return 0;
    default:
      return t.size;
  }
}

// The indicator for a value of full length n that did not fit.
int16_t truncatedIndicator(size_t n) {
  // The indicator has 16 signed bits: a cut value of 300 bytes reports 300, while one of 40000
  // bytes cannot be told and reports -2.
  return n > 32767 ? static_cast<int16_t>(-2) : static_cast<int16_t>(n);
}

const char kHex[] = "0123456789ABCDEF";

// Stores an integer into a 1, 2, 4 or 8 byte slot; false on overflow.
bool storeSigned(int64_t v, uint8_t* out, int32_t size) {
  // The range is checked before the value is narrowed, so on false the slot is untouched. The
  // bytes go out with memcpy because the caller's array need not be aligned for the type.
  switch (size) {
    case 1: {
      if (v < INT8_MIN || v > INT8_MAX)
        return false;
      int8_t x = static_cast<int8_t>(v);
      std::memcpy(out, &x, 1);
      return true;
    }
    case 2: {
      if (v < INT16_MIN || v > INT16_MAX)
        return false;
      int16_t x = static_cast<int16_t>(v);
      std::memcpy(out, &x, 2);
      return true;
    }
    case 4: {
      if (v < INT32_MIN || v > INT32_MAX)
        return false;
      int32_t x = static_cast<int32_t>(v);
      std::memcpy(out, &x, 4);
      return true;
    }
    case 8:
      std::memcpy(out, &v, 8);
      return true;
    default:
      return false;
  }
}

// The source is a signed 64-bit value, so a negative one is refused at once for any size, and the
// 8-byte slot then takes whatever is left, up to INT64_MAX.
bool storeUnsigned(int64_t v, uint8_t* out, int32_t size) {
  if (v < 0)
    return false;
  switch (size) {
    case 1: {
      if (v > UINT8_MAX)
        return false;
      uint8_t x = static_cast<uint8_t>(v);
      std::memcpy(out, &x, 1);
      return true;
    }
    case 2: {
      if (v > UINT16_MAX)
        return false;
      uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(out, &x, 2);
      return true;
    }
    case 4: {
      if (v > static_cast<int64_t>(UINT32_MAX))
        return false;
      uint32_t x = static_cast<uint32_t>(v);
      std::memcpy(out, &x, 4);
      return true;
    }
    case 8: {
      uint64_t x = static_cast<uint64_t>(v);
      std::memcpy(out, &x, 8);
      return true;
    }
    default:
      return false;
  }
}

// Settles type and length when a define is applied, so that the fetch can write fixed-size slots
// without checking them again. The text and LONG forms accept a length of 0; convertValue then
// writes nothing and reports the value as cut.
bool validDefine(int32_t ftype, int32_t bufl) {
  switch (ftype) {
    case OCI7_EXT_INTEGER:
    case OCI7_EXT_UNSIGNED:
      return bufl == 1 || bufl == 2 || bufl == 4 || bufl == 8;
    case OCI7_EXT_FLOAT:
      return bufl == 4 || bufl == 8;
    case OCI7_EXT_NUMBER:
      return bufl > 0;
    case OCI7_TYPE_DATE:  // the 7-byte form
      return bufl >= kDateBytes;
    case OCI7_TYPE_ROWID:  // the binary form, laid out as the cursor area's rid
      return bufl >= static_cast<int32_t>(sizeof(Cda_Def::rid));
    case OCI7_EXT_VARCHAR2:
    case OCI7_EXT_STRING:
    case OCI7_EXT_LONG:
    case OCI7_EXT_LONGRAW:
    case 96:  // CHAR, blank-padded
    case 97:  // CHARZ, blank-padded and terminated
      return bufl >= 0;
    default:
      return false;
  }
}

}  // namespace

namespace {

// When set, planFetch gives each column the general kind and convertValue leaves out the fast date
// formatter, so all values go through the long conversion. The shortcuts in fetchBatch must give
// the same bytes, indicators and lengths as that path.
bool gGeneralConversionOnly = false;

// Copies a text of n bytes: up to 32 in two or three moves of a fixed size that may overlap.
inline void copyText(uint8_t* out, const char* src, size_t n) {
  if (n < 8) {
    if (n >= 4) {
      // Both halves are read before either is written. For n = 6 the first move covers bytes 0 to
      // 3 and the second bytes 2 to 5; the shared bytes get the same content twice.
      uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(out, &a, 4);
      std::memcpy(out + n - 4, &b, 4);
    } else if (n != 0) {
      // Three single bytes cover lengths 1 to 3: n = 1 writes index 0 three times, n = 2 writes 0,
      // 1, 1 and n = 3 writes 0, 1, 2.
      const char first = src[0], middle = src[n / 2], last = src[n - 1];
      out[0] = static_cast<uint8_t>(first);
      out[n / 2] = static_cast<uint8_t>(middle);
      out[n - 1] = static_cast<uint8_t>(last);
    }
  } else if (n <= 32) {
    if (n <= 16) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(out, &a, 8);
      std::memcpy(out + n - 8, &b, 8);
    } else {
      char a[16], b[16];
      std::memcpy(a, src, 16);
      std::memcpy(b, src + n - 16, 16);
      std::memcpy(out, a, 16);
      std::memcpy(out + n - 16, b, 16);
    }
  } else {
    std::memcpy(out, src, n);
  }
}

}  // namespace

namespace {

// When set, compile neither uses a kept shape nor keeps a new one, so each statement is parsed and
// translated from its text.
bool gFullCompileOnly = false;

// Bytes from 0x80 up count as part of a name, so a multi-byte character is never split from the
// name it stands in.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The shape of a statement text: the text with each literal's place marked ("\x01N" for an
// integer, "\x01S" for a quoted text), and its literals as written. False for a text the
// shape cache leaves alone: none of those literals, comments, bind variables, numbers with a
// fraction or an exponent or of more than 15 digits, texts with a quote or a control byte.
bool shapeOf(const std::string& text, std::string& key, std::vector<std::string>& literals) {
  // For example WHERE EMPNO = 7369 AND JOB = 'CLERK' gives the key WHERE EMPNO = \x01N AND JOB =
  // \x01S and the literals 7369 and 'CLERK', the latter with its quotes. Case and blanks are part
  // of the key, so two texts share a shape only when they agree in everything but their literals.
  key.clear();
  literals.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    // A \x01 in the text itself could pass for one of the markers. A colon may begin a bind
    // variable, and comments are not scanned, so a digit or quote inside one would be taken for a
    // literal.
    if (c == '\x01' || c == ':' || (c == '-' && i + 1 < n && text[i + 1] == '-') ||
        (c == '/' && i + 1 < n && text[i + 1] == '*'))
      return false;
    if (c == '"') {
      // A quoted identifier is copied whole, so digits or apostrophes inside it do not count as
      // literals. An unclosed one is left to the full parse, which has the error to report.
      const size_t end = text.find('"', i + 1);
      if (end == std::string::npos)
        return false;
      key.append(text, i, end + 1 - i);
      i = end + 1;
    } else if (c == '\'') {
      const size_t end = text.find('\'', i + 1);
      // A quote directly after the closing one means a doubled quote, as in 'O''Brien'. Such a
      // text would have to be unescaped before it could be bound, so it is refused.
      if (end == std::string::npos || (end + 1 < n && text[end + 1] == '\''))
        return false;
      for (size_t k = i + 1; k < end; ++k)
        if (static_cast<unsigned char>(text[k]) < 0x20)
          return false;
      literals.push_back(text.substr(i, end + 1 - i));
      key += "\x01S";
      i = end + 1;
    } else if (isDigit(c)) {
      // A digit gets here only at the start of a run: in T1 or EMP_2 the digits were already taken
      // by the name branch below, which reads on to the end of the name.
      size_t end = i;
      while (end < n && isDigit(text[end]))
        ++end;
      // Refuses 1.5 and 5. by the dot behind, 1e3 and 12AB by the name character behind, and .5 by
      // the dot in front. The limit of 15 digits lets bindLiteral and sameProgram add the digits
      // up in 64 bits without overflow.
      if (end - i > 15 || (end < n && (text[end] == '.' || isNameChar(text[end]))) ||
          (i > 0 && text[i - 1] == '.'))
        return false;
      literals.push_back(text.substr(i, end - i));
      key += "\x01N";
      i = end;
    } else if (isNameChar(c)) {
      size_t end = i;
      while (end < n && isNameChar(text[end]))
        ++end;
      key.append(text, i, end - i);
      i = end;
    } else {
      key += c;
      ++i;
    }
  }
  // A text without literals has nothing to put in, so it counts as having no shape even though it
  // was read to its end.
  return !literals.empty();
}

// Used by keepShape to see whether the sentinels changed the description of the result. A query
// whose column name or type depends on a literal differs here and is not kept.
bool sameColumns(const std::vector<sql::ResultColumn>& a, const std::vector<sql::ResultColumn>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || !(a[i].type == b[i].type))
      return false;
  return true;
}

// Compared in order and with repeats, since the list holds an object as often as the statement
// reads it.
bool sameObjects(const std::vector<sql::QualifiedName>& a,
                 const std::vector<sql::QualifiedName>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].owner != b[i].owner || a[i].name != b[i].name)
      return false;
  return true;
}

}  // namespace

void setFullCompileOnly(bool on) {
  gFullCompileOnly = on;
}

namespace {

// The SQLite text of a shape with the literals put in.
std::string filledText(const std::vector<std::string>& pieces, const std::vector<uint16_t>& slots,
                       const std::vector<std::string>& literals) {
  // There is one piece more than there are slots, and a slot holds the number of the literal that
  // goes behind its piece. Pieces "b=", " and c=", "" with slots 1, 0 and literals 5, 'X' give
  // b='X' and c=5, so the SQLite text may use the literals in another order than the statement.
  std::string text = pieces[0];
  for (size_t k = 0; k < slots.size(); ++k) {
    text += literals[slots[k]];
    text += pieces[k + 1];
  }
  return text;
}

// A literal as shapeOf found it (digits, or a quoted text without quotes or control bytes
// inside), bound as the value SQLite reads from it written in the text.
bool bindLiteral(sqlite3_stmt* s, int index, const std::string& literal) {
  // The bytes between the quotes are bound. SQLite must take its own copy (SQLITE_TRANSIENT),
  // because the literals are local to compileFromShape while the statement is stepped later, by
  // fetch.
  if (literal[0] == '\'')
    return sqlite3_bind_text(s, index, literal.data() + 1, static_cast<int>(literal.size() - 2),
                             SQLITE_TRANSIENT) == SQLITE_OK;
  int64_t v = 0;
  for (char c : literal)
    v = v * 10 + (c - '0');  // at most 15 digits
  return sqlite3_bind_int64(s, index, v) == SQLITE_OK;
}

// One instruction of an EXPLAIN listing: opcode and operands, without the comment.
struct Instruction {
  std::string opcode, p1, p2, p3, p4, p5;
};

// EXPLAIN returns the program as rows without running the statement. Column 0, the address, is
// left out because addresses shift where the bound program has extra instructions. A NULL operand
// is stored as \x01 so that it differs from an empty one. A statement that does not prepare, a
// failed step and an empty listing all give false, which makes sameProgram refuse.
bool listProgram(sqlite3* db, const std::string& text, std::vector<Instruction>& out) {
  const std::string explain = "EXPLAIN " + text;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), static_cast<int>(explain.size()), &s, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  const auto column = [s](int c) {
    const unsigned char* t = sqlite3_column_text(s, c);
    return t == nullptr ? std::string("\x01") : std::string(reinterpret_cast<const char*>(t));
  };
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    out.push_back(Instruction{column(1), column(2), column(3), column(4), column(5), column(6)});
  sqlite3_finalize(s);
  return rc == SQLITE_DONE && !out.empty();
}

// The opcodes whose P2 is the address they may jump to.
bool jumpsByP2(const std::string& opcode) {
  static const char* const kJumps[] = {"Init",       "Goto",       "Gosub",      "InitCoroutine",
                                       "Yield",      "Once",       "If",         "IfNot",
                                       "IsNull",     "NotNull",    "IfNullRow",  "Eq",
                                       "Ne",         "Lt",         "Le",         "Gt",
                                       "Ge",         "ElseEq",     "SeekLT",     "SeekLE",
                                       "SeekGE",     "SeekGT",     "IfNotOpen",  "IfNoHope",
                                       "NoConflict", "NotFound",   "Found",      "SeekRowid",
                                       "NotExists",  "Last",       "IfSmaller",  "SorterSort",
                                       "Sort",       "Rewind",     "SorterNext", "Prev",
                                       "Next",       "IdxLE",      "IdxGT",      "IdxLT",
                                       "IdxGE",      "RowSetRead", "RowSetTest", "Program",
                                       "FkIfZero",   "IfPos",      "IfNotZero",  "DecrJumpZero",
                                       "VFilter",    "VNext",      "MustBeInt",  "Filter"};
  for (const char* j : kJumps)
    if (opcode == j)
      return true;
  // An opcode that is not listed counts as one that does not jump, so sameProgram refuses any
  // difference in its P2. A missing entry thus costs a kept statement and cannot let two different
  // programs pass as the same.
  return false;
}

// Whether SQLite's program for `bound` (?N where the Nth literal was) does what its program
// for `literal` does once each literal is bound as its value. The two must be the same
// instruction for instruction, but that each literal's load (Integer, Int64, String8) is its
// parameter's (Variable, into the same register), that right after that load the bound
// program may test the value for NULL (a bound literal never is one), make it an integer
// (an integer literal is one) or give it an affinity that leaves the literal's value as it is,
// and that jump addresses move by the instructions so added.
bool sameProgram(sqlite3* db, const std::string& literal, const std::string& bound,
                 const std::vector<std::string>& literals) {
  std::vector<Instruction> a, b;
  if (!listProgram(db, literal, a) || !listProgram(db, bound, b))
    return false;
  const auto same = [](const Instruction& x, const Instruction& y) {
    return x.opcode == y.opcode && x.p1 == y.p1 && x.p2 == y.p2 && x.p3 == y.p3 && x.p4 == y.p4 &&
           x.p5 == y.p5;
  };
  // Which of the bound program's instructions stand for which of the literal program's (the
  // ones it adds, for the next one), and the literal each Variable loads.
  std::vector<size_t> place(b.size() + 1, 0);
  // SIZE_MAX marks an instruction that the bound program has in addition; the second pass skips
  // those, as their effect was judged in the first.
  std::vector<size_t> pairedWith(b.size(), SIZE_MAX);
  std::vector<const std::string*> loaded(b.size(), nullptr);
  size_t i = 0;
  const std::string* value = nullptr;  // the literal just loaded, while its checks follow
  std::string valueRegister;
  for (size_t j = 0; j < b.size(); ++j) {
    const Instruction& y = b[j];
    // An instruction is taken for an added check only while it follows a load and works on the
    // loaded register. When the literal program has the very same instruction at this point, the
    // two are paired as usual instead.
    if (value != nullptr && y.p1 == valueRegister &&
        (y.opcode == "IsNull" || y.opcode == "MustBeInt" || y.opcode == "Affinity") &&
        (i >= a.size() || !same(a[i], y))) {
      const bool text = (*value)[0] == '\'';
      // The letters in P4 are SQLite's affinities: A none, B text, C numeric, D integer, E real. A
      // text keeps its value under A and B but could turn into a number under the others ('12'
      // would), and an integer would become a text under B. P2 must be 1, so that the affinity
      // touches no register besides the loaded one.
      const bool harmless = y.opcode == "IsNull" || (y.opcode == "MustBeInt" && !text) ||
                            (y.opcode == "Affinity" && y.p2 == "1" &&
                             (text ? (y.p4 == "A" || y.p4 == "B")
                                   : (y.p4 == "A" || y.p4 == "C" || y.p4 == "D" || y.p4 == "E")));
      if (!harmless)
        return false;
      // A jump to an added check counts as a jump to the next paired instruction, since the check
      // does nothing to this value.
      place[j] = i;
      continue;
    }
    // The first instruction that is not an added check ends the run, so a later test of the same
    // register has to be matched in both programs.
    value = nullptr;
    if (i >= a.size())
      return false;
    // P1 of Variable is the parameter number, which prepareBound took from the literal's place,
    // and P2 is the register it is loaded into. A number outside 1 to literals.size() would name
    // no literal.
    if (y.opcode == "Variable") {
      char* end = nullptr;
      const long n = std::strtol(y.p1.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || static_cast<size_t>(n) > literals.size())
        return false;
      value = &literals[static_cast<size_t>(n) - 1];
      valueRegister = y.p2;
      loaded[j] = value;
    }
    place[j] = i;
    pairedWith[j] = i++;
  }
  // Instructions left over in the literal program have no partner, so the programs differ.
  if (i != a.size())
    return false;
  // The entry past the end lets a jump to the address behind the last instruction be translated
  // too.
  place[b.size()] = a.size();
  for (size_t j = 0; j < b.size(); ++j) {
    if (pairedWith[j] == SIZE_MAX)
      continue;
    const Instruction& x = a[pairedWith[j]];
    const Instruction& y = b[j];
    if (loaded[j] != nullptr) {
      const std::string& v = *loaded[j];
      // Both programs must load into the same register, because the instructions that use it are
      // compared by register number.
      if (x.p2 != y.p2)
        return false;
      if (v[0] == '\'') {
        if (x.opcode != "String8" || x.p4 != v.substr(1, v.size() - 2))
          return false;
      } else {
        // The digits are compared as a value, so a literal written 007 matches the 7 in the
        // listing. SQLite puts a small integer in P1 of Integer and a larger one in P4 of Int64.
        int64_t n = 0;
        for (char c : v)
          n = n * 10 + (c - '0');
        const std::string digits = std::to_string(n);
        if (!(x.opcode == "Integer" && x.p1 == digits) && !(x.opcode == "Int64" && x.p4 == digits))
          return false;
      }
      continue;
    }
    if (x.opcode != y.opcode || x.p1 != y.p1 || x.p3 != y.p3 || x.p4 != y.p4 || x.p5 != y.p5)
      return false;
    if (x.p2 == y.p2)
      continue;
    char* end = nullptr;
    // A jump address may differ by the instructions added before it. With one check added at
    // address 5 of the bound program, its jump to 9 must stand against a jump to 8 in the other,
    // because place[9] is 8. A different P2 in an opcode that does not jump is a real difference.
    const long to = std::strtol(y.p2.c_str(), &end, 10);
    if (!jumpsByP2(y.opcode) || *end != '\0' || to < 0 || static_cast<size_t>(to) > b.size() ||
        std::to_string(place[static_cast<size_t>(to)]) != x.p2)
      return false;
  }
  return true;
}

}  // namespace

// Sets the cursor up from the shape kept by an earlier statement, without parsing or translating
// the text. On false compile goes on with the full way, so a text that cannot be handled here is
// no error. On success the form is still unproven against the tables as they are now: describe or
// fetch compares the data version first, for which shapeUnchecked_ is set.
bool Cursor::compileFromShape() {
  std::string key;
  std::vector<std::string> literals;
  // A text of another shape leaves the kept one in place, so it can serve again when its shape
  // returns.
  if (!shapeOf(text_, key, literals) || key != shape_.key)
    return false;
  // The stamp moves when this cursor runs DDL or another statement through executeStatement, after
  // which the translated text or the rights may no longer hold. The shape is then dropped for
  // good.
  if (shape_.stamp != session_->shapeStamp() || shape_.dataVersion < 0) {
    shape_ = Shape{};
    return false;
  }
  sqlite3_stmt* s = shape_.bound.get();
  std::string sqliteText;
  if (s != nullptr) {
    // SQLite refuses to bind to a statement that is still in the middle of its rows, so it is
    // reset first.
    sqlite3_reset(s);
    for (size_t k = 0; k < literals.size(); ++k) {
      // Parameter k + 1 is literal k whatever its position in the SQLite text, as prepareBound
      // numbers the parameters by literal.
      if (!bindLiteral(s, static_cast<int>(k + 1), literals[k])) {
        shape_ = Shape{};
        return false;
      }
    }
    sqliteText = shape_.boundText;
    rights_ = shape_.boundRights;
    // The statement belongs to shape_ and outlives this use of it. With this flag clearStatement
    // resets it instead of finalizing it.
    stmtKept_ = true;
  } else {
    // No bound statement could be kept for this shape, so the literals are written into the SQLite
    // text and that is prepared anew; this still saves the parse and the translation.
    sqliteText = filledText(shape_.pieces, shape_.slots, literals);
    session_->restoreAccess(*shape_.rights);
    session_->setEffectiveUser(session_->user());
    if (session_->prepareUserSql(sqliteText, &s, &rights_)) {
      rights_.reset();
      return false;  // the full compile gives the answer
    }
  }
  statement_ = sql::Statement{};
  statement_.kind = sql::StatementKind::Select;
  // The parameter list stays empty, so execute binds nothing by name. Its sqlite3_reset keeps
  // bound values, and the literals bound above therefore survive until the fetch.
  compiled_ = sql::CompiledStatement{};
  compiled_.kind = sql::StatementKind::Select;
  compiled_.sqliteText = std::move(sqliteText);
  compiled_.columns = shape_.columns;
  compiled_.objects = shape_.objects;
  stmt_ = s;
  isQuery_ = true;
  columns_ = compiled_.columns;
  defines_.assign(columns_.size(), Define{});
  longCache_.assign(columns_.size(), std::string());
  longValid_.assign(columns_.size(), 0);
  area_->ft = functionCode(statement_);
  parsed_ = true;
  shapeUnchecked_ = true;
  return true;
}

// The object number that goes into a ROWID fetched in binary form. It is 0 when the query names
// more than one object, or one that is not a table, such as a view.
int64_t Cursor::queryTableId() {
  // The statement names its objects as often as it reads them.
  if (compiled_.objects.empty())
    return 0;
  const sql::QualifiedName& o = compiled_.objects[0];
  for (const sql::QualifiedName& x : compiled_.objects)
    if (x.owner != o.owner || x.name != o.name)
      return 0;
  auto t = session_->store().findObject(o.owner, o.name, "TABLE");
  return t ? t->id : 0;
}

// Sorted, so that binding the same variables in another order compares equal to compiledCharBinds_
// and does not cause another compile.
std::vector<std::string> Cursor::charBinds() const {
  std::vector<std::string> names;
  for (const Bind& b : binds_)
    if (b.ftype == OCI7_EXT_CHAR || b.ftype == OCI7_EXT_CHARZ)
      names.push_back(b.name);
  std::sort(names.begin(), names.end());
  return names;
}

// The translation depends on which variables are bound as CHAR or CHARZ, and those are known for
// certain only at execute. When the set differs from the one compiled for, the text, still held in
// text_, is compiled again; a statement without parameters or with the same set costs just the
// comparison.
OraError Cursor::compileForCharBinds() {
  if (compiled_.parameters.empty() || charBinds() == compiledCharBinds_)
    return {};
  // compile gives the cursor a blank define for each column, so the caller's defines are set aside
  // here and put back by position below.
  std::vector<Define> defines = std::move(defines_);
  const bool query = isQuery_;
  if (stmtKept_)
    sqlite3_reset(stmt_);
  else
    sqlite3_finalize(stmt_);
  // The pointer is cleared before shape_ is replaced, because a kept statement is owned by the
  // shape and goes with it.
  stmt_ = nullptr;
  stmtKept_ = false;
  shapeUnchecked_ = false;
  shape_ = Shape{};
  rights_.reset();
  parsed_ = false;
  isQuery_ = false;
  statement_ = sql::Statement{};
  compiled_ = sql::CompiledStatement{};
  columns_.clear();
  if (OraError e = compile())
    return e;
  if (query)
    for (size_t i = 0; i < defines.size() && i < defines_.size(); ++i)
      defines_[i] = defines[i];
  return {};
}

// Called when the data version shows that a commit may have changed what the kept shape was built
// on. The shape is dropped first, so compile cannot take the short way again. The caller's defines
// carry over by position, and the execution state is left alone so that a fetch in progress can go
// on.
OraError Cursor::compileAgainInFull() {
  std::vector<Define> defines = std::move(defines_);
  if (stmtKept_)
    sqlite3_reset(stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  stmtKept_ = false;
  shapeUnchecked_ = false;
  shape_ = Shape{};
  rights_.reset();
  parsed_ = false;
  isQuery_ = false;
  statement_ = sql::Statement{};
  compiled_ = sql::CompiledStatement{};
  columns_.clear();
  if (OraError e = compile())
    return e;
  // The text is the same, but the caller expects rows; a statement without any cannot answer its
  // fetch.
  if (!isQuery_)
    return OraError(kFetchOutOfSequence);
  // The columns are those of the table as it is now; the defines stay by position.
  for (size_t i = 0; i < defines.size() && i < defines_.size(); ++i)
    defines_[i] = defines[i];
  return bindParameters(stmt_, compiled_.parameters);
}

// Turns the statement just compiled into a reusable shape by finding where its literals ended up
// in the SQLite text. Anything doubtful gives false, and compile then remembers the key as refused
// until the session's stamp moves. A negative version means that no data version was read or could
// be read, and without one the shape could not be checked later.
bool Cursor::keepShape(const std::vector<std::string>& literals, int64_t version) {
  std::string key;
  std::vector<std::string> own;
  if (!shapeOf(text_, key, own) || own != literals || literals.size() > 32 ||
      !compiled_.parameters.empty() || rights_ == nullptr || version < 0)
    return false;
  // The same text with a sentinel in each literal's place, compiled again: where the
  // sentinels come out is where the literals go, when the compiled form takes them as written.
  std::vector<std::string> sentinels;
  std::string probe;
  size_t next = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] != '\x01') {
      probe += key[i];
      continue;
    }
    // Steps from the \x01 to the letter behind it, so that the letter is not copied into the
    // probe.
    const bool number = key[++i] == 'N';
    char sentinel[32];
    // The first numeric sentinel is 73509182640007, the second 73509182640017. At 14 digits they
    // remain integers by the rule of shapeOf, and the two-digit counter keeps up to 32 of them
    // apart, whether number or text.
    std::snprintf(sentinel, sizeof sentinel, number ? "73509182640%02u7" : "'XQ73509182640%02u7'",
                  static_cast<unsigned>(next++));
    sentinels.push_back(sentinel);
    probe += sentinel;
  }
  sql::Statement st;
  if (sql::parseStatement(probe, st) || st.kind != sql::StatementKind::Select)
    return false;
  sql::CompiledStatement compiled;
  // The probe is compiled as the session's own user, as the statement itself was, and the
  // effective user is put back before anything can return. The shape takes its rights from the
  // real compile and not from the probe.
  const std::string effective = session_->effectiveUser();
  session_->setEffectiveUser(session_->user());
  sql::SqlError ce = sql::compileStatement(st, session_->catalogue(), session_->context(),
                                           sql::CompileOptions{}, compiled);
  session_->clearAccess();
  session_->setEffectiveUser(effective);
  if (ce || !compiled.parameters.empty() || !sameColumns(compiled.columns, compiled_.columns) ||
      !sameObjects(compiled.objects, compiled_.objects))
    return false;
  // Each sentinel exactly once; the pieces between them, in the order they come.
  std::vector<std::pair<size_t, uint16_t>> places;
  for (size_t k = 0; k < sentinels.size(); ++k) {
    // A sentinel that is gone means the translation worked on the literal's value; one that
    // appears twice would need two slots. Neither can be filled in later, so the shape is refused.
    const size_t at = compiled.sqliteText.find(sentinels[k]);
    if (at == std::string::npos ||
        compiled.sqliteText.find(sentinels[k], at + sentinels[k].size()) != std::string::npos)
      return false;
    places.emplace_back(at, static_cast<uint16_t>(k));
  }
  // By position in the SQLite text, which need not be the order in which the statement has its
  // literals.
  std::sort(places.begin(), places.end());
  Shape shape;
  size_t from = 0;
  for (const auto& [at, k] : places) {
    // Overlapping finds would make the length of the next piece wrap around.
    if (at < from)
      return false;
    shape.pieces.push_back(compiled.sqliteText.substr(from, at - from));
    shape.slots.push_back(k);
    from = at + sentinels[k].size();
  }
  shape.pieces.push_back(compiled.sqliteText.substr(from));
  // The literals put back must give the text the statement itself was compiled to.
  if (filledText(shape.pieces, shape.slots, literals) != compiled_.sqliteText)
    return false;
  shape.valid = true;
  shape.key = std::move(key);
  shape.stamp = session_->shapeStamp();
  shape.dataVersion = version;
  shape.columns = compiled_.columns;
  shape.objects = compiled_.objects;
  shape.rights = rights_;
  // This may leave the shape without a bound statement, which is no failure: compileFromShape then
  // fills in the text instead.
  prepareBound(shape, literals);
  shape_ = std::move(shape);
  return true;
}

// Tries to prepare the shape once with ?N in place of its literals, so that later statements need
// nothing but new values. Slot 1 becomes ?2, so the number names the literal and not its order in
// the text. The statement is kept only if SQLite plans it as it plans the literal text, since a
// planner may choose differently when it cannot see a value. On any return before the end
// shape.bound stays empty.
void Cursor::prepareBound(Shape& shape, const std::vector<std::string>& literals) {
  std::string text = shape.pieces[0];
  for (size_t k = 0; k < shape.slots.size(); ++k) {
    text += '?';
    text += std::to_string(shape.slots[k] + 1);
    text += shape.pieces[k + 1];
  }
  {
    // The scope covers the two EXPLAIN listings and ends before prepareUserSql, which has to run
    // as the user's own SQL.
    Session::InternalScope scope(*session_);
    if (!sameProgram(session_->db(), compiled_.sqliteText, text, literals))
      return;
  }
  // The statement was translated from names the user was already cleared for, and no translation
  // happens here, so the rights of the first compile are given back to the session before the text
  // is prepared.
  session_->restoreAccess(*rights_);
  const std::string effective = session_->effectiveUser();
  session_->setEffectiveUser(session_->user());
  sqlite3_stmt* s = nullptr;
  std::shared_ptr<const AccessMap> rights;
  const OraError e = session_->prepareUserSql(text, &s, &rights);
  session_->setEffectiveUser(effective);
  if (e)
    return;
  // Set together and at the end, so a shape has its bound statement, text and rights or none of
  // the three.
  shape.boundText = std::move(text);
  shape.bound.reset(s);
  shape.boundRights = std::move(rights);
}

void setGeneralConversionOnly(bool on) {
  gGeneralConversionOnly = on;
}

Cursor::Cursor(Session& session, Cda_Def* area) : session_(&session), area_(area) {
  session.addCursor(this);
}

// clearStatement must come before the members go, because stmt_ may point into shape_. The session
// is told last, and not at all after detachFromSession.
Cursor::~Cursor() {
  clearStatement();
  if (session_ != nullptr)
    session_->removeCursor(this);
}

// Leaves the cursor without any SQLite statement, the kept one in shape_ included, as the
// connection they were prepared on belongs to the session. With session_ null the destructor does
// not go back to it.
void Cursor::detachFromSession() {
  clearStatement();
  shape_ = Shape{};
  session_ = nullptr;
}

void Cursor::abandon() {
  clearStatement();
}

// Returns the cursor to the state before a parse. shape_, lastShapeKey_ and the refused key are
// deliberately not touched, since they are what lets the next text of the same shape compile
// quickly. sqlite3_finalize and sqlite3_reset both accept a null pointer, so an empty cursor may
// be cleared again.
void Cursor::clearStatement() {
  if (stmtKept_)
    sqlite3_reset(stmt_);
  else
    sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  stmtKept_ = false;
  shapeUnchecked_ = false;
  rights_.reset();
  text_.clear();
  havePending_ = false;
  parsed_ = false;
  ddlDone_ = false;
  isQuery_ = false;
  statement_ = sql::Statement{};
  compiled_ = sql::CompiledStatement{};
  columns_.clear();
  defines_.clear();
  pendingDefines_.clear();
  binds_.clear();
  placeholders_.clear();
  placeholdersRead_ = placeholdersKnown_ = plsqlBlock_ = false;
  longCache_.clear();
  longValid_.clear();
  executed_ = false;
  endOfData_ = false;
  haveRow_ = false;
  rows_ = 0;
  rowTableKnown_ = false;
  rowTable_.clear();
  rowTableId_ = 0;
}

// The old statement with its binds and defines is gone even if the new text fails. A negative
// length means a text ended by a zero byte. With deferred set nothing is looked at yet, and errors
// of the text come from the describe or execute that compiles it.
OraError Cursor::parse(const char* text, int32_t length, bool deferred) {
  clearStatement();
  if (text == nullptr)
    return OraError(1009);
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Copied, because a deferred compile, readPlaceholders and a later recompile read the text after
  // the caller may have reused its buffer.
  text_.assign(text, n);
  havePending_ = true;
  if (deferred)
    return {};
  if (OraError e = compile())
    return e;
  // Data definition runs when it is parsed, as Oracle does without deferred parse.
  if (!isQuery_ && isDdl(statement_.kind)) {
    // Tells the execute that usually follows that the work is done; it clears the flag, so a
    // second execute runs the statement again.
    ddlDone_ = true;
    session_->moveShapeStamp();
    return executeStatement(*session_, *this, statement_, binds_);
  }
  return {};
}

OraError Cursor::compileIfNeeded() {
  if (parsed_)
    return {};
  if (!havePending_)
    return OraError(kNoStatementParsed);
  return compile();
}

OraError Cursor::compile() {
  // Cleared before anything can fail, so a text with an error is compiled once; a further execute
  // then gets kNoStatementParsed instead of the same error.
  havePending_ = false;
  std::vector<PendingDefine> pending;
  // The waiting defines are taken over here and are used up by this compile, whether it succeeds
  // or not.
  pending.swap(pendingDefines_);
  if (!gFullCompileOnly && shape_.valid && compileFromShape())
    return applyPending(pending);
  // A query whose shape came before is kept after this compile; the data version it depends
  // on is read first, so that a commit during the compile counts as one after it.
  std::string key;
  std::vector<std::string> literals;
  // Three queries that differ only in EMPNO show the steps: the first is compiled in full and
  // leaves its key in lastShapeKey_, the second is compiled in full and kept by keepShape, the
  // third goes through compileFromShape. A shape that is kept but just failed, or was refused
  // under the present stamp, is not tried again.
  const bool shaped = !gFullCompileOnly && shapeOf(text_, key, literals) &&
                      !(shape_.valid && shape_.key == key) &&
                      !(key == refusedShapeKey_ && refusedStamp_ == session_->shapeStamp());
  // The data version is read only when the same shape came immediately before, so a statement seen
  // once does not pay for it.
  const int64_t version = shaped && key == lastShapeKey_ ? session_->dataVersion() : -1;
  sql::Statement st;
  sql::SqlError pe = sql::parseStatement(text_, st);
  if (pe) {
    // The offset field has 16 bits: a place beyond 65535 is told as 65535 and an unknown one as 0.
    area_->peo = static_cast<ub2>(pe.offset > 0 ? (pe.offset < 0xFFFF ? pe.offset : 0xFFFF) : 0);
    return OraError(pe.code, pe.text);
  }
  statement_ = std::move(st);
  switch (statement_.kind) {
    case sql::StatementKind::Select:
    case sql::StatementKind::Insert:
    case sql::StatementKind::Update:
    case sql::StatementKind::Delete: {
      // The access list is emptied and the effective user set before translation, so that the
      // rights that prepareUserSql hands back belong to this statement and this user alone.
      session_->clearAccess();
      session_->setEffectiveUser(session_->user());
      sql::CompileOptions options;
      // At a deferred compile the binds made so far are known already. Those that come or change
      // later are caught by compileForCharBinds at execute.
      options.charParameters = charBinds();
      compiledCharBinds_ = options.charParameters;
      sql::SqlError ce = sql::compileStatement(statement_, session_->catalogue(),
                                               session_->context(), options, compiled_);
      if (ce) {
        // A table or column name the catalogue does not know has its place too.
        if ((ce.code == 942 || ce.code == 904) && ce.offset > 0)
          area_->peo = static_cast<ub2>(ce.offset < 0xFFFF ? ce.offset : 0xFFFF);
        return OraError(ce.code, ce.text);
      }
      sqlite3_stmt* s = nullptr;
      if (OraError e = session_->prepareUserSql(compiled_.sqliteText, &s, &rights_))
        return e;
      stmt_ = s;
      isQuery_ = statement_.kind == sql::StatementKind::Select;
      if (isQuery_) {
        // Worked out once here, as convertValue needs it for each ROWID given out in binary form.
        queryTableId_ = queryTableId();
        columns_ = compiled_.columns;
        defines_.assign(columns_.size(), Define{});
        longCache_.assign(columns_.size(), std::string());
        longValid_.assign(columns_.size(), 0);
        if (shaped) {
          // Keeping waits for the second time in a row that a shape comes, because keepShape costs
          // another parse and translation. A refusal is noted with the stamp, so it is tried again
          // after DDL.
          if (key == lastShapeKey_ && !keepShape(literals, version)) {
            refusedShapeKey_ = key;
            refusedStamp_ = session_->shapeStamp();
          }
          lastShapeKey_ = std::move(key);
        }
      }
      break;
    }
    case sql::StatementKind::PlsqlBlock: {
      // A block is read when it is parsed, as Oracle compiles it then.
      plsql::Unit unit;
      // Read for its errors alone: the unit is thrown away, and execution hands statement_ to
      // executeStatement.
      if (sql::SqlError e = plsql::parseUnit(statement_.text, 1, unit))
        return OraError(e.code, e.text);
      if (unit.kind != plsql::Unit::Kind::Anonymous)
        return OraError(kInvalidSqlStatement);
      break;
    }
    // The other kinds need no preparation here; executeStatement runs them from the parsed
    // statement.
    default:
      break;
  }
  area_->ft = functionCode(statement_);
  // Set before the waiting defines are applied: a bad define is reported, yet the statement counts
  // as parsed and can be defined again.
  parsed_ = true;
  return applyPending(pending);
}

// Stops at the first define that is refused; those after it are not applied and have to be made
// again.
OraError Cursor::applyPending(const std::vector<PendingDefine>& pending) {
  for (const PendingDefine& p : pending) {
    if (OraError e = applyDefine(p.pos, p.define))
      return e;
  }
  return {};
}

// Takes over a statement opened elsewhere, which clearStatement will later finalize. compiled_
// stays empty, and its empty sqliteText is how execute recognises such a result set.
void Cursor::installResultSet(sqlite3_stmt* stmt, std::vector<sql::ResultColumn> columns,
                              std::shared_ptr<const AccessMap> rights) {
  clearStatement();
  stmt_ = stmt;
  queryTableId_ = 0;
  rights_ = std::move(rights);
  parsed_ = true;
  isQuery_ = true;
  statement_.kind = sql::StatementKind::Select;
  columns_ = std::move(columns);
  defines_.assign(columns_.size(), Define{});
  longCache_.assign(columns_.size(), std::string());
  longValid_.assign(columns_.size(), 0);
  // The rows can be fetched at once, without an execute.
  executed_ = true;
  area_->ft = 4;
}

OraError Cursor::define(int32_t pos, uint8_t* buf, int32_t bufl, int32_t ftype, int16_t* ind,
                        uint16_t* rlen, uint16_t* rcode) {
  Define d;
  d.set = true;
  d.buf = buf;
  d.bufl = bufl;
  d.ftype = ftype;
  d.ind = ind;
  d.rlen = rlen;
  d.rcode = rcode;
  if (havePending_ && !parsed_) {
    // After a deferred parse the define waits with the statement: its errors come with the
    // describe or execute that sends them, as the parse's own do.
    pendingDefines_.push_back(PendingDefine{pos, d});
    return {};
  }
  if (!parsed_)
    return OraError(kNoStatementParsed);
  return applyDefine(pos, d);
}

OraError Cursor::applyDefine(int32_t pos, const Define& d) {
  if (!isQuery_ || pos < 1 || static_cast<size_t>(pos) > columns_.size()) {
    return OraError(kNotInSelectList);
  }
  if (!validDefine(d.ftype, d.bufl))
    return OraError(kUnsupportedType);
  // A null buffer is accepted with length 0, which serves a caller who wants nothing but the
  // indicator or the return code.
  if (d.buf == nullptr && d.bufl > 0)
    return OraError(1009);
  defines_[static_cast<size_t>(pos - 1)] = d;
  return {};
}

OraError Cursor::describe(int32_t pos, sb4* dbsize, sb2* dbtype, sb1* cbuf, sb4* cbufl, sb4* dsize,
                          sb2* prec, sb2* scale, sb2* nullok) {
  if (OraError e = compileIfNeeded())
    return e;
  // The columns of a statement from the kept shape are told as the tables are now.
  if (shapeUnchecked_) {
    // A negative version means that it could not be told, and that counts as changed. The compile
    // in full replaces columns_, so it has to come before the position is checked.
    const int64_t version = session_->dataVersion();
    if (version < 0 || version != shape_.dataVersion) {
      if (OraError e = compileAgainInFull())
        return e;
    } else {
      shapeUnchecked_ = false;
    }
  }
  if (!isQuery_ || pos < 1 || static_cast<size_t>(pos) > columns_.size()) {
    return OraError(kNotInSelectList);
  }
  const sql::ResultColumn& c = columns_[static_cast<size_t>(pos - 1)];
  if (dbsize != nullptr)
    *dbsize = c.type.size;
  if (dbtype != nullptr)
    *dbtype = c.type.code;
  // On entry the value is the room in the buffer, on return the bytes copied. ENAME with room for
  // 4 gives ENAM and 4; no zero byte is added.
  if (cbufl != nullptr) {
    size_t room = *cbufl > 0 ? static_cast<size_t>(*cbufl) : 0;
    size_t n = c.name.size() < room ? c.name.size() : room;
    if (cbuf != nullptr && n > 0)
      std::memcpy(cbuf, c.name.data(), n);
    *cbufl = static_cast<sb4>(n);
  }
  if (dsize != nullptr)
    *dsize = displaySize(c.type);
  if (prec != nullptr)
    *prec = c.type.precision;
  if (scale != nullptr)
    *scale = c.type.scale;
  if (nullok != nullptr)
    *nullok = c.type.nullable ? 1 : 0;
  return {};
}

// Records where the value lies and does not read it: bindParameters follows the pointers at each
// execute, so the caller may change the variable between executions, and it must stay in place
// until then. The checks of name and type happen here, so their errors come with the bind.
OraError Cursor::bind(const char* name, int32_t namel, uint8_t* value, int32_t valuel,
                      int32_t ftype, int16_t* ind, uint16_t* alen, bool array) {
  if (name == nullptr)
    return OraError(1009);
  if (!parsed_ && !havePending_)
    return OraError(kNoStatementParsed);
  size_t n = namel < 0 ? std::strlen(name) : static_cast<size_t>(namel);
  Bind b;
  b.name = upperIdent(name, n);
  if (b.name.empty())
    return OraError(kIllegalVariable);
  readPlaceholders();
  // Skipped when the text could not be split into tokens, because its error is to come from the
  // parse and not from a bind.
  if (placeholdersKnown_) {
    if (std::find(placeholders_.begin(), placeholders_.end(), b.name) == placeholders_.end())
      return OraError(kIllegalVariable);
    // Arrays bind to PL/SQL tables only.
    if (array)
      return OraError(plsqlBlock_ ? kUnsupportedType : 1484);
  }
  b.alen = alen;
  b.ftype = ftype;
  if (ftype == OCI7_EXT_CURSOR) {
    // The value pointer is itself the cursor area that is to receive the result set. A cursor
    // cannot be opened into its own area.
    b.cursorArea = reinterpret_cast<Cda_Def*>(value);
    if (b.cursorArea == nullptr || b.cursorArea == area_)
      return OraError(kInvalidCursor);
  } else {
    switch (ftype) {
      case OCI7_EXT_VARCHAR2:
      case OCI7_EXT_STRING:
      case OCI7_EXT_LONG:
      case OCI7_EXT_INTEGER:
      case OCI7_EXT_UNSIGNED:
      case OCI7_EXT_FLOAT:
      case OCI7_EXT_CHAR:
      case OCI7_EXT_CHARZ:
        break;
      case OCI7_TYPE_ROWID:
        // The binary ROWID, laid out as the cursor area's rid, for a ROWID of SQL.
        if (valuel < static_cast<int32_t>(sizeof area_->rid) || (placeholdersKnown_ && plsqlBlock_))
          return OraError(kUnsupportedType);
        break;
      default:
        return OraError(kUnsupportedType);
    }
    // Refused here, so that execution meets numeric variables of the native widths and no others.
    if (ftype == OCI7_EXT_INTEGER || ftype == OCI7_EXT_UNSIGNED) {
      if (valuel != 1 && valuel != 2 && valuel != 4 && valuel != 8)
        return OraError(kUnsupportedType);
    }
    if (ftype == OCI7_EXT_FLOAT && valuel != 4 && valuel != 8)
      return OraError(kUnsupportedType);
    b.value = value;
    b.length = valuel;
    b.ind = ind;
  }
  // A query's rows belong to the values it was executed with: after a new bind they are to be
  // fetched only when it has been executed again (ORA-01002 until then).
  if (isQuery_ && executed_)
    executed_ = false;
  // Binding a name again replaces the earlier entry, so there is one entry per name and
  // bindParameters finds the latest.
  for (Bind& old : binds_) {
    if (old.name == b.name) {
      old = b;
      return {};
    }
  }
  binds_.push_back(std::move(b));
  return {};
}

// Splits the text once per parse, at the first bind. The flag is set before the attempt, so a text
// the lexer refuses is not split again for each further bind. A placeholder used twice is listed
// twice, which does no harm to a search.
void Cursor::readPlaceholders() {
  if (placeholdersRead_)
    return;
  placeholdersRead_ = true;
  std::vector<sql::Token> tokens;
  // A text the lexer refuses gets its error from the parse (or, deferred, the execute).
  if (sql::tokenize(text_, tokens))
    return;
  placeholdersKnown_ = true;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const sql::Token& t = tokens[i];
    if (i == 0)
      plsqlBlock_ = t.kind == sql::TokenKind::Word && (t.text == "BEGIN" || t.text == "DECLARE");
    if (t.kind == sql::TokenKind::Placeholder)
      placeholders_.push_back(t.text);
  }
}

// Gives parameter i + 1 the bind called names[i]. The reset comes first because SQLite does not
// accept values for a running statement. It also rewinds the statement, so callers step it from
// its first row afterwards. The first name without a usable bind ends the work with kNotAllBound.
OraError Cursor::bindParameters(sqlite3_stmt* stmt, const std::vector<std::string>& names) {
  sqlite3_reset(stmt);
  for (size_t i = 0; i < names.size(); ++i) {
    const Bind* b = nullptr;
    for (const Bind& x : binds_) {
      if (x.name == names[i])
        b = &x;
    }
    if (b == nullptr || b->ftype == OCI7_EXT_CURSOR)
      return OraError(kNotAllBound);
    int idx = static_cast<int>(i + 1);
    // A negative indicator means NULL whatever the buffer holds, so the buffer is not read in that
    // case.
    if ((b->ind != nullptr && *b->ind < 0) || b->value == nullptr) {
      sqlite3_bind_null(stmt, idx);
      continue;
    }
    if (OraError e = bindValue(stmt, idx, b->ftype, b->value, b->valueLength()))
      return e;
  }
  return {};
}

namespace {

// The last row of its table a DML statement changed, as SQLite's update hook reports each one
// (rows its triggers change in other tables are not the statement's).
struct RowWatch {
  const std::string* table;
  int64_t rowid;
  bool seen;
};

// Called for each inserted, updated or deleted row; a later row overwrites an earlier one, so the
// last is left. The table name is compared because rows changed by triggers in other tables are
// reported through the same hook.
void noteChangedRow(void* watch, int, const char*, const char* table, sqlite3_int64 rowid) {
  auto* w = static_cast<RowWatch*>(watch);
  if (table != nullptr && *w->table == table) {
    w->rowid = rowid;
    w->seen = true;
  }
}

}  // namespace

// Splits the rowid into a block of 32 bits and a row of 16, so consecutive rows share a block:
// rowid 70000 gives block 1 and row 4464, as 65536 + 4464 = 70000.
void setRowid(Cda_Def* area, int64_t tableId, int64_t rowid) {
  area->rid.rd.table_block = static_cast<ub4>(tableId);
  area->rid.rd.partition = 0;
  area->rid.rd.table = 0;
  const uint64_t value = static_cast<uint64_t>(rowid);
  area->rid.block = static_cast<ub4>(value >> 16);
  area->rid.row = static_cast<ub2>(value & 0xFFFF);
}

OraError Cursor::execute() {
  if (OraError e = compileIfNeeded())
    return e;
  // A value bound as CHAR or CHARZ compares blank-padded: the statement is compiled for the
  // binds' types.
  if ((isQuery_ && !compiled_.sqliteText.empty()) ||
      statement_.kind == sql::StatementKind::Insert ||
      statement_.kind == sql::StatementKind::Update ||
      statement_.kind == sql::StatementKind::Delete) {
    if (OraError e = compileForCharBinds())
      return e;
  }
  // Cleared before the work, so a statement that fails reports no rows.
  area_->rpc = 0;
  if (isQuery_) {
    if (stmt_ == nullptr)
      return OraError(kFetchOutOfSequence);
    if (!compiled_.sqliteText.empty()) {
      if (OraError e = bindParameters(stmt_, compiled_.parameters))
        return e;
    } else {
      // A result set a procedure opened: run again from its first row, same values.
      sqlite3_reset(stmt_);
    }
    // Nothing is stepped here. The query starts running at the first fetch, and its runtime errors
    // appear there.
    executed_ = true;
    endOfData_ = false;
    haveRow_ = false;
    rows_ = 0;
    return {};
  }
  if (statement_.kind == sql::StatementKind::Insert ||
      statement_.kind == sql::StatementKind::Update ||
      statement_.kind == sql::StatementKind::Delete) {
    if (OraError e = bindParameters(stmt_, compiled_.parameters))
      return e;
    // Looked up once for each parsed statement and kept across executions. The physical name is
    // needed because the hook reports tables as SQLite knows them.
    if (!rowTableKnown_) {
      rowTableKnown_ = true;
      if (auto t = session_->store().findObject(compiled_.target.owner, compiled_.target.name,
                                                "TABLE")) {
        rowTable_ = t->physical;
        rowTableId_ = t->id;
      }
    }
    // runDml begins the session's transaction.
    auto bind = [this](sqlite3_stmt* stmt) { return bindParameters(stmt, compiled_.parameters); };
    uint32_t rows = 0;
    RowWatch watch{&rowTable_, 0, false};
    // The hook sees the rows of this statement and of its triggers' statements; only the
    // target table's count.
    sqlite3_update_hook(session_->db(), noteChangedRow, &watch);
    // The hook is removed whatever the outcome, because watch lives on this stack frame and the
    // connection goes on being used.
    OraError e = plsql::runDml(*session_, compiled_, stmt_, rights_, bind, rows);
    sqlite3_update_hook(session_->db(), nullptr, nullptr);
    if (e)
      return e;
    rows_ = rows;
    area_->rpc = rows_;
    // With no row changed the rid keeps its former value.
    if (watch.seen)
      setRowid(area_, rowTableId_, watch.rowid);
    return {};
  }
  if (ddlDone_) {
    // Parsed without deferral: it already ran.
    ddlDone_ = false;
    return {};
  }
  // Reached by DDL whose parse was deferred, by PL/SQL blocks and by the other statements outside
  // the query and DML cases. As these can change tables or rights, shapes kept in the session
  // count as outdated from here on.
  session_->moveShapeStamp();
  return executeStatement(*session_, *this, statement_, binds_);
}

// Chooses, once per fetch call, how each column is written, so that fetchBatch decides nothing per
// value beyond its storage class. It is made anew for each call, since defines and the session's
// date format may have changed in between.
void Cursor::planFetch() {
  fetchPlan_.clear();
  for (size_t c = 0; c < defines_.size(); ++c) {
    const int16_t oraType = columns_[c].type.code;
    const Define& d = defines_[c];
    const bool isLong = isLongType(oraType);
    // A column without a define costs nothing, unless it is a LONG, whose value has to be kept for
    // readLong.
    if (!d.set && !isLong)
      continue;
    FetchColumn f{};
    f.buf = d.buf;
    f.next = d.buf;
    f.size = static_cast<size_t>(d.bufl);
    f.ind = d.ind;
    f.rlen = d.rlen;
    f.rcode = d.rcode;
    f.bufl = d.bufl;
    f.column = static_cast<int>(c);
    f.kind = kFetchGeneral;
    // Text columns count as numeric sources too: the plan names the usual case, and a value stored
    // as text is sent on to convertValue, which parses it.
    const bool numericSource =
        oraType != sql::kTypeDate && oraType != sql::kTypeRaw && oraType != sql::kTypeLongRaw;
    if (isLong || gGeneralConversionOnly) {
      // LONG values are kept for oflng whether defined or not.
    } else if (d.ftype == OCI7_EXT_INTEGER && numericSource) {
      f.kind = d.bufl == 2   ? kFetchInt16
               : d.bufl == 4 ? kFetchInt32
               : d.bufl == 8 ? kFetchInt64
                             : kFetchGeneral;
    } else if (d.ftype == OCI7_EXT_FLOAT && d.bufl == 8 && numericSource) {
      f.kind = kFetchDouble;
    } else if (d.ftype == OCI7_EXT_STRING && d.bufl > 0) {
      // A caller who wants the length gets the fast form up to a buffer of 65536 bytes, where the
      // longest text is 65535 and still fits the 16-bit length. Larger buffers take the general
      // way, which caps the length.
      if (oraType != sql::kTypeDate)
        f.kind = d.rlen == nullptr ? kFetchText
                 : d.bufl <= 65536 ? kFetchTextLength
                                   : kFetchGeneral;
      else if (fastDate_.fixedForm() && d.bufl > FastDateFormat::kFixedLength)
        f.kind = kFetchDateFixed;
      else if (fastDate_.usable)
        f.kind = kFetchDateText;
    }
    // Where the length is the same for each value finishBatch can fill the length array in one go;
    // -1 tells it to leave the array alone.
    switch (f.kind) {
      case kFetchInt16:
      case kFetchInt32:
      case kFetchInt64:
      case kFetchDouble:
        f.fixedLength = d.bufl;
        break;
      case kFetchDateFixed:
        f.fixedLength = FastDateFormat::kFixedLength;
        break;
      default:
        f.fixedLength = -1;  // written with each value
        break;
    }
    fetchPlan_.push_back(f);
  }
}

// Converts one value of any storage class into any define and writes its indicator, length and
// code. A returned error stops the fetch, while statementCode carries the first NULL or cut value
// that had no indicator to report it.
OraError Cursor::convertValue(size_t c, uint32_t row, sqlite3_value* value, int vtype,
                              int32_t& statementCode) {
  const sql::SessionContext& ctx = session_->context();
  const int16_t oraType = columns_[c].type.code;
  if (isLongType(oraType)) {
    if (vtype == SQLITE_NULL) {
      longValid_[c] = 0;
    } else {
      // The pointer is fetched before the length, since asking for the text may convert the value
      // and change its byte count.
      const void* p = oraType == sql::kTypeLong
                          ? static_cast<const void*>(sqlite3_value_text(value))
                          : sqlite3_value_blob(value);
      int n = sqlite3_value_bytes(value);
      longCache_[c].assign(static_cast<const char*>(p), p != nullptr ? static_cast<size_t>(n) : 0);
      longValid_[c] = 1;
    }
  }
  const Define& d = defines_[c];
  if (!d.set)
    return {};
  // The caller's buffer is an array of slots of bufl bytes each, one for each row of this call.
  uint8_t* out = d.buf + static_cast<size_t>(row) * static_cast<size_t>(d.bufl);
  int16_t* ind = d.ind != nullptr ? d.ind + row : nullptr;
  uint16_t* rlen = d.rlen != nullptr ? d.rlen + row : nullptr;
  uint16_t* rcode = d.rcode != nullptr ? d.rcode + row : nullptr;
  if (vtype == SQLITE_NULL) {
    if (ind != nullptr) {
      *ind = -1;
    } else if (statementCode == 0) {
      statementCode = kNullValue;
    }
    if (rlen != nullptr)
      *rlen = 0;
    if (rcode != nullptr)
      *rcode = kNullValue;
    return {};
  }
  uint16_t code = 0;
  int16_t indicator = 0;
  uint16_t length = 0;
  switch (d.ftype) {
    case OCI7_EXT_NUMBER: {
      if (oraType == sql::kTypeDate || oraType == sql::kTypeRaw || oraType == sql::kTypeLongRaw)
        return OraError(kInconsistentTypes);
      sql::Decimal exact;
      if (int32_t rc = sql::decimalFromValue(value, exact))
        return OraError(rc);
      uint8_t number[kNumberBytesMax];
      const int32_t n = sql::oracleNumberBytes(exact, number);
      // An Oracle number longer than the buffer is cut to its first bytes, and the indicator tells
      // the full length.
      const int32_t k = n <= d.bufl ? n : d.bufl;
      std::memcpy(out, number, static_cast<size_t>(k));
      length = static_cast<uint16_t>(k);
      if (n > d.bufl) {
        code = kTruncated;
        indicator = static_cast<int16_t>(n);
      }
      break;
    }
    case OCI7_TYPE_DATE: {
      if (oraType != sql::kTypeDate || vtype != SQLITE_INTEGER)
        return OraError(kInconsistentTypes);
      const int64_t dv = sqlite3_value_int64(value);
      if (dv < kFirstDateValue || dv >= kEndDateValue)
        return OraError(1841);
      encodeOracleDate(dv, out);
      length = kDateBytes;
      break;
    }
    case OCI7_TYPE_ROWID: {
      // block.row.file in hexadecimal, as the rid of the row: the table's object number (of
      // the one table the query reads; 0 for a join or a view), block and row.
      if (vtype != SQLITE_TEXT)
        return OraError(kInconsistentTypes);
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      unsigned block = 0, slot = 0, file = 0;
      char end = 0;
      // The length is tested first, so positions 8 and 13 lie within the text. The trailing %c
      // must find nothing, hence exactly three matches. 0000000A.0003.0001 gives block 10 and row
      // 3; the file part is read but has no use here.
      if (sqlite3_value_bytes(value) != 18 || text[8] != '.' || text[13] != '.' ||
          std::sscanf(text, "%8X.%4X.%4X%c", &block, &slot, &file, &end) != 3)
        return OraError(1410);
      decltype(Cda_Def::rid) rid{};
      rid.rd.table_block = static_cast<ub4>(queryTableId_);
      rid.block = static_cast<ub4>(block);
      rid.row = static_cast<ub2>(slot);
      std::memcpy(out, &rid, sizeof rid);
      length = static_cast<uint16_t>(sizeof rid);
      break;
    }
    case OCI7_EXT_INTEGER:
    case OCI7_EXT_UNSIGNED:
    case OCI7_EXT_FLOAT: {
      double real = 0;
      int64_t integer = 0;
      bool isInt = false;
      bool fits = false;  // `integer` holds the value cut toward zero
      if (oraType == sql::kTypeDate || oraType == sql::kTypeRaw || oraType == sql::kTypeLongRaw ||
          (vtype == SQLITE_BLOB && oraType != sql::kTypeNumber)) {
        return OraError(kInconsistentTypes);
      }
      if (vtype == SQLITE_INTEGER) {
        integer = sqlite3_value_int64(value);
        isInt = true;
      } else if (vtype == SQLITE_FLOAT) {
        real = sqlite3_value_double(value);
      } else if (vtype == SQLITE_BLOB) {
        // A NUMBER of more than 15 digits (its text form).
        sql::Decimal exact;
        if (sql::decimalFromValue(value, exact) != 0)
          return OraError(kInvalidNumber);
        real = sql::decimalToDouble(exact);
        // The exact integer is kept beside the real because a double has 53 bits: 9007199254740993
        // would come out as 9007199254740992. Integer slots use the exact value, FLOAT slots the
        // real.
        fits = sql::decimalToInteger(exact, integer);
      } else {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
        sql::ParsedNumber pn;
        if (t == nullptr ||
            !sql::parseNumber(std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(value))),
                              pn)) {
          return OraError(kInvalidNumber);
        }
        isInt = pn.isInteger;
        integer = pn.integer;
        real = pn.real;
      }
      if (d.ftype == OCI7_EXT_FLOAT) {
        double v = isInt ? static_cast<double>(integer) : real;
        if (d.bufl == 4) {
          float f = static_cast<float>(v);
          std::memcpy(out, &f, 4);
        } else {
          std::memcpy(out, &v, 8);
        }
        length = static_cast<uint16_t>(d.bufl);
        break;
      }
      if (!isInt && !fits) {
        // A fraction is cut toward zero; a value beyond 64 bits cannot fit any slot.
        double t = std::trunc(real);
        // The limit lies a little below 2^63, about 9.223e18, so the cast that follows is defined.
        // Written as a negated range, the test also catches a NaN, for which both comparisons are
        // false. A value of -3.7 has become -3 by now.
        if (!(t >= -9.2e18 && t <= 9.2e18))
          return OraError(kIntegerOverflow);
        integer = static_cast<int64_t>(t);
      }
      bool ok = d.ftype == OCI7_EXT_INTEGER ? storeSigned(integer, out, d.bufl)
                                            : storeUnsigned(integer, out, d.bufl);
      if (!ok)
        return OraError(kIntegerOverflow);
      length = static_cast<uint16_t>(d.bufl);
      break;
    }
    default: {
      // Text and raw forms.
      char scratch[512];
      const char* src = nullptr;
      size_t n = 0;
      bool raw = d.ftype == OCI7_EXT_LONGRAW;
      if (oraType == sql::kTypeDate && (vtype == SQLITE_INTEGER || vtype == SQLITE_FLOAT)) {
        // A date the server did not write (the file was changed around it) may lie outside
        // the calendar: a real is taken to the nearest second, as the date functions do.
        int64_t dv = 0;
        if (vtype == SQLITE_INTEGER) {
          dv = sqlite3_value_int64(value);
        } else {
          const double real = sqlite3_value_double(value);
          // The lower bound allows for rounding, and the negated form refuses a NaN before llround
          // sees it. A value that rounds onto an outside second is caught by the integer check
          // behind.
          if (!(real > static_cast<double>(kFirstDateValue) - 1 &&
                real < static_cast<double>(kEndDateValue)))
            return OraError(1841);
          dv = static_cast<int64_t>(std::llround(real));
        }
        if (dv < kFirstDateValue || dv >= kEndDateValue)
          return OraError(1841);
        // The prepared formatter answers -1 for what it does not handle, and the general
        // formatDate then takes over with the session's format.
        int32_t len = gGeneralConversionOnly ? -1 : fastDate_.format(dv, scratch);
        if (len < 0)
          len = sql::formatDate(dv, ctx.nlsDateFormat, scratch, sizeof scratch);
        if (len < 0)
          return OraError(1821);
        src = scratch;
        n = static_cast<size_t>(len) < sizeof scratch ? static_cast<size_t>(len)
                                                      : sizeof scratch - 1;
      } else if (vtype == SQLITE_INTEGER) {
        int32_t len = sql::formatInteger(sqlite3_value_int64(value), scratch, sizeof scratch);
        src = scratch;
        n = static_cast<size_t>(len);
      } else if (vtype == SQLITE_FLOAT) {
        int32_t len = sql::formatNumber(sqlite3_value_double(value), scratch, sizeof scratch);
        src = scratch;
        n = static_cast<size_t>(len) < sizeof scratch ? static_cast<size_t>(len)
                                                      : sizeof scratch - 1;
      } else if (vtype == SQLITE_BLOB && oraType == sql::kTypeNumber) {
        // A NUMBER of more than 15 digits is stored as its text.
        src = static_cast<const char*>(sqlite3_value_blob(value));
        n = static_cast<size_t>(sqlite3_value_bytes(value));
      } else if (vtype == SQLITE_BLOB && !raw) {
        // RAW given out as text is hexadecimal: two characters per byte, the value cut at the
        // scratch bound only for the hex form of very long raws.
        const auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(value));
        size_t bytes = static_cast<size_t>(sqlite3_value_bytes(value));
        if (bytes > (sizeof scratch - 1) / 2)
          bytes = (sizeof scratch - 1) / 2;
        for (size_t i = 0; i < bytes; ++i) {
          // The high half of the byte comes first: 0x4F gives 4F.
          scratch[2 * i] = kHex[p[i] >> 4];
          scratch[2 * i + 1] = kHex[p[i] & 15];
        }
        src = scratch;
        n = bytes * 2;
      } else {
        src = vtype == SQLITE_BLOB ? static_cast<const char*>(sqlite3_value_blob(value))
                                   : reinterpret_cast<const char*>(sqlite3_value_text(value));
        n = static_cast<size_t>(sqlite3_value_bytes(value));
      }
      const size_t cap = static_cast<size_t>(d.bufl);
      if (d.ftype == OCI7_EXT_STRING || d.ftype == 97) {
        // One byte is held back for the terminator. SMITH in a buffer of 5 gives SMIT and the zero
        // byte, length 4, indicator 5 and the code kTruncated.
        size_t room = cap > 0 ? cap - 1 : 0;
        size_t k = n <= room ? n : room;
        // CHARZ fills the slot with blanks up to the terminator, so its reported length is the
        // whole room and not the length of the value.
        if (d.ftype == 97 && k < room) {
          if (k > 0)
            std::memcpy(out, src, k);
          std::memset(out + k, ' ', room - k);
          k = room;
        } else if (k > 0) {
          std::memcpy(out, src, k);
        }
        if (cap > 0)
          out[k] = 0;
        length = static_cast<uint16_t>(k > 65535 ? 65535 : k);
        if (n > room) {
          code = kTruncated;
          indicator = truncatedIndicator(n);
        }
      } else {
        // These forms have no terminator and may use the whole buffer; the caller learns the end
        // from the length. CHAR is padded to the full width.
        size_t k = n <= cap ? n : cap;
        if (k > 0)
          std::memcpy(out, src, k);
        if (d.ftype == 96 && k < cap) {
          std::memset(out + k, ' ', cap - k);
          k = cap;
        }
        length = static_cast<uint16_t>(k > 65535 ? 65535 : k);
        if (n > cap) {
          code = kTruncated;
          indicator = truncatedIndicator(n);
        }
      }
      break;
    }
  }
  // With an indicator a cut value is reported for itself and the fetch goes on. Without one it
  // becomes the result of the whole call, unless an earlier value has already set it.
  if (ind != nullptr) {
    *ind = indicator;
  } else if (code != 0 && statementCode == 0) {
    statementCode = code;
  }
  if (rlen != nullptr)
    *rlen = length;
  if (rcode != nullptr)
    *rcode = code;
  return {};
}

// Completes the indicator, length and code arrays for a batch. fetchBatch writes little more than
// the data, so the usual values, 0 and the fixed length, are filled in here column by column.
// partial counts the columns done in a row that failed: with rows = 3 and partial = 2 the first
// two plan columns get 4 entries and the rest 3.
void Cursor::finishBatch(uint32_t rows, size_t partial) {
  for (size_t p = 0; p < fetchPlan_.size(); ++p) {
    const FetchColumn& f = fetchPlan_[p];
    if (f.kind == kFetchGeneral)
      continue;
    const size_t k = rows + (p < partial ? 1 : 0);
    if (f.ind != nullptr)
      std::fill_n(f.ind, k, int16_t{0});
    if (f.rcode != nullptr)
      std::fill_n(f.rcode, k, uint16_t{0});
    if (f.rlen != nullptr && f.fixedLength >= 0)
      std::fill_n(f.rlen, k, static_cast<uint16_t>(f.fixedLength));
  }
  // Must follow the filling, which has overwritten what convertValue stored in the arrays for
  // NULL, cut and other unusual values.
  for (const SlowValue& v : slowValues_) {
    const FetchColumn& f = fetchPlan_[v.plan];
    if (f.ind != nullptr)
      f.ind[v.row] = v.ind;
    if (f.rlen != nullptr)
      f.rlen[v.row] = v.rlen;
    if (f.rcode != nullptr)
      f.rcode[v.row] = v.rcode;
  }
  slowValues_.clear();
}

// Hands one value to convertValue. For a column with a fast kind the results are copied to
// slowValues_, because finishBatch will fill over the arrays; a general column is left out of that
// filling and needs no copy. On false the error waits in fetchError_.
[[gnu::noinline]] bool Cursor::convertSlow(size_t p, uint32_t row) {
  const FetchColumn& f = fetchPlan_[p];
  sqlite3_value* const value = sqlite3_column_value(stmt_, f.column);
  const int vtype = sqlite3_value_type(value);
  if (OraError e = convertValue(static_cast<size_t>(f.column), row, value, vtype, statementCode_)) {
    fetchError_ = std::move(e);
    return false;
  }
  if (f.kind != kFetchGeneral) {
    SlowValue v{static_cast<uint32_t>(p), row, 0, 0, 0};
    if (f.ind != nullptr)
      v.ind = f.ind[row];
    if (f.rlen != nullptr)
      v.rlen = f.rlen[row];
    if (f.rcode != nullptr)
      v.rcode = f.rcode[row];
    slowValues_.push_back(v);
  }
  return true;
}

// Steps the statement up to n times and writes each row into the caller's arrays. The status tells
// how it ended: SQLITE_ROW when the rows asked for are there, SQLITE_DONE at the end of the data,
// -1 when a value could not be converted, or SQLite's own error code. The row count covers
// complete rows only, and finishBatch has to follow before the caller may read the arrays.
Cursor::BatchEnd Cursor::fetchBatch(uint32_t n) {
  FetchColumn* const plan = fetchPlan_.data();
  FetchColumn* const planEnd = plan + fetchPlan_.size();
  sqlite3_stmt* const stmt = stmt_;
  const uint32_t before = rows_;
  // The cursor's row count and row flag are set where the batch ends.
  const auto ended = [&](uint32_t rows, int status) {
    // The count runs on over the calls since the last execute, as the area's rpc does.
    rows_ = before + rows;
    if (rows > 0)
      haveRow_ = true;
    return BatchEnd{rows, status};
  };
  for (uint32_t i = 0; i < n; ++i) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW)
      return ended(i, rc);
    // Each value of the usual kinds is written here when it has its column's usual storage
    // class and fits; anything else goes to convertValue, which handles every case. The
    // increment moves the column's place on to the next row, whoever wrote the value.
    for (FetchColumn* f = plan; f != planEnd; f->next += f->size, ++f) {
      sqlite3_value* const value = sqlite3_column_value(stmt, f->column);
      const int vtype = sqlite3_value_type(value);
      switch (f->kind) {
        case kFetchInt32:
          if (vtype == SQLITE_INTEGER) {
            const int64_t v = sqlite3_value_int64(value);
            // A value out of range leaves the switch without being written, and convertSlow turns
            // it into the overflow error.
            if (v >= INT32_MIN && v <= INT32_MAX) {
              const int32_t x = static_cast<int32_t>(v);
              std::memcpy(f->next, &x, 4);
              continue;
            }
          }
          break;
        case kFetchInt16:
          if (vtype == SQLITE_INTEGER) {
            const int64_t v = sqlite3_value_int64(value);
            if (v >= INT16_MIN && v <= INT16_MAX) {
              const int16_t x = static_cast<int16_t>(v);
              std::memcpy(f->next, &x, 2);
              continue;
            }
          }
          break;
        case kFetchInt64:
          if (vtype == SQLITE_INTEGER) {
            const int64_t v = sqlite3_value_int64(value);
            std::memcpy(f->next, &v, 8);
            continue;
          }
          break;
        case kFetchDouble:
          if (vtype == SQLITE_FLOAT || vtype == SQLITE_INTEGER) {
            const double v = sqlite3_value_double(value);
            std::memcpy(f->next, &v, 8);
            continue;
          }
          break;
        case kFetchDateFixed:
          if (vtype == SQLITE_INTEGER &&
              fastDate_.writeFixed(sqlite3_value_int64(value), reinterpret_cast<char*>(f->next))) {
            continue;
          }
          break;
        case kFetchDateText:
          if (vtype == SQLITE_INTEGER) {
            char text[64];
            const int32_t k = fastDate_.format(sqlite3_value_int64(value), text);
            // The length must be smaller than the buffer to leave room for the zero byte. A longer
            // text goes to convertSlow, which cuts it and reports it.
            if (k >= 0 && k < f->bufl) {
              std::memcpy(f->next, text, static_cast<size_t>(k));
              f->next[k] = 0;
              if (f->rlen != nullptr)
                f->rlen[i] = static_cast<uint16_t>(k);
              continue;
            }
          }
          break;
        case kFetchText:
          if (vtype == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int32_t k = sqlite3_value_bytes(value);
            if (t != nullptr && k < f->bufl) {
              uint8_t* const out = f->next;
              copyText(out, t, static_cast<size_t>(k));
              out[k] = 0;
              continue;
            }
          }
          break;
        case kFetchTextLength:
          if (vtype == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const int32_t k = sqlite3_value_bytes(value);
            if (t != nullptr && k < f->bufl) {
              uint8_t* const out = f->next;
              copyText(out, t, static_cast<size_t>(k));
              out[k] = 0;
              // The buffer holds at most 65536 bytes, so the length fits.
              f->rlen[i] = static_cast<uint16_t>(k);
              continue;
            }
          }
          break;
        case kFetchGeneral:
          break;
        default:
          // planFetch assigns no other kind; a new one needs its case here before it is planned.
          __builtin_unreachable();
      }
      const size_t p = static_cast<size_t>(f - plan);
      // A NULL with an indicator, as convertValue leaves it (indicator -1, length 0, code
      // 1405, the buffer untouched), kept for finishBatch without the full conversion.
      if (vtype == SQLITE_NULL && f->ind != nullptr && f->kind != kFetchGeneral) {
        slowValues_.push_back(SlowValue{static_cast<uint32_t>(p), i, -1, 0, kNullValue});
        continue;
      }
      if (!convertSlow(p, i)) {
        // Plan columns before this one were written in the failing row, and finishBatch completes
        // their arrays up to here. The row itself is not counted.
        failedPlan_ = p;
        return ended(i, -1);
      }
      // A NULL or a cut value without an indicator: the call ends after this row.
      if (statementCode_ != 0)
        n = i + 1;
    }
  }
  return ended(n, SQLITE_ROW);
}

OraError Cursor::fetch(uint32_t n) {
  // A deferred text that has not been compiled was not executed either, so fetching it is out of
  // sequence; without any text there is no statement at all.
  if (!parsed_)
    return OraError(havePending_ ? kFetchOutOfSequence : kNoStatementParsed);
  if (!isQuery_ || !executed_ || stmt_ == nullptr)
    return OraError(kFetchOutOfSequence);
  if (n == 0)
    n = 1;
  if (endOfData_) {
    // The end of the rows was reported: another fetch is out of sequence, as Oracle's is.
    area_->rpc = rows_;
    return OraError(kFetchOutOfSequence);
  }
  statementCode_ = 0;
  // A statement from the kept shape: the data version is read in the read transaction its
  // first step then joins, and a form found out of date is compiled again before any step.
  bool holding = false;
  if (shapeUnchecked_) {
    shapeUnchecked_ = false;
    // The read has to begin before the first step. Checked outside it, a commit could come between
    // the check and the step and leave the old form running on changed tables. It is held until
    // the batch is over.
    const int64_t version = session_->beginDataVersionRead();
    if (version >= 0 && version == shape_.dataVersion) {
      holding = true;
    } else {
      session_->endDataVersionRead();
      if (OraError e = compileAgainInFull())
        return e;
    }
  }
  // Prepared again only when the session's format has changed, and before planFetch, which asks it
  // whether dates can take a fast kind.
  if (fastDate_.source != session_->context().nlsDateFormat) {
    fastDate_.prepare(session_->context().nlsDateFormat);
  }
  planFetch();
  slowValues_.clear();
  Session::UserSqlScope judged(*session_, rights_.get());
  const BatchEnd end = fetchBatch(n);
  if (holding)
    session_->endDataVersionRead();
  // Set before the outcome is looked at, so the caller sees how many rows arrived also when the
  // call ends in an error.
  area_->rpc = rows_;
  switch (end.status) {
    case SQLITE_ROW:
      finishBatch(end.rows, 0);
      return statementCode_ != 0 ? OraError(statementCode_) : OraError();
    case SQLITE_DONE:
      finishBatch(end.rows, 0);
      // The end is reported even if this call brought rows. Ten rows fetched four at a time give
      // counts of 4, 8 and 10, the last together with kNoData, so callers must go by the count.
      endOfData_ = true;
      return OraError(kNoData);
    case -1: {
      // The cursor stays executed: the statement has already stepped over the bad row, so a
      // further fetch goes on with the one after it.
      finishBatch(end.rows, failedPlan_);
      OraError e = std::move(fetchError_);
      fetchError_ = OraError();
      return e;
    }
    default:
      finishBatch(end.rows, 0);
      // After an SQLite error the position is lost, and the query has to be executed again before
      // it can be fetched.
      executed_ = false;
      return session_->userSqlFailure(end.status);
  }
}

OraError Cursor::exactCheck() {
  // oexfet's exact flag: more rows than were asked for is an error, and the query is done.
  if (endOfData_ || stmt_ == nullptr)
    return {};
  Session::UserSqlScope judged(*session_, rights_.get());
  // The extra row is used up by this step and cannot be given out later, so endOfData_ is set in
  // each outcome.
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    endOfData_ = true;
    return OraError(kExactFetch);
  }
  endOfData_ = true;
  if (rc != SQLITE_DONE)
    return session_->userSqlFailure(rc);
  return {};
}

// Gives out a piece of a LONG from the copy that convertValue kept of the last row fetched, so
// pieces may be read in any order and repeatedly until the next fetch. A NULL and an offset at or
// past the end are no errors and return a length of 0.
OraError Cursor::readLong(int32_t pos, uint8_t* buf, int32_t bufl, int32_t dtype, ub4* retl,
                          int32_t offset) {
  if (!isQuery_ || !executed_ || !haveRow_)
    return OraError(kFetchOutOfSequence);
  if (pos < 1 || static_cast<size_t>(pos) > columns_.size())
    return OraError(kNotInSelectList);
  if (dtype != OCI7_EXT_LONG && dtype != OCI7_EXT_LONGRAW)
    return OraError(kUnsupportedType);
  if (buf == nullptr || bufl < 0 || offset < 0)
    return OraError(1009);
  size_t c = static_cast<size_t>(pos - 1);
  if (!isLongType(columns_[c].type.code))
    return OraError(kInconsistentTypes);
  if (retl != nullptr)
    *retl = 0;
  if (!longValid_[c])
    return {};
  const std::string& v = longCache_[c];
  size_t off = static_cast<size_t>(offset);
  if (off >= v.size())
    return {};
  // The last piece is as long as what remains: a value of 10 bytes read from offset 8 into a
  // buffer of 4 gives 2 bytes.
  size_t k = v.size() - off;
  if (k > static_cast<size_t>(bufl))
    k = static_cast<size_t>(bufl);
  std::memcpy(buf, v.data() + off, k);
  if (retl != nullptr)
    *retl = static_cast<ub4>(k);
  return {};
}

// Ends the query without giving up the statement. The reset lets go of its read of the database,
// while text, binds and defines remain, so an execute is enough to start again.
OraError Cursor::cancel() {
  if (stmt_ != nullptr)
    sqlite3_reset(stmt_);
  executed_ = false;
  endOfData_ = false;
  haveRow_ = false;
  return {};
}

}  // namespace ociw32
