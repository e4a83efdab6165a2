// The SQL functions a statement may call: one row each, with the number of arguments, the
// conversion each argument goes through, the result's type and the emitter that writes the
// SQLite call (most call an ora_* function of functions.cpp with the converted arguments).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "compiler.h"

namespace ociw32::sql::front {

namespace {

// Turns a function call in a parsed expression into the SQLite text that computes it, and works
// out the Oracle type of the result. Compiler::function looks the name up in kFunctions, compiles
// the arguments and hands a FunctionCall to the row's emitter; a name without a row goes to
// storedFunction. Group functions take their own path, where the emitter compiles the argument
// itself. Emitters convert arguments before joining their SQL, since a conversion may rewrite that
// text. They set the result's fields one by one, which keeps the isAggregate mark made before they
// run.
constexpr size_t kAnyCount = SIZE_MAX;  // no upper bound on the number of arguments

// The result's type when the generic emitter writes the call.
enum class Result : uint8_t {
  Number,     // NUMBER
  Date,       // DATE
  Text,       // VARCHAR2(size)
  FirstText,  // VARCHAR2 as long as the first argument
  FirstCase,  // the first argument's CHAR type, or VARCHAR2 as long as it
  BothTexts,  // VARCHAR2 as long as both arguments together (at most 2000)
  Emitter,    // set by the row's own emitter
};

// Declared ahead because the types form a circle: a row holds an Emitter, an Emitter takes a
// FunctionCall, and a FunctionCall refers back to its row.
struct FunctionRow;

// Holds mostly references to locals of Compiler::function, so it must not outlive the one emit
// call it is built for. The argument vector is not const on purpose: emitters convert its entries
// in place, and nlsArgument removes one.
struct FunctionCall {
  Compiler& compiler;
  const Expr& e;
  Scope& scope;
  Flags flags;
  std::vector<Typed>& a;  // the compiled arguments (not for group functions)
  const FunctionRow& row;
};

using Emitter = SqlError (*)(FunctionCall& call, Typed& out);

// The name is matched exactly as spelled here. Both argument bounds are inclusive, and
// Compiler::function checks them before the emitter runs, so an emitter may index up to minArgs -
// 1 without a test of its own; anything beyond needs a size check.
struct FunctionRow {
  std::string_view name;
  size_t minArgs;
  size_t maxArgs;
  // The conversion of each argument, one letter each, the last one for all that follow:
  // T text, L text but not LONG (ORA-00997), N number, D date, '*' none.
  std::string_view args;
  Result result;
  int32_t resultSize;   // Result::Text
  const char* sqlName;  // the SQLite function the generic emitters call
  Emitter emit;
  bool aggregate = false;  // a group function: its own checks, ORA-00909 on a wrong count
};

// The length to assume for a text result. An unknown type or a size of zero or less counts as
// 2000, so a result is never described as having no room; a VARCHAR2(10) argument gives 10.
int32_t textSize(const Typed& t) {
  return t.type.code == kTypeUnknown || t.type.size <= 0 ? 2000 : t.type.size;
}

// Joins the arguments' SQL as it stands at this moment: "ora_mod" with arguments x and y gives
// "ora_mod(x, y)". A conversion made after this call would not reach the text.
std::string callText(const char* name, const std::vector<Typed>& a) {
  std::string s = std::string(name) + "(";
  for (size_t i = 0; i < a.size(); ++i) {
    if (i)
      s += ", ";
    s += a[i].sql;
  }
  return s + ")";
}

}  // namespace

// The emitters; a friend of Compiler for its conversions.
struct Functions {
  // Converts in place and stops at the first failure. Earlier entries then stay converted, which
  // does not matter because the caller drops the whole call on an error.
  static SqlError allNumbers(Compiler& c, std::vector<Typed>& a) {
    for (Typed& t : a)
      if (SqlError err = c.toNumber(t))
        return err;
    return {};
  }

  // The arguments converted as the row says, then sqlName(arguments).
  static SqlError call(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    for (size_t i = 0; i < a.size(); ++i) {
      // The last letter repeats for further arguments. SUBSTR has "TN", so its third argument,
      // index 2, is clamped to index 1 and converted as a number; LPAD needs "TNT" because its
      // third argument is text again.
      char conversion = k.row.args.empty() ? '*' : k.row.args[std::min(i, k.row.args.size() - 1)];
      switch (conversion) {
        case 'L':
          // The LONG test looks at the type the argument was compiled with, so it has to come
          // before toText.
          if (a[i].type.code == kTypeLong)
            return makeError(997);
          k.compiler.toText(a[i]);
          break;
        case 'T':
          k.compiler.toText(a[i]);
          break;
        case 'N':
          if (SqlError err = k.compiler.toNumber(a[i]))
            return err;
          break;
        case 'D':
          if (SqlError err = k.compiler.toDate(a[i]))
            return err;
          break;
        default:
          break;
      }
    }
    out.sql = callText(k.row.sqlName, a);
    // The type is worked out after the conversions, from the arguments as they now are. The cases
    // that read a[0] or a[1] rely on the row's minArgs: BothTexts needs two arguments, the other
    // text cases one.
    switch (k.row.result) {
      case Result::Number:
        out.type = numberType();
        break;
      case Result::Date:
        out.type = dateType();
        break;
      case Result::Text:
        out.type = varchar2Type(k.row.resultSize);
        break;
      case Result::FirstText:
        out.type = varchar2Type(textSize(a[0]));
        break;
      case Result::FirstCase:
        // CHAR stays CHAR with its size, since changing case keeps the length; any other argument
        // gives VARCHAR2. The CHAR branch copies the whole type, NOT NULL included, which is why
        // nullable is set again below.
        out.type = a[0].type.code == kTypeChar ? a[0].type : varchar2Type(textSize(a[0]));
        out.type.nullable = true;
        break;
      case Result::BothTexts:
        // Sizes 10 and 14 give VARCHAR2(24), while 1500 and 900 are cut from 2400 to 2000. An
        // argument of unknown size already counts as 2000 and so reaches the limit alone.
        out.type = varchar2Type(std::min<int32_t>(textSize(a[0]) + textSize(a[1]), 2000));
        break;
      case Result::Emitter:
        // Rows with this value name an emitter that sets the type itself, so there is nothing to
        // choose here.
        break;
    }
    return {};
  }

  static SqlError count(FunctionCall& k, Typed& out) {
    std::string distinct = k.e.distinct ? "DISTINCT " : "";
    // The star is not an expression with a value, so it is handled before groupArgument would try
    // to compile it.
    if (k.e.args[0]->kind == Expr::Kind::Star) {
      out.sql = "count(*)";
      out.type = numberType();
      out.type.nullable = false;
      out.narrow = true;
      return {};
    }
    Typed a;
    if (SqlError err = groupArgument(k, a))
      return err;
    out.sql = "count(" + distinct + a.sql + ")";
    out.type = numberType();
    // A count over no rows is 0 and not NULL, so the column is described as NOT NULL, unlike the
    // other group functions here.
    out.type.nullable = false;
    // Marks the count as a number that never takes the BLOB form, so an enclosing MIN or MAX can
    // use SQLite's own function for it.
    out.narrow = true;
    return {};
  }

  static SqlError minMax(FunctionCall& k, Typed& out) {
    std::string distinct = k.e.distinct ? "DISTINCT " : "";
    Typed a;
    if (SqlError err = groupArgument(k, a))
      return err;
    if (a.type.code == kTypeLong || a.type.code == kTypeLongRaw)
      return makeError(997);
    // Trailing blanks do not count in CHAR comparisons.
    if (a.type.code == kTypeNumber && !isNarrowNumber(a)) {
      // SQLite's min and max would order the BLOB form after every other number.
      out.sql = std::string("ora_") + k.row.sqlName + "(" + distinct + a.sql + ")";
    } else {
      out.sql = std::string(k.row.sqlName) + "(" + distinct + a.sql + ")";
      // The minimum or maximum is one of the input values, so it is narrow exactly when the
      // argument is. The ora_ branch leaves the mark unset because its result may be a BLOB.
      out.narrow = isNarrowNumber(a);
    }
    out.type = a.type;
    // Over no rows the result is NULL even when the column itself is NOT NULL.
    out.type.nullable = true;
    if (out.type.code == kTypeUnknown)
      out.type = varchar2Type(2000);
    return {};
  }

  // SUM and AVG: a NUMBER over numbers.
  static SqlError numberGroup(FunctionCall& k, Typed& out) {
    std::string distinct = k.e.distinct ? "DISTINCT " : "";
    Typed a;
    if (SqlError err = groupArgument(k, a))
      return err;
    if (SqlError err = k.compiler.toNumber(a))
      return err;
    // The row holds the bare name and the prefix is added here, so SUM becomes ora_sum and STDDEV
    // becomes ora_stddev. DISTINCT goes inside the parentheses, where SQLite expects it for an
    // aggregate.
    out.sql = "ora_" + std::string(k.row.sqlName) + "(" + distinct + a.sql + ")";
    out.type = numberType();
    return {};
  }

  // Compiles the single argument with insideAggregate set on a copy of the flags. The copy
  // confines the mark to this argument, and through it Compiler::function answers ORA-00935 for a
  // group function nested inside, as in SUM(MAX(SAL)).
  static SqlError groupArgument(FunctionCall& k, Typed& a) {
    Flags inner = k.flags;
    inner.insideAggregate = true;
    return k.compiler.expr(*k.e.args[0], k.scope, inner, a);
  }

  // The second argument follows the first one's domain, so that both branches of coalesce yield
  // the same storage form. When the first has some other type, such as an unknown one, the second
  // is left as compiled.
  static SqlError nvl(FunctionCall& k, Typed& out) {
    Typed& x = k.a[0];
    Typed& y = k.a[1];
    if (x.type.code == kTypeDate) {
      if (SqlError err = k.compiler.toDate(y))
        return err;
    } else if (x.type.code == kTypeNumber) {
      if (SqlError err = k.compiler.toNumber(y))
        return err;
    } else if (isText(x.type.code)) {
      k.compiler.toText(y);
    }
    out.sql = "coalesce(" + x.sql + ", " + y.sql + ")";
    // A NULL literal or an untyped first argument says nothing about the result, so the second
    // argument's type is used instead.
    out.type = x.type.code == kTypeUnknown || x.isNull ? y.type : x.type;
    // Either text may be returned, so the longer size has to be described: VARCHAR2(10) with a
    // replacement of 12 characters gives 12.
    if (isText(out.type.code) && isText(y.type.code))
      out.type.size = std::max(out.type.size, y.type.size);
    // coalesce gives NULL only when both arguments are NULL, so a second argument that cannot be
    // NULL makes the result NOT NULL whatever the first one is.
    out.type.nullable = y.type.nullable;
    return {};
  }

  // Arguments are the value, then pairs of search and result, then perhaps a default. The result
  // type is settled while walking the pairs, and each result is converted to it before its text is
  // added to the CASE.
  static SqlError decode(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    size_t n = a.size();
    Typed x = a[0];
    // Search values are compared in the first search value's domain; results take the first
    // result's type. DECODE finds NULL equal to NULL.
    OraType resultType = a[2].type;
    bool resultUnknown = a[2].isNull || a[2].type.code == kTypeUnknown;
    std::string sql = "CASE";
    // With n = 5 the pairs start at 1 and 3 and use up every argument. With n = 6 the same two
    // pairs are taken and index 5 is left over as the default; the condition i + 1 < n keeps it
    // out of the loop.
    for (size_t i = 1; i + 1 < n; i += 2) {
      // Both sides are fresh copies, because comparable may convert either one; a conversion made
      // for one search value must not carry over to the next pair.
      Typed l = x, s = a[i];
      if (SqlError err = k.compiler.comparable(l, s))
        return err;
      Typed r = a[i + 1];
      if (!resultUnknown) {
        if (resultType.code == kTypeDate) {
          if (SqlError err = k.compiler.toDate(r))
            return err;
        } else if (resultType.code == kTypeNumber) {
          if (SqlError err = k.compiler.toNumber(r))
            return err;
        } else if (isText(resultType.code)) {
          k.compiler.toText(r);
          // The size grows to the longest result seen, so results of 3 and 8 characters are
          // described as 8. A LONG keeps its own size.
          if (resultType.code != kTypeLong)
            resultType.size = std::max(resultType.size, textSize(r));
        }
      } else if (!r.isNull) {
        // Reached while the results so far were NULL or untyped. In DECODE(x, 1, NULL, 2, 5) the
        // first result sets nothing and the 5 makes the result a NUMBER, to which later results
        // are then converted.
        resultType = r.type;
        resultUnknown = r.type.code == kTypeUnknown;
      }
      // SQLite's IS is true for two NULLs, where = would give NULL and the branch would be passed
      // over. This is also why each WHEN carries a full condition instead of using the CASE x WHEN
      // form.
      sql += " WHEN " + l.sql + " IS " + s.sql + " THEN " + r.sql;
    }
    // An even count means one argument is left after the value and the pairs: the default. Without
    // it the CASE has no ELSE and gives NULL when nothing matches.
    if (n % 2 == 0) {
      Typed d = a[n - 1];
      if (!resultUnknown) {
        if (resultType.code == kTypeDate) {
          if (SqlError err = k.compiler.toDate(d))
            return err;
        } else if (resultType.code == kTypeNumber) {
          if (SqlError err = k.compiler.toNumber(d))
            return err;
        } else if (isText(resultType.code)) {
          k.compiler.toText(d);
          if (resultType.code != kTypeLong)
            resultType.size = std::max(resultType.size, textSize(d));
        }
      }
      sql += " ELSE " + d.sql;
    }
    sql += " END";
    out.sql = sql;
    out.type = resultUnknown ? varchar2Type(2000) : resultType;
    // The branches can have different lengths, so a blank-padded CHAR would describe the result
    // wrongly; it becomes VARCHAR2 with the size gathered above.
    if (out.type.code == kTypeChar)
      out.type.code = kTypeVarchar2;
    out.type.nullable = true;
    return {};
  }

  // The NLS argument of TO_CHAR, TO_DATE and TO_NUMBER, taken off the argument list.
  static bool nlsArgument(FunctionCall& k, Typed& nls) {
    // The argument must be taken off before callText runs, or it would be passed on as a third
    // argument. Callers read the list's size only afterwards, and a true answer guarantees that
    // the format in a[1] is still there.
    if (k.a.size() < 3)
      return false;
    nls = k.a[2];
    k.compiler.toText(nls);
    k.a.pop_back();
    return true;
  }

  static SqlError toChar(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    Typed nls;
    bool hasNls = nlsArgument(k, nls);
    size_t n = a.size();
    if (n > 1)
      k.compiler.toText(a[1]);
    // For a date the NLS argument acts on the format, giving ora_date_text(d, ora_nls_date(format,
    // nls)). For other values it acts on the finished text further down, so the two cases never
    // both apply.
    if (hasNls && a[0].type.code == kTypeDate)
      a[1].sql = "ora_nls_date(" + a[1].sql + ", " + nls.sql + ")";
    if (a[0].type.code == kTypeDate) {
      out.sql = callText("ora_date_text", a);
      out.type = varchar2Type(75);
    } else if (a[0].type.code == kTypeNumber) {
      out.sql = callText("ora_num_text", a);
      out.type = varchar2Type(40);
    } else if (isText(a[0].type.code)) {
      // A text with a format is read as a number first and then formatted. Without a format it is
      // already the answer and keeps its own type and size.
      if (n > 1) {
        if (SqlError err = k.compiler.toNumber(a[0]))
          return err;
        out.sql = callText("ora_num_text", a);
        out.type = varchar2Type(40);
      } else {
        out.sql = a[0].sql;
        out.type = a[0].type;
      }
    } else {
      out.sql = callText("ora_any_text", a);
      out.type = varchar2Type(2000);
    }
    if (hasNls && a[0].type.code != kTypeDate)
      out.sql = "ora_nls_number(" + out.sql + ", " + a[1].sql + ", " + nls.sql + ")";
    out.type.nullable = true;
    return {};
  }

  static SqlError toDate(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    Typed nls;
    bool hasNls = nlsArgument(k, nls);
    size_t n = a.size();
    if (n > 1)
      k.compiler.toText(a[1]);
    if (hasNls)
      a[1].sql = "ora_nls_date(" + a[1].sql + ", " + nls.sql + ")";
    // A DATE without a format passes through unchanged. With a format it is turned into text and
    // read back, so the format does apply to it.
    if (a[0].type.code == kTypeDate && n == 1) {
      out.sql = a[0].sql;
    } else {
      k.compiler.toText(a[0]);
      out.sql = callText("ora_to_date", a);
    }
    out.type = dateType();
    return {};
  }

  static SqlError toNumber(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    Typed nls;
    bool hasNls = nlsArgument(k, nls);
    size_t n = a.size();
    if (a[0].type.code == kTypeNumber && n == 1) {
      out.sql = a[0].sql;
    } else {
      // A DATE has no numeric reading, so it is refused before toText could turn it into a text.
      if (a[0].type.code == kTypeDate)
        return makeError(932);
      k.compiler.toText(a[0]);
      if (n > 1)
        k.compiler.toText(a[1]);
      // Here the NLS argument rewrites the input text before it is parsed, the reverse of toChar,
      // where it rewrites the output. The format is used twice: by ora_nls_number_in and again by
      // ora_to_number.
      if (hasNls)
        a[0].sql = "ora_nls_number_in(" + a[0].sql + ", " + a[1].sql + ", " + nls.sql + ")";
      out.sql = callText("ora_to_number", a);
    }
    out.type = numberType();
    return {};
  }

  // TRUNC and ROUND of a DATE (to a format) or of a NUMBER (to a number of places).
  static SqlError truncRound(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    bool trunc = k.row.name == "TRUNC";
    if (a[0].type.code == kTypeDate) {
      // The meaning of the second argument depends on the first: for a DATE it is a format and
      // must be text, for a NUMBER it is a count of places. That is why these rows carry '*' and
      // the conversion is done here.
      if (a.size() > 1)
        k.compiler.toText(a[1]);
      out.sql = callText(trunc ? "ora_trunc_date" : "ora_round_date", a);
      out.type = dateType();
      return {};
    }
    if (SqlError err = allNumbers(k.compiler, a))
      return err;
    out.sql = callText(k.row.sqlName, a);
    out.type = numberType();
    return {};
  }

  // GREATEST and LEAST: every argument in the first one's domain.
  static SqlError extreme(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    // A copy of the first argument as compiled, so its type stays the yardstick for the whole
    // list.
    Typed first = a[0];
    std::string sql = std::string(k.row.sqlName) + "(";
    for (size_t i = 0; i < a.size(); ++i) {
      Typed t = a[i];
      if (first.type.code == kTypeDate) {
        if (SqlError err = k.compiler.toDate(t))
          return err;
      } else if (first.type.code == kTypeNumber) {
        if (SqlError err = k.compiler.toNumber(t))
          return err;
      } else {
        // Any first argument that is neither a DATE nor a NUMBER makes the comparison one of
        // texts, so later numbers and dates are compared by their text.
        k.compiler.toText(t);
      }
      if (i)
        sql += ", ";
      sql += t.sql;
    }
    out.sql = sql + ")";
    out.type = first.type.code == kTypeChar ? varchar2Type(first.type.size) : first.type;
    if (out.type.code == kTypeUnknown)
      out.type = varchar2Type(2000);
    out.type.nullable = true;
    return {};
  }

  // NLS_UPPER, NLS_LOWER and NLS_INITCAP: the case functions, with an NLS_SORT checked.
  static SqlError nlsCase(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    for (Typed& t : a)
      k.compiler.toText(t);
    std::string text = a[0].sql;
    // The sort argument is wrapped around the text because the case function takes only one
    // argument: NLS_UPPER(a, s) becomes upper(ora_nls_sort(a, s)).
    if (a.size() > 1)
      text = "ora_nls_sort(" + text + ", " + a[1].sql + ")";
    out.sql = std::string(k.row.sqlName) + "(" + text + ")";
    out.type = a[0].type.code == kTypeChar ? a[0].type : varchar2Type(textSize(a[0]));
    out.type.nullable = true;
    return {};
  }

  // VSIZE and DUMP: the value with its internal type code, as Oracle stores it.
  static SqlError internalForm(FunctionCall& k, Typed& out) {
    std::vector<Typed>& a = k.a;
    // The type code is fixed while compiling, from the Oracle type, and passed to the SQLite
    // function as a literal.
    int code;
    switch (a[0].type.code) {
      case kTypeNumber:
        code = 2;
        break;
      case kTypeDate:
        code = k.e.args[0]->kind == Expr::Kind::Column ? 12 : 13;  // a column's, a computed one
        break;
      case kTypeChar:
        code = 96;
        break;
      case kTypeRaw:
        code = 23;
        break;
      case kTypeLong:
      case kTypeLongRaw:
        return makeError(997);
      case kTypeRowid:
      case kTypeMlsLabel:
        return makeError(3001, std::string(k.row.name) + " of a ROWID");
      default:
        // VARCHAR2 and types not named above are reported as code 1, so the value has to be made
        // text to match.
        code = 1;
        k.compiler.toText(a[0]);
        break;
    }
    for (size_t i = 1; i < a.size(); ++i)
      if (SqlError err = k.compiler.toNumber(a[i]))
        return err;
    // The code is slipped in as the second argument and the caller's others move up by one:
    // DUMP(n, 16) on a NUMBER becomes ora_dump(n, 2, 16).
    out.sql = std::string(k.row.sqlName) + "(" + a[0].sql + ", " + std::to_string(code);
    for (size_t i = 1; i < a.size(); ++i)
      out.sql += ", " + a[i].sql;
    out.sql += ")";
    out.type = k.row.name == "DUMP" ? varchar2Type(2000) : numberType();
    return {};
  }
};

namespace {

// Adding a function is adding its row (and, for a new ora_* function, its body in
// functions.cpp).
const FunctionRow kFunctions[] = {
    // Group functions.
    {"COUNT", 1, 1, "*", Result::Emitter, 0, "count", Functions::count, true},
    {"SUM", 1, 1, "N", Result::Emitter, 0, "sum", Functions::numberGroup, true},
    {"AVG", 1, 1, "N", Result::Emitter, 0, "avg", Functions::numberGroup, true},
    {"STDDEV", 1, 1, "N", Result::Emitter, 0, "stddev", Functions::numberGroup, true},
    {"VARIANCE", 1, 1, "N", Result::Emitter, 0, "variance", Functions::numberGroup, true},
    {"MIN", 1, 1, "*", Result::Emitter, 0, "min", Functions::minMax, true},
    {"MAX", 1, 1, "*", Result::Emitter, 0, "max", Functions::minMax, true},
    // Texts.
    {"UPPER", 1, 1, "T", Result::FirstCase, 0, "upper", Functions::call},
    {"LOWER", 1, 1, "T", Result::FirstCase, 0, "lower", Functions::call},
    {"INITCAP", 1, 1, "T", Result::FirstCase, 0, "ora_initcap", Functions::call},
    {"SUBSTR", 2, 3, "TN", Result::FirstText, 0, "ora_substr", Functions::call},
    {"INSTR", 2, 4, "TTN", Result::Number, 0, "ora_instr", Functions::call},
    {"LENGTH", 1, 1, "L", Result::Number, 0, "ora_length", Functions::call},
    {"LTRIM", 1, 2, "T", Result::FirstText, 0, "ora_ltrim", Functions::call},
    {"RTRIM", 1, 2, "T", Result::FirstText, 0, "ora_rtrim", Functions::call},
    {"LPAD", 2, 3, "TNT", Result::Text, 2000, "ora_lpad", Functions::call},
    {"RPAD", 2, 3, "TNT", Result::Text, 2000, "ora_rpad", Functions::call},
    {"REPLACE", 2, 3, "T", Result::Text, 2000, "ora_replace", Functions::call},
    {"CONCAT", 2, 2, "T", Result::BothTexts, 0, "ora_concat", Functions::call},
    {"CHR", 1, 1, "N", Result::Text, 1, "ora_chr", Functions::call},
    {"ASCII", 1, 1, "T", Result::Number, 0, "ora_ascii", Functions::call},
    {"TRANSLATE", 3, 3, "T", Result::FirstText, 0, "ora_translate", Functions::call},
    {"SOUNDEX", 1, 1, "T", Result::Text, 4, "ora_soundex", Functions::call},
    {"NLS_UPPER", 1, 2, "T", Result::Emitter, 0, "upper", Functions::nlsCase},
    {"NLS_LOWER", 1, 2, "T", Result::Emitter, 0, "lower", Functions::nlsCase},
    {"NLS_INITCAP", 1, 2, "T", Result::Emitter, 0, "ora_initcap", Functions::nlsCase},
    // One byte a character: the byte forms are the character forms.
    {"LENGTHB", 1, 1, "L", Result::Number, 0, "ora_length", Functions::call},
    {"SUBSTRB", 2, 3, "TN", Result::FirstText, 0, "ora_substr", Functions::call},
    {"INSTRB", 2, 4, "TTN", Result::Number, 0, "ora_instr", Functions::call},
    // Internal forms.
    {"VSIZE", 1, 1, "*", Result::Emitter, 0, "ora_vsize", Functions::internalForm},
    {"DUMP", 1, 4, "*", Result::Emitter, 0, "ora_dump", Functions::internalForm},
    // Any type.
    {"NVL", 2, 2, "*", Result::Emitter, 0, "coalesce", Functions::nvl},
    {"DECODE", 3, kAnyCount, "*", Result::Emitter, 0, "", Functions::decode},
    {"GREATEST", 1, kAnyCount, "*", Result::Emitter, 0, "ora_greatest", Functions::extreme},
    {"LEAST", 1, kAnyCount, "*", Result::Emitter, 0, "ora_least", Functions::extreme},
    // Conversions.
    {"TO_CHAR", 1, 3, "*", Result::Emitter, 0, "", Functions::toChar},
    {"TO_DATE", 1, 3, "*", Result::Emitter, 0, "", Functions::toDate},
    {"TO_NUMBER", 1, 3, "*", Result::Emitter, 0, "", Functions::toNumber},
    // Numbers (TRUNC and ROUND of a DATE too).
    {"TRUNC", 1, 2, "*", Result::Emitter, 0, "ora_trunc", Functions::truncRound},
    {"ROUND", 1, 2, "*", Result::Emitter, 0, "ora_round", Functions::truncRound},
    {"ABS", 1, 1, "N", Result::Number, 0, "ora_abs", Functions::call},
    {"SIGN", 1, 1, "N", Result::Number, 0, "ora_sign", Functions::call},
    {"CEIL", 1, 1, "N", Result::Number, 0, "ora_ceil", Functions::call},
    {"FLOOR", 1, 1, "N", Result::Number, 0, "ora_floor", Functions::call},
    {"SQRT", 1, 1, "N", Result::Number, 0, "ora_sqrt", Functions::call},
    {"MOD", 2, 2, "N", Result::Number, 0, "ora_mod", Functions::call},
    {"POWER", 2, 2, "N", Result::Number, 0, "ora_power", Functions::call},
    {"EXP", 1, 1, "N", Result::Number, 0, "ora_exp", Functions::call},
    {"LN", 1, 1, "N", Result::Number, 0, "ora_ln", Functions::call},
    {"LOG", 2, 2, "N", Result::Number, 0, "ora_log", Functions::call},
    {"SIN", 1, 1, "N", Result::Number, 0, "ora_sin", Functions::call},
    {"COS", 1, 1, "N", Result::Number, 0, "ora_cos", Functions::call},
    {"TAN", 1, 1, "N", Result::Number, 0, "ora_tan", Functions::call},
    {"SINH", 1, 1, "N", Result::Number, 0, "ora_sinh", Functions::call},
    {"COSH", 1, 1, "N", Result::Number, 0, "ora_cosh", Functions::call},
    {"TANH", 1, 1, "N", Result::Number, 0, "ora_tanh", Functions::call},
    // Dates.
    {"ADD_MONTHS", 2, 2, "DN", Result::Date, 0, "ora_add_months", Functions::call},
    {"LAST_DAY", 1, 1, "D", Result::Date, 0, "ora_last_day", Functions::call},
    // ROWIDs.
    {"CHARTOROWID", 1, 1, "T", Result::Text, 18, "ora_chartorowid", Functions::call},
    {"ROWIDTOCHAR", 1, 1, "T", Result::Text, 18, "ora_chartorowid", Functions::call},
    {"MONTHS_BETWEEN", 2, 2, "D", Result::Number, 0, "ora_months_between", Functions::call},
    {"NEXT_DAY", 2, 2, "DT", Result::Date, 0, "ora_next_day", Functions::call},
    {"NEW_TIME", 3, 3, "DT", Result::Date, 0, "ora_new_time", Functions::call},
};

// A linear search that answers nullptr for an unknown name, which Compiler::function takes as a
// possible stored function. A name with a row never gets as far as storedFunction.
const FunctionRow* findFunction(std::string_view name) {
  for (const FunctionRow& row : kFunctions)
    if (row.name == name)
      return &row;
  return nullptr;
}

}  // namespace

// The order of the checks decides which error is reported. For an ordinary function the arguments
// are compiled before their number is checked, so a bad column name inside a call is reported
// ahead of ORA-00938 or ORA-00939; for a group function the count comes first.
SqlError Compiler::function(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  size_t n = e.args.size();
  const FunctionRow* row = findFunction(e.text);
  if (row && row->aggregate) {
    if (!flags.aggregatesAllowed)
      return makeError(934);
    if (flags.insideAggregate)
      return makeError(935);
    // Also guarantees that args[0] exists, which the group emitters read without a test.
    if (n < row->minArgs || n > row->maxArgs)
      return makeError(909);
    out.isAggregate = true;
    // Group emitters compile their argument themselves through groupArgument, so they get an empty
    // list and must read the parsed arguments in k.e, not k.a.
    std::vector<Typed> none;
    FunctionCall k{*this, e, scope, flags, none, *row};
    return row->emit(k, out);
  }
  // DISTINCT and a star belong to group functions only. Both tests stand before the missing-row
  // case, so they hold for stored functions as well.
  if (e.distinct)
    return makeError(936);
  for (const ExprPtr& a : e.args)
    if (a->kind == Expr::Kind::Star)
      return makeError(936);
  std::vector<Typed> a(n);
  for (size_t i = 0; i < n; ++i) {
    if (SqlError err = expr(*e.args[i], scope, flags, a[i]))
      return err;
    // One group function among the arguments makes the whole call an aggregate, as in
    // NVL(SUM(SAL), 0), and a later plain argument does not clear the mark.
    out.isAggregate = out.isAggregate || a[i].isAggregate;
  }
  if (!row)
    return storedFunction(e, a, out);
  if (n < row->minArgs)
    return makeError(938);
  if (n > row->maxArgs)
    return makeError(939);
  FunctionCall k{*this, e, scope, flags, a, *row};
  return row->emit(k, out);
}

}  // namespace ociw32::sql::front
