// The PL/SQL interpreter; see interpreter.h.
#include "interpreter.h"

#include <cmath>
#include <cstring>
#include <map>

#include "../sql/decimal.h"
#include "../src/executor.h"
#include "../src/registry.h"
#include "../src/session.h"
#include "../src/sqlite_util.h"
#include "dml.h"

namespace ociw32::plsql {

// ---- values ----------------------------------------------------------------------------------

Value Value::fromSqlite(sqlite3_value* v) {
  // Every case below either sets the kind and its one field or leaves the default Value, which is
  // NULL; the default label relies on that for SQLITE_NULL.
  Value out;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out.kind = Kind::Integer;
      out.integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      out.kind = Kind::Real;
      out.real = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT:
      out.kind = Kind::Text;
      out.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                      static_cast<size_t>(sqlite3_value_bytes(v)));
      // Oracle has no empty string apart from NULL, so a zero-length TEXT becomes Null here, just
      // as textValue does for strings made inside the interpreter. Code further on can then test
      // isNull() without checking for an empty text too.
      if (out.text.empty())
        out.kind = Kind::Null;
      break;
    case SQLITE_BLOB: {
      out.kind = Kind::Blob;
      const void* p = sqlite3_value_blob(v);
      int n = sqlite3_value_bytes(v);
      // SQLite may give a null pointer for a zero-length BLOB, hence the test. Such a value keeps
      // the kind Blob with an empty text and is not turned into Null as an empty TEXT is.
      if (p != nullptr && n > 0)
        out.text.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    default:
      break;
  }
  return out;
}

// Copies the column's content into a Value of its own. Callers depend on this: they reset or step
// the statement right afterwards, which ends the life of SQLite's column memory.
Value Value::fromColumn(sqlite3_stmt* stmt, int column) {
  return fromSqlite(sqlite3_column_value(stmt, column));
}

void Value::bind(sqlite3_stmt* stmt, int index) const {
  switch (kind) {
    case Kind::Null:
      sqlite3_bind_null(stmt, index);
      break;
    case Kind::Integer:
      sqlite3_bind_int64(stmt, index, integer);
      break;
    case Kind::Real:
      sqlite3_bind_double(stmt, index, real);
      break;
    case Kind::Text:
      // SQLITE_TRANSIENT makes SQLite take its own copy. The Value bound is often a local, as in
      // bindAll, and is gone before the statement is stepped.
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    case Kind::Blob:
      sqlite3_bind_blob(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
  }
}

namespace {

using sql::OraType;
using K = Statement::Kind;

// Builds ORA-06502, the code a VALUE_ERROR handler matches, with an optional detail behind a
// second colon: "ORA-06502: PL/SQL: numeric or value error: number precision too large".
OraError valueError(const char* detail = nullptr) {
  std::string t = "ORA-06502: PL/SQL: numeric or value error";
  if (detail != nullptr)
    t += std::string(": ") + detail;
  return OraError(6502, t);
}

// LONG, ROWID and MLSLABEL values are carried as plain text, so they count as text types and
// convert by the same rules as VARCHAR2.
bool isTextType(int16_t code) {
  return code == sql::kTypeVarchar2 || code == sql::kTypeChar || code == sql::kTypeLong ||
         code == sql::kTypeRowid || code == sql::kTypeMlsLabel;
}

// The type a value's storage suggests when the front end gave none.
int16_t effectiveCode(const Value& v, const OraType& t) {
  // A declared NUMBER, DATE, text or RAW type wins over the way the value is stored. The storage
  // is looked at just for other codes, such as the 0 that arguments coming from SQL carry.
  if (t.code == sql::kTypeNumber || t.code == sql::kTypeDate || isTextType(t.code) ||
      t.code == sql::kTypeRaw || t.code == sql::kTypeLongRaw)
    return t.code;
  switch (v.kind) {
    case Value::Kind::Integer:
    case Value::Kind::Real:
      return sql::kTypeNumber;
    case Value::Kind::Blob: {
      // A NUMBER of more than 15 digits is stored as the bytes of its text.
      sql::Decimal d;
      // The text "12345678901234567890" held in a BLOB parses as a decimal and so is a NUMBER;
      // bytes that do not parse are taken as RAW.
      return sql::parseDecimal(v.text, d) == 0 ? sql::kTypeNumber : sql::kTypeRaw;
    }
    default:
      return sql::kTypeVarchar2;
  }
}

// A NUMBER value in any of its stored forms (an untyped BLOB is the text of a long one), or a
// text as TO_NUMBER reads it: 0, 1722 or 1426.
int32_t decimalOf(const Value& v, sql::Decimal& out) {
  // Brings the stored forms of a number to one Decimal, so that comparison, fitting and formatting
  // need a single path. NULL answers 1722, hence callers that allow NULL must test for it first.
  switch (v.kind) {
    case Value::Kind::Integer:
      out = sql::decimalFromInteger(v.integer);
      return 0;
    case Value::Kind::Real:
      return sql::decimalFromReal(v.real, out) ? 0 : 1426;
    case Value::Kind::Text:
    case Value::Kind::Blob:
      return sql::parseDecimal(v.text, out);
    default:
      return 1722;
  }
}

// The value in the form the database stores it.
Value decimalValue(const sql::Decimal& d) {
  // The inverse of decimalOf: storedForm picks the storage class and the value is written in that
  // form. Numbers computed in the interpreter therefore look the same as those read from a table,
  // and decimalOf reads them back.
  Value v;
  switch (sql::storedForm(d)) {
    case sql::StoredForm::Integer:
      v.kind = Value::Kind::Integer;
      sql::decimalToInteger(d, v.integer);
      break;
    case sql::StoredForm::Real:
      v.kind = Value::Kind::Real;
      v.real = sql::decimalToDouble(d);
      break;
    case sql::StoredForm::Blob:
      v.kind = Value::Kind::Blob;
      v.text = sql::decimalText(d);
      break;
  }
  return v;
}

// A value that does not read as a number gives its text field unchanged instead of an error;
// convertValue uses this when it turns numbers into text.
std::string numberText(const Value& v) {
  sql::Decimal d;
  if (decimalOf(v, d) != 0)
    return v.text;
  return sql::decimalText(d);
}

// Answers false for NULL and for text that is no number, and then leaves `out` as it was. Callers
// start `out` at 0 and turn false into their own error.
bool numberOf(const Value& v, double& out) {
  sql::Decimal d;
  if (decimalOf(v, d) != 0)
    return false;
  out = sql::decimalToDouble(d);
  return true;
}

// A double from the host (a FLOAT bind): the NUMBER nearest to it.
Value numberValue(double d) {
  sql::Decimal exact;
  // A double that decimalFromReal refuses has no decimal form to store, so it is kept as a Real
  // holding the same double.
  if (!sql::decimalFromReal(d, exact)) {
    Value v;
    v.kind = Value::Kind::Real;
    v.real = d;
    return v;
  }
  return decimalValue(exact);
}

Value integerValue(int64_t i) {
  Value v;
  v.kind = Value::Kind::Integer;
  v.integer = i;
  return v;
}

Value textValue(std::string s) {
  Value v;
  // Keeps the rule that a Text value is not empty: '' comes back as the default Value, which is
  // NULL.
  if (s.empty())
    return v;
  v.kind = Value::Kind::Text;
  v.text = std::move(s);
  return v;
}

}  // namespace

// Converts by target type first and source type second; NUMBER, DATE and RAW targets return from
// their own cases and what remains is written as text. NULL converts to NULL of whatever type.
// `out` is cleared before `in` is read, so the two must be different objects.
OraError convertValue(const Session& session, const Value& in, const OraType& from,
                      const OraType& to, Value& out) {
  out = Value{};
  if (in.isNull())
    return {};
  Session& s = const_cast<Session&>(session);
  int16_t src = effectiveCode(in, from);
  switch (to.code) {
    case sql::kTypeNumber: {
      // A DATE is stored as an integer too, so without this test it would slip through as a
      // number. DATE and RAW have no conversion to NUMBER and answer ORA-06502.
      if (src == sql::kTypeDate || src == sql::kTypeRaw || src == sql::kTypeLongRaw)
        return valueError();
      if (in.kind == Value::Kind::Integer &&
          (to.precision == 0 || to.scale == -127 || (to.scale >= 0 && to.precision >= 19))) {
        out = in;
        return {};
      }
      sql::Decimal d;
      if (int32_t code = decimalOf(in, d)) {
        // Overflow keeps its own code, 1426. Other failures become ORA-06502, because PL/SQL
        // reports a bad text as a VALUE_ERROR where SQL would answer ORA-01722 (INVALID_NUMBER).
        if (code == 1426)
          return OraError(1426);
        return valueError("character to number conversion error");
      }
      // Precision 0 means a NUMBER without limits, and scale -127 is Oracle's mark for a FLOAT;
      // both skip the fitting. Otherwise fitDecimal's result replaces the value, and its refusal
      // is ORA-06502, as when 1234 goes into a NUMBER(3).
      if (to.precision > 0 && to.scale != -127) {
        sql::Decimal fitted;
        if (sql::fitDecimal(d, to.precision, to.scale, fitted) != 0)
          return valueError("number precision too large");
        d = fitted;
      }
      out = decimalValue(d);
      return {};
    }
    case sql::kTypeDate: {
      // A value SQL passed without its type (a function's argument): a DATE is stored as an
      // integer.
      bool untypedInteger = from.code == 0 && in.kind == Value::Kind::Integer;
      // A DATE already has its stored form, an integer, and is copied as it is. A typed NUMBER
      // does not take this path: its type code is not 0, so it fails the text test below with
      // ORA-06502.
      if (src == sql::kTypeDate || untypedInteger) {
        out = in;
        return {};
      }
      if (in.kind != Value::Kind::Text)
        return valueError();
      int64_t value = 0;
      // Text is read with the session's NLS date format, and the current date is handed along to
      // the parser. A failure passes on the parser's own code instead of 6502, so that handlers
      // see the date error itself.
      int32_t code =
          sql::parseDate(in.text, s.context().nlsDateFormat, sql::currentDate(s.context()), value);
      if (code != 0)
        return OraError(code);
      out = integerValue(value);
      return {};
    }
    case sql::kTypeRaw:
    case sql::kTypeLongRaw:
      out = in;
      if (in.kind == Value::Kind::Text)
        out.kind = Value::Kind::Blob;
      return {};
    default:
      break;
  }
  // Texts.
  std::string t;
  // The order of these branches matters. Dates are stored as integers, so they must be caught
  // before numbers, and a long NUMBER stored as a BLOB must be caught before the branch that
  // writes bytes as hexadecimal.
  if (src == sql::kTypeDate) {
    char buf[256];
    int32_t n = sql::formatDate(in.integer, s.context().nlsDateFormat, buf, sizeof buf);
    if (n < 0)
      return OraError(1821);
    // The length is capped at 255, one less than the buffer, so the copy stays inside it whatever
    // length formatDate reports.
    t.assign(buf, static_cast<size_t>(std::min<int32_t>(n, sizeof buf - 1)));
  } else if (src == sql::kTypeNumber || in.kind == Value::Kind::Integer ||
             in.kind == Value::Kind::Real) {
    t = numberText(in);
  } else if (in.kind == Value::Kind::Blob) {
    // RAW becomes two upper-case hexadecimal digits per byte, high half first: the byte 0x1F gives
    // index 1 and then 15, so "1F".
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : in.text) {
      t += kHex[c >> 4];
      t += kHex[c & 15];
    }
  } else {
    t = in.text;
  }
  // A size of 0 means no limit, which writeBack uses to get the full text. Otherwise the length is
  // counted in bytes, and a text that is too long is an error instead of being cut.
  if (to.size > 0 && t.size() > static_cast<size_t>(to.size))
    return valueError("character string buffer too small");
  // CHAR has a fixed length: 'ab' stored in a CHAR(5) becomes 'ab' and three blanks. The length
  // test above has run, so resize can add blanks here but not cut.
  if (to.code == sql::kTypeChar && to.size > 0)
    t.resize(static_cast<size_t>(to.size), ' ');
  out = textValue(std::move(t));
  return {};
}

namespace {

// The predefined exceptions and their codes.
struct Predefined {
  const char* name;
  int32_t code;
};
constexpr Predefined kPredefined[] = {
    {"NO_DATA_FOUND", 1403},       {"TOO_MANY_ROWS", 1422},        {"ZERO_DIVIDE", 1476},
    {"VALUE_ERROR", 6502},         {"INVALID_NUMBER", 1722},       {"DUP_VAL_ON_INDEX", 1},
    {"CURSOR_ALREADY_OPEN", 6511}, {"INVALID_CURSOR", 1001},       {"LOGIN_DENIED", 1017},
    {"NOT_LOGGED_ON", 1012},       {"PROGRAM_ERROR", 6501},        {"STORAGE_ERROR", 6500},
    {"TIMEOUT_ON_RESOURCE", 51},   {"TRANSACTION_BACKED_OUT", 61}, {"ROWTYPE_MISMATCH", 6504},
};

// Names are compared exactly, so the caller passes them in upper case. 0 means that the name is
// not a predefined exception, which works because no entry of the table has that code.
int32_t predefinedCode(const std::string& name) {
  for (const Predefined& p : kPredefined)
    if (name == p.name)
      return p.code;
  return 0;
}

// The code shared by user exceptions that have no EXCEPTION_INIT. It does not tell which one was
// raised: Runner::raisedUser_ carries that, and handles() compares both.
constexpr int32_t kUserException = 6510;

// Variables of a running unit. Records are a variable of their own (`record`) followed by
// one variable per field named "R.F"; cursor variables point at a cursor area.
struct Variable {
  std::string name;
  OraType type;
  Value value;
  // A BOOLEAN is kept as a NUMBER, 1 for true and 0 for false, with NULL for unknown. The flag
  // makes rewrite() turn the name into a comparison with 1 wherever it is used in an expression.
  bool boolean = false;
  bool constant = false;
  bool notNull = false;
  bool record = false;
  // Set by store(). runAnonymousBlock writes back just those host variables that have it, so
  // buffers the block did not assign are left alone.
  bool assigned = false;
  std::vector<std::string> fields;  // record
  Cursor* cursorArea = nullptr;     // cursor variable (REF CURSOR)
  bool cursorVariable = false;
  const Bind* bind = nullptr;  // host variable
};

// A declared cursor. OPEN runs the query to its end into `rows`; FETCH then walks `next` through
// them. `declaration` points into the unit, which the Runner holds for as long as the cursor
// exists.
struct CursorState {
  std::string name;
  const Declaration* declaration = nullptr;
  bool open = false;
  std::vector<sql::ResultColumn> columns;
  std::vector<std::vector<Value>> rows;
  size_t next = 0;
  // Rows fetched so far, the value of %ROWCOUNT; not the number of rows the query found.
  int64_t rowCount = 0;
  int found = -1;  // -1 no fetch yet, 0 or 1
};

struct ExceptionName {
  std::string name;
  // Serves as the exception's identity: two exceptions of the same name from different blocks have
  // different declarations, so a handler for one does not catch the other.
  const Declaration* declaration;
  int32_t code;  // EXCEPTION_INIT, 0 for a user exception
};

// A package's state in a session: the variables and exceptions its header and body declare,
// made when the session first uses the package (the body's initialisation part runs then).
struct PackageState {
  std::string source;                // the header's and the body's source it was made from
  uint64_t stamp = 0;                // the session's shape stamp when the source was last compared
  std::shared_ptr<const Unit> unit;  // the declarations and initialisation part as one block
  std::vector<Variable> vars;
  size_t publicVars = 0;  // vars[0, publicVars) are the header's
  std::vector<ExceptionName> exceptions;
  size_t publicExceptions = 0;
  bool ready = false;  // the declarations are made (the initialisation part may still run)

  // A variable by name, the body's too when `inside` the package.
  Variable* find(const std::string& name, bool inside) {
    // Counts down so that the latest declaration of a name wins. The condition tests before it
    // decrements, so the unsigned index stops at 0 without wrapping. With 2 header variables of 5
    // in total, outside code looks at places 1 and 0, inside code at 4 down to 0.
    for (size_t i = inside ? vars.size() : publicVars; i-- > 0;)
      if (vars[i].name == name)
        return &vars[i];
    return nullptr;
  }
  ExceptionName* findException(const std::string& name, bool inside) {
    for (size_t i = inside ? exceptions.size() : publicExceptions; i-- > 0;)
      if (exceptions[i].name == name)
        return &exceptions[i];
    return nullptr;
  }
};

// A statement compiled for one place of the unit.
struct Prepared {
  // Owned here and finalized by the destructor. A copy would finalize it twice, so a Prepared
  // lives behind a unique_ptr in the cache or as a local. openFor sets the pointer to null when
  // the host's cursor takes the statement over; finalizing null does nothing.
  sqlite3_stmt* stmt = nullptr;
  std::shared_ptr<const AccessMap> rights;
  sql::CompiledStatement compiled;
  std::vector<std::string> logical;  // each parameter's variable
  bool mutating = false;             // it names the table a row trigger fires for
  ~Prepared() { sqlite3_finalize(stmt); }
};

// A unit's compiled statements by the place in the unit they compile and what for.
using StatementCache = std::map<std::pair<const void*, int>, std::unique_ptr<Prepared>>;

// How a statement list ended when it ended without an error. Exit travels up through nested blocks
// to the nearest loop(), which turns it back to Normal. Return is not cleared on the way and so
// leaves all the surrounding loops and blocks.
enum class Flow { Normal, Exit, Return };

// A unit's text with PL/SQL names turned into names the front end binds.
struct Rewritten {
  std::string text;
  std::vector<std::pair<std::string, std::string>> aliases;  // front-end name, variable
};

struct Callee;

}  // namespace

// Runs one unit: a call, an anonymous block, a package's declarations or a trigger. Statements are
// walked as a tree by exec(), while expressions are rewritten and compiled into SQL and evaluated
// by SQLite. Variables, cursors and exceptions are stacks that blocks push onto and cut back.
// Errors travel as return values, and runBlock() looks for a handler on the way up.
class Runner {
 public:
  Runner(Session& s, std::shared_ptr<const Unit> unit, std::string owner, std::string package)
      : s_(s),
        unitHold_(std::move(unit)),
        u_(*unitHold_),
        owner_(std::move(owner)),
        package_(std::move(package)) {}

  Session& s_;
  // Declared before the reference below because members are initialised in declaration order and
  // the reference is taken from this pointer. It also keeps alive the tokens, declarations and
  // ranges that cursors, exceptions and cache keys point into.
  std::shared_ptr<const Unit> unitHold_;
  const Unit& u_;
  std::string owner_;
  std::string package_;
  bool fromSql_ = false;  // a function called from SQL: no changes to the database
  // Nesting of blocks and calls together: runBlock() adds one while it runs, and invoke() starts
  // the callee at one more than its caller. Both compare it with a limit, so endless recursion
  // ends as ORA-06500 before the C++ stack runs out.
  int depth_ = 0;
  // The row a row trigger works on, belonging to whoever calls fire(). Null for a statement
  // trigger and for code that is no trigger; :new and :old then fail instead of being read.
  TriggerRow* row_ = nullptr;
  DmlEvent event_ = DmlEvent::Insert;
  bool rowWritable_ = false;
  bool inWhen_ = false;                                // rewriting a trigger's WHEN condition
  bool condition_ = false;                             // rewriting a condition
  const std::vector<std::string>* written_ = nullptr;  // a trigger's statement's columns
  // A row trigger's table while its statement changes it (Oracle's mutating table): the
  // trigger may neither read nor change it.
  const sql::QualifiedName* mutating_ = nullptr;

  // One stack for the open scopes, innermost last. Pushing may move the elements, so a pointer or
  // reference into it must not be kept across a push; loops keep the index instead.
  std::vector<Variable> vars_;
  std::vector<CursorState> cursors_;
  std::vector<ExceptionName> exceptions_;
  // The unit's compiled statements: the run's own, or kept with the unit between calls.
  StatementCache ownCache_;
  // invoke() points this at a cache that outlives the run when a function is called from SQL for
  // many rows. The cache must belong to the same unit object, since its keys are addresses inside
  // that unit.
  StatementCache* cache_ = &ownCache_;

  // The error being handled (SQLCODE, SQLERRM, RAISE;) and the user exception raised.
  OraError current_;
  // Meaningful while the error on its way up has the code kUserException. invoke() and package()
  // copy it to the calling Runner along with the error, because the code alone does not say which
  // exception it was.
  const Declaration* raisedUser_ = nullptr;
  bool compileFailure_ = false;  // the error came from compiling SQL: no handler catches it
  int64_t sqlRowCount_ = 0;
  // Like a cursor's `found`: -1 until the first SQL statement has run, which makes SQL%FOUND,
  // SQL%NOTFOUND and SQL%ROWCOUNT read as NULL.
  int sqlFound_ = -1;
  Value returnValue_;
  OraType returnType_;
  // Tells a function that returned NULL from one that reached its end without RETURN; the latter
  // answers ORA-06503 in invoke().
  bool haveReturn_ = false;

  // ---- errors ----
  OraError pls(size_t token, const std::string& text) {
    // These are errors Oracle would report when it compiles the block, but here they show up while
    // it runs. Setting compileFailure_ keeps this unit's handlers, WHEN OTHERS too, from catching
    // them.
    sql::SqlError e = unitError(u_, token, text);
    compileFailure_ = true;
    return OraError(e.code, e.text);
  }
  OraError undeclared(size_t token, const std::string& name) {
    // A name can be missing because its package's state could not be made. That error is the real
    // cause, so it is handed out first and cleared, and PLS-00201 is left for names that truly
    // have no declaration.
    if (pendingPackage_) {
      OraError e = pendingPackage_;
      pendingPackage_ = {};
      return e;
    }
    return pls(token, "PLS-00201: identifier '" + name + "' must be declared");
  }

  // ---- variables ----
  Variable* find(const std::string& name) {
    // Innermost scope first, then the packages, so a local variable hides a package variable of
    // the same name.
    for (size_t i = vars_.size(); i-- > 0;)
      if (vars_[i].name == name)
        return &vars_[i];
    return packageVariable(name);
  }
  CursorState* findCursor(const std::string& name) {
    for (size_t i = cursors_.size(); i-- > 0;)
      if (cursors_[i].name == name)
        return &cursors_[i];
    return nullptr;
  }
  ExceptionName* findException(const std::string& name) {
    for (size_t i = exceptions_.size(); i-- > 0;)
      if (exceptions_[i].name == name)
        return &exceptions_[i];
    return packageException(name);
  }

  // ---- package state ----
  // What a name as written (PKG, OWNER.PKG) names: "OWNER.PKG" of a package the unit may
  // use, or "".
  std::map<std::string, std::string> packageKeys_;
  // Making a package's state a name needs failed: the error the name then answers.
  OraError pendingPackage_;
  std::string ownPackageKey() const { return package_.empty() ? "" : owner_ + "." + package_; }
  std::string packageKey(const std::string& written);
  // The session's state of a package ("OWNER.PKG"), made on first use; null while it is
  // being made or when making it failed (pendingPackage_).
  PackageState* package(const std::string& key);
  // A package variable or exception a name means: of the unit's own package by its name
  // alone, or PKG.NAME / OWNER.PKG.NAME (the header's only, from outside the package).
  template <typename T, typename F>
  T* packageMember(const std::string& name, F member) {
    // Code inside a package reaches its members by their bare name, private ones included, so that
    // is tried before the name is split.
    if (!package_.empty()) {
      if (PackageState* p = package(ownPackageKey())) {
        if (T* m = member(*p, name, true))
          return m;
      }
    }
    size_t cut = name.find('.');
    // Tries the first one and then the first two parts as the package. For SCOTT.PAY.RATE that is
    // SCOTT with the member PAY.RATE, then SCOTT.PAY with RATE. The first prefix that names a
    // usable package decides, even when the member turns out to be missing.
    for (int parts = 1; parts <= 2 && cut != std::string::npos; ++parts) {
      std::string key = packageKey(name.substr(0, cut));
      if (!key.empty()) {
        PackageState* p = package(key);
        return p == nullptr ? nullptr : member(*p, name.substr(cut + 1), key == ownPackageKey());
      }
      cut = name.find('.', cut + 1);
    }
    return nullptr;
  }
  Variable* packageVariable(const std::string& name) {
    return packageMember<Variable>(
        name, [](PackageState& p, const std::string& n, bool inside) { return p.find(n, inside); });
  }
  ExceptionName* packageException(const std::string& name) {
    return packageMember<ExceptionName>(name,
                                        [](PackageState& p, const std::string& n, bool inside) {
                                          return p.findException(n, inside);
                                        });
  }
  // The reference returned is good until the next push. The variable starts as NULL without flags;
  // callers set `constant` and `notNull` themselves, in the order that store()'s checks call for.
  Variable& push(std::string name, OraType type) {
    vars_.emplace_back();
    vars_.back().name = std::move(name);
    vars_.back().type = type;
    return vars_.back();
  }
  void pushRecord(const std::string& name, const std::vector<sql::ResultColumn>& columns) {
    Variable& r = push(name, sql::numberType());
    r.record = true;
    std::vector<std::string> fields;
    for (const sql::ResultColumn& c : columns)
      fields.push_back(c.name);
    // Must be set before the fields are pushed, because those pushes may move the record that `r`
    // refers to. For R with EMPNO and ENAME the stack gets R, R.EMPNO and R.ENAME in a row, an
    // order forCursor() relies on.
    r.fields = fields;
    for (const sql::ResultColumn& c : columns)
      push(name + "." + c.name, c.type);
  }

  // The value of a name the rewritten text binds.
  OraError valueOf(const std::string& logical, Value& out, OraType& type) {
    // Answers for the names that rewrite() and compile() put into a statement: SQLCODE and
    // SQLERRM, cursor attributes with a %, trigger columns as NEW.x or OLD.x, and otherwise
    // variables. It is read at each binding, so a cached statement sees the current values.
    if (logical == "SQLCODE") {
      type = sql::numberType();
      int32_t c = current_.code;
      // Oracle's numbering for SQLCODE: 0 without an error, +100 for NO_DATA_FOUND, 1 for a user
      // exception and the negative code for the rest. ZERO_DIVIDE, 1476, therefore reads as -1476.
      out = integerValue(c == 0 ? 0 : c == 1403 ? 100 : c == kUserException ? 1 : -c);
      return {};
    }
    if (logical == "SQLERRM") {
      type = sql::varchar2Type(512);
      out = textValue(current_.code == 0 ? "ORA-0000: normal, successful completion"
                                         : messageOf(current_));
      return {};
    }
    size_t pct = logical.find('%');
    if (pct != std::string::npos) {
      std::string cur = logical.substr(0, pct), attr = logical.substr(pct + 1);
      type = sql::numberType();
      int64_t count = 0;
      int found = -1;
      bool open = false;
      if (cur == "SQL") {
        count = sqlRowCount_;
        found = sqlFound_;
      } else if (CursorState* c = findCursor(cur)) {
        // %ISOPEN may be asked of a closed cursor; the other attributes answer ORA-01001
        // (INVALID_CURSOR) then.
        if (!c->open && attr != "ISOPEN")
          return OraError(1001);
        count = c->rowCount;
        found = c->found;
        open = c->open;
      } else {
        return OraError(1001);
      }
      if (attr == "ROWCOUNT") {
        out = cur == "SQL" && found < 0 ? Value{} : integerValue(count);
      } else if (attr == "FOUND") {
        // Before the first fetch, %FOUND and %NOTFOUND are both NULL, neither true nor false, so a
        // loop that tests %NOTFOUND before it fetches does not leave. Later one is 1 minus the
        // other.
        out = found < 0 ? Value{} : integerValue(found);
      } else if (attr == "NOTFOUND") {
        out = found < 0 ? Value{} : integerValue(1 - found);
      } else {
        out = integerValue(open ? 1 : 0);
      }
      return {};
    }
    if (logical.rfind("NEW.", 0) == 0 || logical.rfind("OLD.", 0) == 0) {
      if (row_ == nullptr)
        return OraError(6550);
      // Both prefixes, "NEW." and "OLD.", have four characters, so one cut serves for both.
      // rewrite() writes them in this form whatever names the trigger's REFERENCING clause gives
      // the rows.
      std::string col = logical.substr(4);
      for (size_t i = 0; i < row_->columns.size(); ++i) {
        if (row_->columns[i] != col)
          continue;
        type = row_->types[i];
        bool isNew = logical[0] == 'N';
        const std::vector<Value>& vals = isNew ? row_->newValues : row_->oldValues;
        // A side of the row with fewer values than there are columns reads as NULL instead of
        // failing.
        out = i < vals.size() ? vals[i] : Value{};
        return {};
      }
      return OraError(904);
    }
    Variable* v = find(logical);
    if (v == nullptr || v->record)
      return OraError(kNotAllBound);
    out = v->value;
    type = v->type;
    return {};
  }

  // ---- rewriting and compiling ----
  bool isTrigger() const { return u_.kind == Unit::Kind::Trigger; }

  // The first token of the primary expression that ends just before `end` (a name, a
  // literal, a call or a parenthesized expression), or `end` when there is none.
  size_t primaryBefore(size_t begin, size_t end) const {
    const std::vector<sql::Token>& t = u_.tokens;
    auto isSym = [&](size_t i, const char* x) {
      return t[i].kind == sql::TokenKind::Symbol && t[i].text == x;
    };
    if (end <= begin)
      return end;
    size_t i = end - 1;
    // From a closing parenthesis the search walks back to its partner, counting levels, and takes
    // the word before it as the function's name. In `2 * f(x) ** 3` it starts at the `)` and ends
    // at `f`, so the left operand is f(x) and not the whole product.
    if (isSym(i, ")")) {
      int level = 0;
      for (;; --i) {
        if (isSym(i, ")"))
          ++level;
        if (isSym(i, "(") && --level == 0)
          break;
        if (i == begin)
          return end;
      }
      if (i == begin || t[i - 1].kind != sql::TokenKind::Word)
        return i;
      --i;  // the called function's name
    } else if (t[i].kind == sql::TokenKind::Symbol) {
      return end;
    }
    // The qualifiers of a name: a.b.c, :new.c.
    while (i >= begin + 2 && isSym(i - 1, ".") && t[i - 2].kind != sql::TokenKind::Symbol)
      i -= 2;
    return i;
  }

  // The end of the primary expression that begins at `begin` (after its signs), or `begin`.
  size_t primaryAfter(size_t begin, size_t end) const {
    const std::vector<sql::Token>& t = u_.tokens;
    auto isSym = [&](size_t i, const char* x) {
      return i < end && t[i].kind == sql::TokenKind::Symbol && t[i].text == x;
    };
    size_t i = begin;
    // The right operand may carry signs: in `2 ** -f(x) + 1` the minus is skipped, then the name,
    // then the parentheses up to the matching one, so the operand is -f(x). When no operand
    // follows, the start comes back and the caller sees an empty range.
    while (isSym(i, "-") || isSym(i, "+"))
      ++i;
    if (i >= end)
      return begin;
    if (t[i].kind == sql::TokenKind::Symbol && !isSym(i, "("))
      return begin;
    if (!isSym(i, "(")) {
      ++i;
      while (isSym(i, ".") && i + 1 < end && t[i + 1].kind != sql::TokenKind::Symbol)
        i += 2;
    }
    if (isSym(i, "(")) {
      int level = 0;
      for (; i < end; ++i) {
        if (isSym(i, "("))
          ++level;
        if (isSym(i, ")") && --level == 0)
          return i + 1;
      }
      return begin;
    }
    return i;
  }

  // Whether the NULL at token `i` stands where a condition does: between the range's ends,
  // AND, OR, NOT and the parentheses of a condition (not of a call's arguments).
  bool nullCondition(Range r, size_t i) const {
    const std::vector<sql::Token>& t = u_.tokens;
    auto isWordIn = [&](size_t j, std::initializer_list<const char*> words) {
      if (t[j].kind != sql::TokenKind::Word)
        return false;
      for (const char* w : words)
        if (t[j].text == w)
          return true;
      return false;
    };
    auto isSym = [&](size_t j, const char* x) {
      return t[j].kind == sql::TokenKind::Symbol && t[j].text == x;
    };
    // In `IF NULL` and `(NULL OR a)` the NULL is a condition. In `x = NULL` the token before it is
    // `=`, and in `f(NULL)` the parenthesis follows a word, so there it remains a value.
    bool before =
        i == r.begin || isWordIn(i - 1, {"AND", "OR", "NOT"}) ||
        (isSym(i - 1, "(") &&
         (i - 1 == r.begin ||
          (t[i - 2].kind != sql::TokenKind::Word && t[i - 2].kind != sql::TokenKind::QuotedWord) ||
          isWordIn(i - 2, {"AND", "OR", "NOT"})));
    bool after = i + 1 >= r.end || isWordIn(i + 1, {"AND", "OR"}) || isSym(i + 1, ")");
    return before && after;
  }

  // Copies the range token by token and replaces what SQL lacks or would misread: host variables,
  // trigger rows, record fields, cursor attributes, booleans and **. Replaced names become quoted
  // aliases "#1", "#2" and so on, listed in `out`. Plain variables stay as written, because
  // options() tells the front end about them. It appends to `out`, so two ranges can share one
  // alias list.
  OraError rewrite(Range r, Rewritten& out) {
    const std::vector<sql::Token>& t = u_.tokens;
    // The same name gets the same alias throughout one statement. An Oracle name written without
    // quotes cannot begin with #, so an alias does not collide with one.
    auto alias = [&](const std::string& logical) {
      for (const auto& a : out.aliases)
        if (a.second == logical)
          return a.first;
      std::string name = "#" + std::to_string(out.aliases.size() + 1);
      out.aliases.emplace_back(name, logical);
      return name;
    };
    auto sym = [&](size_t i, const char* s) {
      return i < r.end && t[i].kind == sql::TokenKind::Symbol && t[i].text == s;
    };
    auto word = [&](size_t i) {
      return i < r.end &&
             (t[i].kind == sql::TokenKind::Word || t[i].kind == sql::TokenKind::QuotedWord);
    };
    // Where each token's text begins in out.text, for a ** written after its left operand.
    std::vector<size_t> at(r.end - r.begin, std::string::npos);
    for (size_t i = r.begin; i < r.end; ++i) {
      const sql::Token& k = t[i];
      bool afterDot = i > r.begin && sym(i - 1, ".");
      at[i - r.begin] = out.text.size();
      if (sym(i, "*") && sym(i + 1, "*") && t[i].end == t[i + 1].begin && i > r.begin) {
        // a ** b, which SQL lacks: POWER(a, b) over the primaries on either side.
        size_t left = primaryBefore(r.begin, i);
        size_t right = primaryAfter(i + 2, r.end);
        if (left < i && right > i + 2 && at[left - r.begin] != std::string::npos) {
          // The left operand is already written, so it is cut off the end of the text and put back
          // inside the call: `a ** 2` has "a " written, which becomes "POWER(a , 2 ) ". The right
          // side goes through rewrite() too, into the same `out`, so its aliases continue the
          // numbering.
          std::string base = out.text.substr(at[left - r.begin]);
          out.text.resize(at[left - r.begin]);
          out.text += "POWER(" + base + ", ";
          if (OraError e = rewrite(Range{i + 2, right}, out))
            return e;
          out.text += ") ";
          i = right - 1;
          continue;
        }
      }
      if (k.kind == sql::TokenKind::Placeholder) {
        if (isTrigger() && (k.text == u_.trigger.newName || k.text == u_.trigger.oldName) &&
            sym(i + 1, ".") && word(i + 2)) {
          // The alias stands for NEW.x or OLD.x even when the trigger calls its rows something
          // else, so valueOf() and the cache need to know just these two names.
          std::string which = k.text == u_.trigger.newName ? "NEW." : "OLD.";
          out.text += "\"" + alias(which + t[i + 2].text) + "\" ";
          i += 2;
          continue;
        }
        // A trigger has no host program to bind values, so a placeholder other than its own row
        // names is an error.
        if (isTrigger())
          return pls(i, "PLS-00049: bad bind variable '" + k.text + "'");
        out.text += "\"" + alias(":" + k.text) + "\" ";
        continue;
      }
      // A word behind a dot is a column or member of what stands before it and must not be looked
      // up as a variable of that name.
      if (k.kind == sql::TokenKind::Word && !afterDot) {
        // A trigger's WHEN names the rows without colons: new.sal.
        if (inWhen_ && (k.text == u_.trigger.newName || k.text == u_.trigger.oldName) &&
            sym(i + 1, ".") && word(i + 2)) {
          std::string which = k.text == u_.trigger.newName ? "NEW." : "OLD.";
          out.text += "\"" + alias(which + t[i + 2].text) + "\" ";
          i += 2;
          continue;
        }
        if (sym(i + 1, "%") && word(i + 2)) {
          const std::string& attr = t[i + 2].text;
          bool boolAttr = attr == "FOUND" || attr == "NOTFOUND" || attr == "ISOPEN";
          // The word must be SQL or a cursor in scope; otherwise the tokens are copied and left to
          // the front end. SQL has no boolean values, so c%FOUND is written as ("#1" = 1), while
          // %ROWCOUNT stays a plain value.
          if ((attr == "ROWCOUNT" || boolAttr) && (k.text == "SQL" || findCursor(k.text))) {
            std::string a = alias(k.text + "%" + attr);
            out.text += boolAttr ? "(\"" + a + "\" = 1) " : "\"" + a + "\" ";
            i += 2;
            continue;
          }
        }
        // Covers exactly two parts, R.F or PKG.V. With a further dot or a parenthesis the name is
        // left to the front end, and so is a name that matches no record and no package variable,
        // such as table.column.
        if (sym(i + 1, ".") && word(i + 2) && !sym(i + 3, ".") && !sym(i + 3, "(")) {
          Variable* v = find(k.text);
          if (v != nullptr && v->record) {
            out.text += "\"" + alias(k.text + "." + t[i + 2].text) + "\" ";
            i += 2;
            continue;
          }
          // The package is looked for just when no variable in scope has the first name, so a
          // local name hides a package of the same name.
          Variable* pv = v == nullptr ? packageVariable(k.text + "." + t[i + 2].text) : nullptr;
          if (pv != nullptr && !pv->record && !pv->cursorVariable) {
            std::string a = alias(k.text + "." + t[i + 2].text);
            out.text += pv->boolean ? "(\"" + a + "\" = 1) " : "\"" + a + "\" ";
            i += 2;
            continue;
          }
        }
        bool call = sym(i + 1, "(");
        if (isTrigger() && call && k.text == "UPDATING" && i + 3 < r.end &&
            t[i + 2].kind == sql::TokenKind::String && sym(i + 3, ")")) {
          // UPDATING('column'): the statement is an UPDATE that sets the column.
          bool on = false;
          if (event_ == DmlEvent::Update && written_ != nullptr) {
            std::string col = t[i + 2].text;
            for (char& ch : col)
              if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
            for (const std::string& w : *written_)
              on = on || w == col;
          }
          out.text += on ? "(1 = 1) " : "(1 = 0) ";
          i += 3;
          continue;
        }
        if (isTrigger() && !call &&
            (k.text == "INSERTING" || k.text == "UPDATING" || k.text == "DELETING")) {
          // The answer is written into the text as a constant condition. The text therefore
          // differs by event, and compile() keeps one cache entry for each.
          bool on = (k.text == "INSERTING" && event_ == DmlEvent::Insert) ||
                    (k.text == "UPDATING" && event_ == DmlEvent::Update) ||
                    (k.text == "DELETING" && event_ == DmlEvent::Delete);
          out.text += on ? "(1 = 1) " : "(1 = 0) ";
          continue;
        }
        if (!call && k.text == "NULL" && condition_ && nullCondition(r, i)) {
          // A NULL where a condition stands is unknown: neither true nor false.
          out.text += "(1 = NULL) ";
          continue;
        }
        if (!call && (k.text == "TRUE" || k.text == "FALSE")) {
          out.text += k.text == "TRUE" ? "(1 = 1) " : "(1 = 0) ";
          continue;
        }
        // A boolean variable becomes a comparison with 1. When it holds NULL the comparison is
        // neither true nor false, which is what PL/SQL wants for an unknown condition. Records and
        // cursor variables have no value an expression could use.
        if (!call && !sym(i + 1, ".")) {
          Variable* v = find(k.text);
          if (v != nullptr && v->boolean) {
            out.text += "(\"" + alias(k.text) + "\" = 1) ";
            continue;
          }
          if (v != nullptr && (v->record || v->cursorVariable)) {
            return pls(i, "PLS-00382: expression is of wrong type");
          }
          if (k.text == "SQLCODE" || k.text == "SQLERRM") {
            out.text += "\"" + alias(k.text) + "\" ";
            continue;
          }
        }
      }
      // Everything else is copied from the source as written, quotes included. The blank after it
      // keeps neighbouring tokens from running together.
      out.text += u_.text.substr(k.begin, k.end - k.begin);
      out.text += ' ';
    }
    return {};
  }

  // The front end sees every plain variable (innermost first) and the aliases.
  sql::CompileOptions options(const Rewritten& rw) {
    sql::CompileOptions o;
    o.package = package_;
    for (size_t i = vars_.size(); i-- > 0;) {
      const Variable& v = vars_[i];
      // Record fields and host variables are left out here because rewrite() has already replaced
      // them by aliases, which are added below with their types.
      if (v.record || v.cursorVariable || v.name.find('.') != std::string::npos || v.name[0] == ':')
        continue;
      o.variables.push_back(sql::ScopeVariable{v.name, v.type});
    }
    if (!package_.empty()) {
      // The unit's own package comes after the local scopes, so that a local variable of the same
      // name is met first.
      if (PackageState* p = package(ownPackageKey())) {
        for (size_t i = p->vars.size(); i-- > 0;) {
          const Variable& v = p->vars[i];
          if (v.record || v.cursorVariable || v.name.find('.') != std::string::npos)
            continue;
          o.variables.push_back(sql::ScopeVariable{v.name, v.type});
        }
      }
    }
    for (const auto& a : rw.aliases) {
      Value ignored;
      OraType type = sql::varchar2Type(4000);
      // Asked for the type; the value is thrown away here and read afresh by bindAll() when the
      // statement runs.
      if (valueOf(a.second, ignored, type)) {
        // Not known (yet): the cursor attributes of a cursor not open; typed as numbers.
        type = sql::numberType();
      }
      o.variables.push_back(sql::ScopeVariable{a.first, type});
    }
    return o;
  }

  // What a piece of text is compiled for. It is the second half of the cache key, because the same
  // range may be compiled both as a condition and as its negation.
  enum Tag { kValue, kCondition, kNegated, kQuery, kDml, kQueryTail };

  // Turns a range of the unit into a prepared SQLite statement: rewrite, wrap by tag, compile
  // through the front end, prepare, and keep under key and tag. `key` is the address of something
  // inside the unit, so it must be stable for as long as the cache lives; the address of a
  // temporary copy would not do. `tail` is a second range appended to the first.
  OraError compile(const void* key, int tag, Range r, Range tail, size_t token, Prepared*& out) {
    // INSERTING / UPDATING / DELETING are written into a trigger's text: one entry per event.
    if (isTrigger())
      tag += 16 * (static_cast<int>(event_) + 1);
    auto it = cache_->find({key, tag});
    if (it != cache_->end()) {
      out = it->second.get();
      return {};
    }
    Rewritten rw;
    // rewrite() needs to know that it writes a condition, since a bare NULL has another meaning
    // there. It is switched off again before the error test, so a failure does not leave it on.
    condition_ = tag % 16 == kCondition || tag % 16 == kNegated;
    OraError re = rewrite(r, rw);
    condition_ = false;
    if (re)
      return re;
    // The lookups in rewrite() answer a failed package merely with null. Without this check the
    // front end would go on to report an undeclared name instead of the package's error.
    if (pendingPackage_) {
      OraError e = pendingPackage_;
      pendingPackage_ = {};
      return e;
    }
    if (!tail.empty()) {
      if (OraError e = rewrite(tail, rw))
        return e;
    }
    std::string text;
    switch (tag % 16) {
      case kValue:
        // The expression or condition is hung on the one row of DUAL. For a condition, a row means
        // true and no row means false or unknown; the negated form gives a row just for false.
        // condition() combines the two.
        text = "SELECT " + rw.text + " FROM SYS.DUAL";
        break;
      case kCondition:
        text = "SELECT 1 FROM SYS.DUAL WHERE " + rw.text;
        break;
      case kNegated:
        text = "SELECT 1 FROM SYS.DUAL WHERE NOT (" + rw.text + ")";
        break;
      default:
        text = rw.text;
        break;
    }
    auto p = std::make_unique<Prepared>();
    sql::SessionContext ctx = s_.context();
    // Names are resolved as the unit's owner and not as the session's user, so stored code runs
    // with its definer's rights.
    ctx.user = owner_;
    sql::CompileOptions opts = options(rw);
    opts.plsqlExpression = tag % 16 == kValue || tag % 16 == kCondition || tag % 16 == kNegated;
    s_.clearAccess();
    sql::SqlError ce;
    if (tag % 16 == kDml) {
      sql::Statement st;
      st.text = text;
      ce = sql::compileStatement(st, s_.catalogue(), ctx, opts, p->compiled);
    } else {
      ce = sql::compileQuery(text, s_.catalogue(), ctx, opts, p->compiled);
    }
    if (ce) {
      compileFailure_ = true;
      std::string msg = ce.text;
      // An error that is already ORA-06550 is passed on as it is; other messages are wrapped with
      // the position in the unit, so the position is not given twice.
      if (ce.code == 6550)
        return OraError(ce.code, msg);
      return OraError(6550, "ORA-06550: " + u_.where(token) + ":\nPL/SQL: " + msg);
    }
    // An expression with a comma at its top level would compile as a select list of two columns; a
    // value must have exactly one.
    if (tag % 16 == kValue && p->compiled.columns.size() != 1)
      return pls(token, "PLS-00103: an expression was expected");
    // The front end reports parameters in the order it numbers them. Aliases are turned back into
    // the names valueOf() knows, while a plain variable's name stands for itself. bindAll() relies
    // on this list having the same order as the statement's parameters.
    for (const std::string& name : p->compiled.parameters) {
      std::string logical = name;
      for (const auto& a : rw.aliases)
        if (a.first == name)
          logical = a.second;
      p->logical.push_back(logical);
    }
    // Merely noted here. bindAll() raises ORA-04091 when the statement is about to run, so a
    // statement the trigger compiles but does not reach raises nothing.
    if (mutating_ != nullptr) {
      for (const sql::QualifiedName& o : p->compiled.objects)
        p->mutating = p->mutating || (o.owner == mutating_->owner && o.name == mutating_->name);
      if (p->compiled.target.name == mutating_->name &&
          p->compiled.target.owner == mutating_->owner)
        p->mutating = true;
    }
    if (OraError e = s_.prepareUserSql(p->compiled.sqliteText, &p->stmt, &p->rights)) {
      compileFailure_ = true;
      return OraError(6550, "ORA-06550: " + u_.where(token) + ":\nPL/SQL: " + messageOf(e));
    }
    // The raw pointer is taken before the unique_ptr moves into the map. It stays valid, because
    // the object itself does not move and the cache keeps it.
    out = p.get();
    (*cache_)[{key, tag}] = std::move(p);
    return {};
  }

  OraError bindAll(Prepared& p) {
    // Tested before anything is bound or stepped, so the trigger's statement does not touch the
    // table that is being changed.
    if (p.mutating) {
      return OraError(4091, "ORA-04091: table " + mutating_->owner + "." + mutating_->name +
                                " is mutating, trigger/function may not see it");
    }
    // A cached statement may still stand where its last run left it, and SQLite refuses to bind to
    // one that has been stepped and not reset. Clearing sets the old parameters to NULL.
    sqlite3_reset(p.stmt);
    sqlite3_clear_bindings(p.stmt);
    for (size_t i = 0; i < p.logical.size(); ++i) {
      Value v;
      OraType t;
      if (OraError e = valueOf(p.logical[i], v, t))
        return e;
      // Places in `logical` count from 0, SQLite's parameters from 1.
      v.bind(p.stmt, static_cast<int>(i + 1));
    }
    return {};
  }

  int step(Prepared& p) {
    // The scope applies this statement's rights for the length of one step and ends on return, so
    // nothing else runs under them.
    Session::UserSqlScope judged(s_, p.rights.get());
    return sqlite3_step(p.stmt);
  }

  // ---- expressions ----
  // A literal or a lone variable, without SQL.
  bool simple(Range r, Value& out, OraType& type) {
    // A shortcut that saves compiling and stepping a statement for literals and single variables,
    // which make up much of ordinary code. False is no error: the caller then goes through SQL,
    // which reports whatever is wrong.
    if (r.end != r.begin + 1) {
      // The tokens `-` and `5` are two, so a negative literal gets its own test before longer
      // expressions are turned away.
      if (r.end == r.begin + 2 && u_.tokens[r.begin].kind == sql::TokenKind::Symbol &&
          u_.tokens[r.begin].text == "-" && u_.tokens[r.begin + 1].kind == sql::TokenKind::Number) {
        sql::Decimal d;
        if (sql::parseDecimal(u_.tokens[r.begin + 1].text, d) != 0)
          return false;
        out = decimalValue(sql::negateDecimal(d));
        type = sql::numberType();
        return true;
      }
      return false;
    }
    const sql::Token& k = u_.tokens[r.begin];
    switch (k.kind) {
      case sql::TokenKind::Number: {
        sql::Decimal d;
        if (sql::parseDecimal(k.text, d) != 0)
          return false;
        out = decimalValue(d);
        type = sql::numberType();
        return true;
      }
      case sql::TokenKind::String:
        out = textValue(k.text);
        type = sql::varchar2Type(static_cast<int32_t>(k.text.size()));
        return true;
      case sql::TokenKind::Word: {
        if (k.text == "NULL") {
          out = Value{};
          type = sql::varchar2Type(0);
          return true;
        }
        Variable* v = find(k.text);
        // Booleans, records and cursor variables go the long way, where rewrite() gives them their
        // special form or their error.
        if (v == nullptr || v->record || v->boolean || v->cursorVariable)
          return false;
        out = v->value;
        type = v->type;
        return true;
      }
      default:
        return false;
    }
  }

  // `r` must be the range stored in the unit and not a copy, because its address becomes the cache
  // key.
  OraError evalAt(const Range& r, size_t token, Value& out, OraType& type) {
    if (simple(r, out, type))
      return {};
    Prepared* p = nullptr;
    if (OraError e = compile(&r, kValue, r, {}, token, p))
      return e;
    return runValue(*p, out, type);
  }

  OraError runValue(Prepared& p, Value& out, OraType& type) {
    if (OraError e = bindAll(p))
      return e;
    int rc = step(p);
    if (rc != SQLITE_ROW) {
      // No row at all is reported as no data found. Either way the statement is reset before
      // returning, so it does not stay open in the cache.
      OraError f = rc == SQLITE_DONE ? OraError(kNoData) : s_.userSqlFailure(rc);
      sqlite3_reset(p.stmt);
      return f;
    }
    // Copied before the reset below, which ends the life of the column's memory.
    out = Value::fromColumn(p.stmt, 0);
    type = p.compiled.columns[0].type;
    sqlite3_reset(p.stmt);
    return {};
  }

  // A condition: true, false, or (with `unknown`) neither.
  OraError condition(const Range& r, size_t token, bool& result, bool* unknown = nullptr) {
    Prepared* p = nullptr;
    if (OraError e = compile(&r, kCondition, r, {}, token, p))
      return e;
    if (OraError e = bindAll(*p))
      return e;
    int rc = step(*p);
    sqlite3_reset(p->stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      return s_.userSqlFailure(rc);
    result = rc == SQLITE_ROW;
    if (unknown != nullptr) {
      *unknown = false;
      if (!result) {
        Prepared* n = nullptr;
        if (OraError e = compile(&r, kNegated, r, {}, token, n))
          return e;
        if (OraError e = bindAll(*n))
          return e;
        int nrc = step(*n);
        sqlite3_reset(n->stmt);
        if (nrc != SQLITE_ROW && nrc != SQLITE_DONE)
          return s_.userSqlFailure(nrc);
        *unknown = nrc != SQLITE_ROW;
      }
    }
    return {};
  }

  // ---- assignment ----
  OraError assignTo(const Target& t, const Value& v, const OraType& from) {
    // Sends a value to where the target points: a column of the trigger's new row, a host
    // variable, a record field or a plain variable. The last three end in store(), which checks
    // and converts. Records as a whole are refused here; assignRow() handles them.
    if (t.bind) {
      if (isTrigger() && t.parts.size() == 2 &&
          (t.parts[0] == u_.trigger.newName || t.parts[0] == u_.trigger.oldName)) {
        // :old cannot be assigned at all, and :new needs a row, which a statement trigger does not
        // have.
        if (t.parts[0] != u_.trigger.newName || row_ == nullptr)
          return pls(t.token,
                     "PLS-00049: bad bind variable '" + t.parts[0] + "." + t.parts[1] + "'");
        if (!rowWritable_) {
          return OraError(4084, "ORA-04084: cannot change NEW values for this trigger type");
        }
        for (size_t i = 0; i < row_->columns.size(); ++i) {
          if (row_->columns[i] != t.parts[1])
            continue;
          Value conv;
          if (OraError e = convertValue(s_, v, from, row_->types[i], conv))
            return e;
          row_->newValues[i] = std::move(conv);
          // Tells the statement that fired the trigger which columns were given new values. Value
          // and flag are set together, and just after the conversion to the column's type has
          // worked.
          row_->changed[i] = true;
          return {};
        }
        return pls(t.token, "PLS-00049: bad bind variable '" + t.parts[0] + "." + t.parts[1] + "'");
      }
      if (t.parts.size() != 1 || isTrigger())
        return pls(t.token, "PLS-00049: bad bind variable '" + t.parts[0] + "'");
      Variable* hv = find(":" + t.parts[0]);
      if (hv == nullptr)
        return OraError(kNotAllBound);
      return store(*hv, v, from, t.token);
    }
    std::string name = t.parts[0];
    if (t.parts.size() == 2)
      name += "." + t.parts[1];
    Variable* var = find(name);
    if (var == nullptr) {
      // When the first part is known, the second is what is missing, which is a different message
      // from an undeclared name.
      if (t.parts.size() == 2 && find(t.parts[0]) != nullptr)
        return pls(t.token, "PLS-00302: component '" + t.parts[1] + "' must be declared");
      return undeclared(t.token, name);
    }
    if (var->record)
      return pls(t.token, "PLS-00382: expression is of wrong type");
    return store(*var, v, from, t.token);
  }

  // The common end of assignments. The value is converted into a separate object first, so a
  // failed conversion leaves the variable with its old value. NOT NULL is tested on the converted
  // value, and `assigned` is set last, when the variable has really changed.
  OraError store(Variable& var, const Value& v, const OraType& from, size_t token) {
    if (var.constant) {
      return pls(token,
                 "PLS-00363: expression '" + var.name + "' cannot be used as an assignment target");
    }
    Value conv;
    if (OraError e = convertValue(s_, v, from, var.type, conv))
      return e;
    if (var.notNull && conv.isNull())
      return valueError();
    var.value = std::move(conv);
    var.assigned = true;
    return {};
  }

  Variable* targetVariable(const Target& t) {
    // A two-part target with a colon, such as :new.sal, has no Variable and gives null. Callers
    // treat this as "not a variable" and let assignTo() decide whether it is allowed.
    if (t.bind)
      return t.parts.size() == 1 ? find(":" + t.parts[0]) : nullptr;
    std::string name = t.parts[0];
    if (t.parts.size() == 2)
      name += "." + t.parts[1];
    return find(name);
  }

  // Assigns a row's values to INTO targets: one record, or one target per column.
  OraError assignRow(const std::vector<Target>& targets,
                     const std::vector<sql::ResultColumn>& columns,
                     const std::vector<Value>& values, size_t token) {
    // A single target that is a record takes the whole row, field by field in column order; the
    // number of fields must match. In both forms values are stored from left to right, so a
    // failure in the middle leaves the earlier targets changed.
    if (targets.size() == 1 && !targets[0].bind) {
      Variable* r = targetVariable(targets[0]);
      if (r != nullptr && r->record) {
        if (r->fields.size() != columns.size())
          return pls(token,
                     "PLS-00394: wrong number of values in the INTO list of a FETCH "
                     "statement");
        std::vector<std::string> fields = r->fields;
        std::string rec = r->name;
        for (size_t i = 0; i < fields.size(); ++i) {
          Variable* f = find(rec + "." + fields[i]);
          if (f == nullptr)
            return undeclared(token, rec + "." + fields[i]);
          if (OraError e = store(*f, values[i], columns[i].type, token))
            return e;
        }
        return {};
      }
    }
    if (targets.size() != columns.size()) {
      return pls(token, targets.size() < columns.size()
                            ? "PLS-00394: too many values in the INTO list"
                            : "PLS-00394: not enough values in the INTO list");
    }
    for (size_t i = 0; i < targets.size(); ++i) {
      if (OraError e = assignTo(targets[i], values[i], columns[i].type))
        return e;
    }
    return {};
  }

  // ---- declarations ----
  OraError resolveType(const TypeSpec& t, size_t token, OraType& out, bool& boolean) {
    boolean = false;
    switch (t.kind) {
      case TypeSpec::Kind::Scalar:
        out = t.scalar;
        return {};
      case TypeSpec::Kind::Boolean:
        // BOOLEAN is reported as NUMBER plus a flag; the caller copies the flag to the variable,
        // whose value is then 1, 0 or NULL.
        out = sql::numberType();
        boolean = true;
        return {};
      case TypeSpec::Kind::Anchored: {
        if (t.parts.size() == 1) {
          Variable* v = find(t.parts[0]);
          if (v == nullptr || v->record)
            return undeclared(token, t.parts[0]);
          out = v->type;
          boolean = v->boolean;
          return {};
        }
        if (t.parts.size() == 2) {
          // X.Y%TYPE may mean a record field or a package variable as well as a table's column.
          // The variable is tried first, so a record hides a table of the same name.
          if (Variable* v = find(t.parts[0] + "." + t.parts[1])) {
            out = v->type;
            return {};
          }
        }
        std::vector<sql::ResultColumn> cols;
        sql::QualifiedName table;
        // The last part is the column and the one before it the table: in SCOTT.EMP.SAL index 1 is
        // EMP, and index 0 is the owner.
        table.name = t.parts[t.parts.size() - 2];
        if (t.parts.size() == 3)
          table.owner = t.parts[0];
        if (OraError e = tableColumns(table, token, cols))
          return e;
        for (const sql::ResultColumn& c : cols) {
          if (c.name == t.parts.back()) {
            out = c.type;
            // A variable of a column's type does not inherit the column's NOT NULL, so it may
            // start out empty.
            out.nullable = true;
            return {};
          }
        }
        return pls(token, "PLS-00302: component '" + t.parts.back() + "' must be declared");
      }
      default:
        return pls(token, "PLS-00382: expression is of wrong type");
    }
  }

  OraError tableColumns(const sql::QualifiedName& table, size_t token,
                        std::vector<sql::ResultColumn>& out) {
    sql::CatalogueObject obj;
    s_.clearAccess();
    // Looked up on behalf of the unit's owner, like the unit's SQL. An unknown table is reported
    // as an undeclared identifier with the name as it was written.
    if (!s_.catalogue().findObject(owner_, table.owner, table.name, obj)) {
      return undeclared(token, table.owner.empty() ? table.name : table.owner + "." + table.name);
    }
    out.clear();
    for (const sql::CatalogueColumn& c : obj.columns) {
      sql::OraType t = c.type;
      t.nullable = true;
      out.push_back(sql::ResultColumn{c.name, t});
    }
    return {};
  }

  // Declarations are made one after the other, so an initial value can use what was declared
  // before it. Each pushes onto its stack; on failure nothing is taken back here, because the
  // caller releases the scope.
  OraError declare(const Declaration& d) {
    switch (d.kind) {
      case Declaration::Kind::Exception:
        exceptions_.push_back(ExceptionName{d.name, &d, 0});
        return {};
      case Declaration::Kind::ExceptionInit: {
        ExceptionName* x = findException(d.name);
        if (x == nullptr)
          return undeclared(d.token, d.name);
        x->code = d.code;
        return {};
      }
      case Declaration::Kind::Cursor: {
        CursorState c;
        c.name = d.name;
        c.declaration = &d;
        cursors_.push_back(std::move(c));
        return {};
      }
      case Declaration::Kind::Variable:
        break;
    }
    if (d.type.kind == TypeSpec::Kind::RowType) {
      std::vector<sql::ResultColumn> cols;
      if (OraError e = rowType(d.type, d.token, cols))
        return e;
      pushRecord(d.name, cols);
      return {};
    }
    OraType type;
    bool boolean = false;
    if (OraError e = resolveType(d.type, d.token, type, boolean))
      return e;
    Value init;
    OraType from = type;
    if (!d.init.empty()) {
      // A boolean's initial value is a condition and not an SQL expression. An unknown result
      // leaves the variable NULL.
      if (boolean) {
        bool r = false, unknown = false;
        if (OraError e = condition(d.init, d.token, r, &unknown))
          return e;
        if (!unknown)
          init = integerValue(r ? 1 : 0);
        from = sql::numberType();
      } else if (OraError e = evalAt(d.init, d.token, init, from)) {
        return e;
      }
    }
    // Pushed after its initial value has been computed, so the same name inside that expression
    // still means the outer variable.
    Variable& v = push(d.name, type);
    v.boolean = boolean;
    v.notNull = d.notNull;
    // Runs without an initial value too, so a NOT NULL variable that was given none fails with
    // ORA-06502. `constant` is set afterwards because store() refuses to write to a constant, even
    // for the first time.
    if (OraError e = store(v, init, from, d.token))
      return e;
    v.constant = d.constant;
    return {};
  }

  OraError rowType(const TypeSpec& t, size_t token, std::vector<sql::ResultColumn>& cols) {
    if (t.parts.size() == 1) {
      if (CursorState* c = findCursor(t.parts[0])) {
        // The query sees the cursor's parameters (NULL here: only its columns matter).
        const Declaration* d = c->declaration;
        // The cursor's query may use its parameters, so they are pushed as variables for the time
        // of compiling and cut off again, also after an error. The compiled statement is kept
        // under the same key that OPEN uses, so the query is compiled once for both.
        Marks m = mark();
        OraError e;
        for (const Declaration::Parameter& prm : d->parameters) {
          OraType type;
          bool boolean = false;
          if ((e = resolveType(prm.type, token, type, boolean)))
            break;
          push(prm.name, type);
        }
        Prepared* p = nullptr;
        if (!e)
          e = compile(&d->query, kQuery, d->query, {}, token, p);
        vars_.resize(m.vars);
        if (e)
          return e;
        cols = p->compiled.columns;
        for (auto& col : cols)
          col.type.nullable = true;
        return {};
      }
    }
    sql::QualifiedName table;
    table.name = t.parts.back();
    if (t.parts.size() >= 2)
      table.owner = t.parts[t.parts.size() - 2];
    return tableColumns(table, token, cols);
  }

  // ---- running ----
  struct Marks {
    // The heights of the three stacks when a scope began. release() cuts the stacks back to them,
    // which ends the scope.
    size_t vars, cursors, exceptions;
  };
  Marks mark() const { return {vars_.size(), cursors_.size(), exceptions_.size()}; }
  void release(const Marks& m) {
    vars_.resize(m.vars);
    cursors_.resize(m.cursors);
    exceptions_.resize(m.exceptions);
  }

  bool handles(const Handler& h, const OraError& e) {
    for (const std::string& n : h.exceptions) {
      if (n == "OTHERS")
        return true;
      // Declared exceptions are tried before the predefined ones, so a block that declares its own
      // NO_DATA_FOUND hides Oracle's. An exception with an Oracle code matches by that code; one
      // without must also be the very declaration that was raised.
      if (ExceptionName* x = findException(n)) {
        if (x->code != 0 ? e.code == x->code
                         : (e.code == kUserException && raisedUser_ == x->declaration))
          return true;
        continue;
      }
      int32_t code = predefinedCode(n);
      if (code != 0 && e.code == code)
        return true;
    }
    return false;
  }

  OraError runBlock(const Block& b, Flow& flow) {
    // Counts the block for as long as it runs and takes it off again on whichever path it is left.
    struct Depth {
      int& d;
      explicit Depth(int& x) : d(x) { ++d; }
      ~Depth() { --d; }
    } depth(depth_);
    if (depth_ > 200)
      return OraError(6500, "ORA-06500: PL/SQL: storage error");
    // From here on the block's names live above these marks. They are released after the handlers
    // have run, so the handlers still see the block's variables and cursors.
    Marks m = mark();
    OraError e;
    for (const Declaration& d : b.declarations) {
      if ((e = declare(d)))
        break;
    }
    // An error in the declarations is not handled by this block's handlers.
    if (e) {
      release(m);
      return e;
    }
    e = run(b.body, flow);
    // Errors from compiling are passed up unhandled, as Oracle would not have started the block.
    // For the rest the first matching handler is used, in the order written.
    if (e && !compileFailure_) {
      for (const Handler& h : b.handlers) {
        if (!handles(h, e))
          continue;
        // The outer error is put back when the handler ends, so SQLCODE and a bare RAISE in a
        // surrounding handler mean that handler's own error again.
        OraError saved = current_;
        current_ = e;
        raisedUser_ = e.code == kUserException ? raisedUser_ : nullptr;
        flow = Flow::Normal;
        // What the handler returns replaces the error: success ends it, and a new or repeated
        // error goes to the enclosing block. The loop is left right after, so a block's handlers
        // do not handle each other's errors.
        e = run(h.body, flow);
        current_ = saved;
        break;
      }
    }
    release(m);
    return e;
  }

  // Stops at the first error or as soon as a statement changes the flow. `flow` is left as it is
  // for the caller, which knows whether a loop or a block is being left.
  OraError run(const std::vector<Statement>& list, Flow& flow) {
    for (const Statement& st : list) {
      if (OraError e = exec(st, flow))
        return e;
      if (flow != Flow::Normal)
        return {};
    }
    return {};
  }

  // One pass of a loop's body. EXIT is used up here by setting the flow back to Normal; RETURN
  // stays in `flow`. In both cases `stop` tells the loop to end.
  OraError loop(const std::vector<Statement>& body, Flow& flow, bool& stop) {
    stop = false;
    if (OraError e = run(body, flow))
      return e;
    if (flow == Flow::Exit) {
      flow = Flow::Normal;
      stop = true;
    } else if (flow == Flow::Return) {
      stop = true;
    }
    return {};
  }

  OraError noChanges(size_t token) {
    // A function called from SQL must not change the database while that SQL runs, so DML, COMMIT
    // and ROLLBACK ask here first and get ORA-06571.
    if (!fromSql_)
      return {};
    (void)token;
    return OraError(
        6571, "ORA-06571: Function " + u_.name.name + " does not guarantee not to update database");
  }

  OraError exec(const Statement& st, Flow& flow) {
    switch (st.kind) {
      case K::Null:
        return {};
      case K::Assign: {
        const Target& t = st.targets[0];
        Variable* var = targetVariable(t);
        // A boolean target takes a condition on its right side, which cannot be evaluated as an
        // SQL value; unknown is stored as NULL.
        if (var != nullptr && var->boolean) {
          bool r = false, unknown = false;
          if (OraError e = condition(st.exprs[0], st.token, r, &unknown))
            return e;
          Value v = unknown ? Value{} : integerValue(r ? 1 : 0);
          return store(*var, v, sql::numberType(), st.token);
        }
        Value v;
        OraType type;
        if (OraError e = evalAt(st.exprs[0], st.token, v, type))
          return e;
        return assignTo(t, v, type);
      }
      case K::If: {
        // Conditions are evaluated in order until one is true, so later ones may depend on earlier
        // ones having failed. An unknown condition counts as not true and moves on.
        for (size_t i = 0; i < st.exprs.size(); ++i) {
          bool r = false;
          if (OraError e = condition(st.exprs[i], st.token, r))
            return e;
          if (r)
            return run(st.branches[i], flow);
        }
        return run(st.elseBranch, flow);
      }
      case K::Loop:
        for (;;) {
          bool stop = false;
          if (OraError e = loop(st.body, flow, stop))
            return e;
          if (stop)
            return {};
        }
      case K::While:
        for (;;) {
          bool r = false;
          if (OraError e = condition(st.exprs[0], st.token, r))
            return e;
          if (!r)
            return {};
          bool stop = false;
          if (OraError e = loop(st.body, flow, stop))
            return e;
          if (stop)
            return {};
        }
      case K::ForRange: {
        Value lo, hi;
        OraType lt, ht;
        if (OraError e = evalAt(st.exprs[0], st.token, lo, lt))
          return e;
        if (OraError e = evalAt(st.exprs[1], st.token, hi, ht))
          return e;
        double l = 0, h = 0;
        if (lo.isNull() || hi.isNull() || !numberOf(lo, l) || !numberOf(hi, h))
          return valueError();
        // The bounds are evaluated once, before the loop, and rounded to integers: 1.5 .. 3.4 runs
        // from 2 to 3. When the lower bound is above the upper one the body does not run, and
        // REVERSE keeps the same two bounds and walks down.
        int64_t a = std::llround(l), b = std::llround(h);
        Marks m = mark();
        push(st.name, sql::integerType());
        OraError e;
        for (int64_t i = st.reverse ? b : a; st.reverse ? i >= a : i <= b; st.reverse ? --i : ++i) {
          // Taken anew on each pass, since the body may have pushed variables and moved the stack.
          // The index is marked constant so that assigning to it in the body fails with PLS-00363.
          Variable* v = &vars_[m.vars];
          v->value = integerValue(i);
          v->constant = true;
          bool stop = false;
          if ((e = loop(st.body, flow, stop)) || stop)
            break;
        }
        release(m);
        return e;
      }
      case K::ForCursor:
        return forCursor(st, flow);
      case K::Exit:
        if (!st.exprs.empty()) {
          bool r = false;
          if (OraError e = condition(st.exprs[0], st.token, r))
            return e;
          if (!r)
            return {};
        }
        flow = Flow::Exit;
        return {};
      case K::Sql:
        return dml(st);
      case K::SelectInto:
        return selectInto(st);
      case K::Commit:
      case K::Rollback: {
        // A trigger works inside the statement that fired it, so it must not end the transaction
        // under that statement.
        if (isTrigger()) {
          return OraError(4092, std::string("ORA-04092: cannot ") +
                                    (st.kind == K::Commit ? "COMMIT" : "ROLLBACK") +
                                    " in a trigger");
        }
        if (OraError e = noChanges(st.token))
          return e;
        return st.kind == K::Commit ? s_.commit() : s_.rollback();
      }
      case K::Raise: {
        // RAISE without a name passes on the error being handled. A code of 0 means that no
        // handler is running.
        if (st.name.empty()) {
          if (current_.code == 0) {
            return pls(st.token,
                       "PLS-00367: a RAISE statement with no exception name must be "
                       "inside an exception handler");
          }
          return current_;
        }
        if (ExceptionName* x = findException(st.name)) {
          // With EXCEPTION_INIT the exception is simply its Oracle error, so a handler in another
          // unit can catch it by that code. Without one the declaration is recorded, which
          // handles() compares.
          if (x->code != 0)
            return OraError(x->code);
          raisedUser_ = x->declaration;
          return OraError(kUserException, "ORA-06510: PL/SQL: unhandled user-defined exception");
        }
        int32_t code = predefinedCode(st.name);
        if (code == 0)
          return undeclared(st.token, st.name);
        return OraError(code);
      }
      case K::Call:
        return call(st);
      case K::Return: {
        if (u_.kind == Unit::Kind::Function) {
          if (st.exprs.empty()) {
            return pls(st.token,
                       "PLS-00503: RETURN <value> statement required for this return "
                       "from function");
          }
          Value v;
          OraType type;
          if (OraError e = evalAt(st.exprs[0], st.token, v, type))
            return e;
          // Converted to the declared return type at once, so a value that does not fit raises its
          // error inside the function, where its handlers can see it.
          if (OraError e = convertValue(s_, v, type, returnType_, returnValue_))
            return e;
          haveReturn_ = true;
        } else if (!st.exprs.empty()) {
          return pls(st.token,
                     "PLS-00372: In a procedure, RETURN statement cannot contain an "
                     "expression");
        }
        flow = Flow::Return;
        return {};
      }
      case K::Block:
        return runBlock(*st.block, flow);
      case K::OpenFor:
        return openFor(st);
      case K::Open:
        return openCursor(st);
      case K::Fetch: {
        CursorState* c = findCursor(st.name);
        if (c == nullptr)
          return undeclared(st.token, st.name);
        if (!c->open)
          return OraError(1001);
        // Fetching past the last row is no error: %FOUND turns 0, %ROWCOUNT stays and the targets
        // keep their values.
        if (c->next >= c->rows.size()) {
          c->found = 0;
          return {};
        }
        c->found = 1;
        ++c->rowCount;
        const std::vector<Value>& row = c->rows[c->next++];
        return assignRow(st.targets, c->columns, row, st.token);
      }
      case K::Close: {
        CursorState* c = findCursor(st.name);
        if (c == nullptr)
          return undeclared(st.token, st.name);
        if (!c->open)
          return OraError(1001);
        // The rows are freed, but the cursor stays declared and can be opened again.
        c->open = false;
        c->rows.clear();
        return {};
      }
    }
    return {};
  }

  // Runs a compiled query to its end; the rows in memory (the cursor sees the data as it was
  // when it was opened, as Oracle's read consistency gives it).
  OraError allRows(Prepared& p, std::vector<std::vector<Value>>& rows) {
    if (OraError e = bindAll(p))
      return e;
    rows.clear();
    size_t n = p.compiled.columns.size();
    for (;;) {
      int rc = step(p);
      if (rc == SQLITE_DONE)
        break;
      if (rc != SQLITE_ROW) {
        OraError f = s_.userSqlFailure(rc);
        sqlite3_reset(p.stmt);
        return f;
      }
      std::vector<Value> row(n);
      for (size_t i = 0; i < n; ++i)
        row[i] = Value::fromColumn(p.stmt, static_cast<int>(i));
      rows.push_back(std::move(row));
    }
    // The statement goes back to its start as soon as the rows are copied. The same place in the
    // code can then run it again, for example from inside a loop over these rows.
    sqlite3_reset(p.stmt);
    return {};
  }

  OraError cursorArguments(const Declaration& d, const std::vector<Range>& args, size_t token) {
    if (args.size() > d.parameters.size()) {
      return pls(token,
                 "PLS-00306: wrong number or types of arguments in call to '" + d.name + "'");
    }
    // The arguments are evaluated in full before the first parameter is pushed. Otherwise a
    // parameter named like one of the caller's variables would hide it from the arguments that
    // follow.
    std::vector<std::pair<Value, OraType>> values;
    for (size_t i = 0; i < d.parameters.size(); ++i) {
      Value v;
      OraType t;
      if (i < args.size()) {
        if (OraError e = evalAt(args[i], token, v, t))
          return e;
      } else if (!d.parameters[i].defaultValue.empty()) {
        if (OraError e = evalAt(d.parameters[i].defaultValue, token, v, t))
          return e;
      } else {
        return pls(token,
                   "PLS-00306: wrong number or types of arguments in call to '" + d.name + "'");
      }
      values.emplace_back(v, t);
    }
    for (size_t i = 0; i < d.parameters.size(); ++i) {
      OraType type;
      bool boolean = false;
      if (OraError e = resolveType(d.parameters[i].type, token, type, boolean))
        return e;
      Variable& var = push(d.parameters[i].name, type);
      if (OraError e = store(var, values[i].first, values[i].second, token))
        return e;
      // Set after store(), which would refuse a constant. The parameters remain on the stack for
      // the query to use; the caller cuts them off.
      var.constant = true;
    }
    return {};
  }

  OraError forCursor(const Statement& st, Flow& flow) {
    Marks m = mark();
    Prepared* p = nullptr;
    OraError e;
    // Without a cursor name the loop has its own SELECT, and otherwise it runs a declared cursor
    // with arguments. Both read the rows in full before the first pass, so the body may change or
    // commit the tables it loops over.
    if (st.callee.empty()) {
      e = compile(&st.sql, kQuery, st.sql, {}, st.token, p);
    } else {
      CursorState* c = findCursor(st.callee[0]);
      if (c == nullptr)
        return undeclared(st.token, st.callee[0]);
      if (c->open)
        return OraError(6511, "ORA-06511: PL/SQL: cursor already open");
      const Declaration& d = *c->declaration;
      e = cursorArguments(d, st.exprs, st.token);
      if (!e)
        e = compile(&d.query, kQuery, d.query, {}, st.token, p);
    }
    std::vector<std::vector<Value>> rows;
    if (!e)
      e = allRows(*p, rows);
    if (e) {
      release(m);
      return e;
    }
    std::vector<sql::ResultColumn> cols = p->compiled.columns;
    for (auto& c : cols)
      c.type.nullable = true;
    pushRecord(st.name, cols);
    // pushRecord() has just put the fields on top of the stack in column order, so the first field
    // lies that many places below the top. An index is kept and not a pointer, because the body
    // may push.
    size_t base = vars_.size() - cols.size();
    for (const std::vector<Value>& row : rows) {
      for (size_t i = 0; i < cols.size(); ++i)
        vars_[base + i].value = row[i];
      bool stop = false;
      if ((e = loop(st.body, flow, stop)) || stop)
        break;
    }
    release(m);
    return e;
  }

  OraError openCursor(const Statement& st) {
    CursorState* c = findCursor(st.name);
    if (c == nullptr)
      return undeclared(st.token, st.name);
    if (c->open)
      return OraError(6511, "ORA-06511: PL/SQL: cursor already open");
    const Declaration& d = *c->declaration;
    std::string name = c->name;
    Marks m = mark();
    OraError e = cursorArguments(d, st.exprs, st.token);
    Prepared* p = nullptr;
    if (!e)
      e = compile(&d.query, kQuery, d.query, {}, st.token, p);
    std::vector<std::vector<Value>> rows;
    if (!e)
      e = allRows(*p, rows);
    // The parameters were needed just while the query ran. The cursor's state is changed below
    // this point, so a failed OPEN leaves it closed.
    vars_.resize(m.vars);
    if (e)
      return e;
    c = findCursor(name);
    c->open = true;
    c->rows = std::move(rows);
    c->columns = p->compiled.columns;
    c->next = 0;
    c->rowCount = 0;
    c->found = -1;
    return {};
  }

  OraError openFor(const Statement& st) {
    Variable* v = find(st.name);
    if (v == nullptr)
      return undeclared(st.token, st.name);
    if (!v->cursorVariable)
      return pls(st.token, "PLS-00382: expression is of wrong type");
    if (v->cursorArea == nullptr)
      return OraError(kInvalidCursor);
    // The rows of an OPEN ... FOR go to a cursor of the host program, not into memory here. The
    // statement is therefore compiled afresh and kept out of the cache, since it will belong to
    // that cursor.
    Cursor* target = v->cursorArea;
    Rewritten rw;
    if (OraError e = rewrite(st.sql, rw))
      return e;
    Prepared p;
    sql::SessionContext ctx = s_.context();
    ctx.user = owner_;
    sql::CompileOptions opts = options(rw);
    s_.clearAccess();
    if (sql::SqlError ce = sql::compileQuery(rw.text, s_.catalogue(), ctx, opts, p.compiled)) {
      compileFailure_ = true;
      return OraError(6550, "ORA-06550: " + u_.where(st.token) + ":\nPL/SQL: " + ce.text);
    }
    for (const std::string& name : p.compiled.parameters) {
      std::string logical = name;
      for (const auto& a : rw.aliases)
        if (a.first == name)
          logical = a.second;
      p.logical.push_back(logical);
    }
    if (OraError e = s_.prepareUserSql(p.compiled.sqliteText, &p.stmt, &p.rights))
      return e;
    if (OraError e = bindAll(p))
      return e;
    target->installResultSet(p.stmt, p.compiled.columns, p.rights);
    // The cursor now owns the statement; without this line the destructor of `p` would finalize it
    // under the cursor.
    p.stmt = nullptr;
    return {};
  }

  OraError selectInto(const Statement& st) {
    Prepared* p = nullptr;
    // The query is put together from the two ranges around its INTO clause, which SQL does not
    // know.
    if (OraError e = compile(&st.sql, kQueryTail, st.sql, st.sqlTail, st.token, p))
      return e;
    if (OraError e = bindAll(*p))
      return e;
    int rc = step(*p);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(p->stmt);
      sqlRowCount_ = 0;
      sqlFound_ = 0;
      return OraError(kNoData);
    }
    if (rc != SQLITE_ROW) {
      OraError f = s_.userSqlFailure(rc);
      sqlite3_reset(p->stmt);
      return f;
    }
    size_t n = p->compiled.columns.size();
    std::vector<Value> row(n);
    // Copied before the second step, which moves the statement off this row.
    for (size_t i = 0; i < n; ++i)
      row[i] = Value::fromColumn(p->stmt, static_cast<int>(i));
    // A second step is the way to learn whether there was more than one row. The targets are
    // assigned after it, so with ORA-01422 they keep their old values.
    rc = step(*p);
    sqlite3_reset(p->stmt);
    if (rc == SQLITE_ROW) {
      sqlRowCount_ = 2;
      sqlFound_ = 1;
      return OraError(kExactFetch,
                      "ORA-01422: exact fetch returns more than requested number "
                      "of rows");
    }
    if (rc != SQLITE_DONE)
      return s_.userSqlFailure(rc);
    sqlRowCount_ = 1;
    sqlFound_ = 1;
    return assignRow(st.targets, p->compiled.columns, row, st.token);
  }

  OraError dml(const Statement& st) {
    if (OraError e = noChanges(st.token))
      return e;
    Prepared* p = nullptr;
    if (OraError e = compile(&st.sql, kDml, st.sql, {}, st.token, p))
      return e;
    if (OraError e = bindAll(*p))
      return e;
    uint32_t rows = 0;
    // runDml() may have to bind the same parameters to statements it derives for the triggers, so
    // it gets a function instead of bound values. The binder reads the variables whenever it is
    // called, and `p` stays valid because the cache holds it.
    auto binder = [this, p](sqlite3_stmt* stmt) -> OraError {
      sqlite3_reset(stmt);
      for (size_t i = 0; i < p->logical.size(); ++i) {
        Value v;
        OraType t;
        if (OraError e = valueOf(p->logical[i], v, t))
          return e;
        v.bind(stmt, static_cast<int>(i + 1));
      }
      return {};
    };
    if (OraError e = runDml(s_, p->compiled, p->stmt, p->rights, binder, rows))
      return e;
    // Updated after success, so a failed statement leaves SQL%ROWCOUNT and SQL%FOUND as the one
    // before it set them. No row touched is no error, just %FOUND false.
    sqlRowCount_ = rows;
    sqlFound_ = rows > 0 ? 1 : 0;
    return {};
  }

  // ---- calls ----
  OraError call(const Statement& st);
  OraError chooseOverload(const Statement& st, const std::vector<const Callee*>& fitting,
                          const Callee*& out);
};

// ---- stored code ---------------------------------------------------------------------------

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::optional<ObjectRow> findCodeObject(Session& s, const std::string& owner,
                                        const std::string& name,
                                        std::initializer_list<const char*> types) {
  std::string o = owner, n = name;
  // Follows synonyms from object to object until one has a wanted type. The limit of 16 steps ends
  // a chain of synonyms that leads back to itself.
  for (int depth = 0; depth < 16; ++depth) {
    auto rows = s.store().findObjects(o, n);
    if (rows.empty())
      return std::nullopt;
    for (const ObjectRow& r : rows)
      for (const char* t : types)
        if (r.type == t)
          return r;
    const ObjectRow& r = rows.front();
    if (r.type != "SYNONYM")
      return std::nullopt;
    std::string to, tn;
    if (!s.store().synonymTarget(r.id, to, tn))
      return std::nullopt;
    o = to;
    n = tn;
  }
  return std::nullopt;
}

// A subprogram found for a call: its unit and whose it is.
struct Callee {
  std::shared_ptr<const Unit> unit;
  std::string owner;
  std::string package;
  ObjectRow object;
};

// The subprograms of one name in a package body (overloads: several).
OraError packagedUnits(Session& s, const ObjectRow& pkg, const std::string& name,
                       std::vector<std::shared_ptr<const Unit>>& out) {
  // The code of a package's subprograms is in its body; a header alone gives ORA-06508 when
  // something in it is called.
  auto body = s.store().findObject(pkg.owner, pkg.name, "PACKAGE BODY");
  if (!body)
    return OraError(6508, "ORA-06508: PL/SQL: could not find program unit being called");
  sql::Statement code;
  // The stored source begins after the word CREATE, which the parser expects, so it is put in
  // front again.
  if (sql::parseStatement("CREATE " + s.store().source(body->id), code)) {
    return OraError(4063, "ORA-04063: package body " + pkg.owner + "." + pkg.name + " has errors");
  }
  // The overloads are added in the body's order, and sqlCallee() counts on that. A name the body
  // lacks leaves the list empty without an error. The subprogram's own first line is handed to the
  // parser, so messages count from there.
  for (const sql::ProcedureDefinition& p : code.procedures) {
    if (upper(p.name) != name)
      continue;
    auto u = std::make_shared<Unit>();
    if (sql::SqlError e = parseUnit(p.sourceText, p.sourceLine, *u))
      return OraError(e.code, e.text);
    out.push_back(std::move(u));
  }
  return {};
}

OraError standaloneUnit(Session& s, const ObjectRow& obj, std::shared_ptr<const Unit>& out) {
  auto u = std::make_shared<Unit>();
  std::string source = s.store().source(obj.id);
  if (sql::SqlError e = parseUnit(source, 1, *u)) {
    return OraError(
        4063, "ORA-04063: " + std::string(obj.type == "FUNCTION" ? "function " : "procedure ") +
                  obj.owner + "." + obj.name + " has errors");
  }
  out = std::move(u);
  return {};
}

// Finds what a call names, as seen from code of `owner` (in `package`).
OraError resolveCallee(Session& s, const std::vector<std::string>& parts, const std::string& owner,
                       const std::string& package, const std::string& caller,
                       std::vector<Callee>& out) {
  // An empty result without an error means that nothing usable was found; the caller turns this
  // into PLS-00201. Overloads give several entries, a standalone subprogram gives one.
  out.clear();
  auto addPackaged = [&](const ObjectRow& pkg, const std::string& name) -> OraError {
    std::vector<std::shared_ptr<const Unit>> units;
    if (OraError e = packagedUnits(s, pkg, name, units))
      return e;
    for (auto& u : units)
      out.push_back(Callee{u, pkg.owner, pkg.name, pkg});
    return {};
  };
  auto addStandalone = [&](const ObjectRow& obj) -> OraError {
    std::shared_ptr<const Unit> u;
    if (OraError e = standaloneUnit(s, obj, u))
      return e;
    out.push_back(Callee{u, obj.owner, "", obj});
    return {};
  };
  // An owner's code sees the owner's objects; others need the execute right. An object without it
  // is treated as not found.
  auto visible = [&](const ObjectRow& o) { return o.owner == owner || s.mayExecute(o, caller); };
  if (parts.size() == 1) {
    // A bare name means first a subprogram of the same package, private ones included since the
    // body is searched, then one in the owner's schema, then one behind a public synonym.
    if (!package.empty()) {
      if (auto pkg = s.store().findObject(owner, package, "PACKAGE")) {
        if (OraError e = addPackaged(*pkg, parts[0]))
          return e;
        if (!out.empty())
          return {};
      }
    }
    auto r = findCodeObject(s, owner, parts[0], {"PROCEDURE", "FUNCTION"});
    if (!r)
      r = findCodeObject(s, "PUBLIC", parts[0], {"PROCEDURE", "FUNCTION"});
    if (r && visible(*r))
      return addStandalone(*r);
    return {};
  }
  if (parts.size() == 2) {
    // A.B is tried as package and subprogram before owner and subprogram, so a visible package
    // hides a schema of the same name.
    auto pkg = findCodeObject(s, owner, parts[0], {"PACKAGE"});
    if (!pkg)
      pkg = findCodeObject(s, "PUBLIC", parts[0], {"PACKAGE"});
    if (pkg && visible(*pkg))
      return addPackaged(*pkg, parts[1]);
    auto r = findCodeObject(s, parts[0], parts[1], {"PROCEDURE", "FUNCTION"});
    if (r && visible(*r))
      return addStandalone(*r);
    return {};
  }
  if (parts.size() == 3) {
    auto pkg = findCodeObject(s, parts[0], parts[1], {"PACKAGE"});
    if (pkg && visible(*pkg))
      return addPackaged(*pkg, parts[2]);
  }
  return {};
}

std::string joined(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i)
    s += (i ? "." : "") + parts[i];
  return s;
}

}  // namespace

// A call's actual argument: a value, or for OUT and IN OUT a place to write back.
struct Actual {
  Value value;
  OraType type;
  // False with no target either means that the argument was left out, and invoke() then uses the
  // formal's default.
  bool haveValue = false;
  Target target;
  bool isTarget = false;
  Cursor* cursorArea = nullptr;
};

// Runs a subprogram with its arguments already bound to formals; what calls, the call block
// and SQL share.
static OraError invoke(Session& s, const Callee& callee, std::vector<Actual>& actuals,
                       Runner* caller, bool fromSql, Value* result, OraType* resultType,
                       std::vector<Value>& outValues, std::vector<OraType>& outTypes,
                       StatementCache* kept = nullptr);

// Among overloads that take the call's arguments by count and name, the one whose argument
// types the actuals have (their families: NUMBER, text, DATE, RAW; NULL fits any), else the one
// they convert to (text to and from the others); PLS-00307 when more than one fits.
OraError Runner::chooseOverload(const Statement& st, const std::vector<const Callee*>& fitting,
                                const Callee*& out) {
  std::vector<int> have(st.exprs.size(), 0);
  for (size_t i = 0; i < st.exprs.size(); ++i) {
    Value v;
    OraType t;
    const Range& r = st.exprs[i];
    if (simple(r, v, t)) {
      // 0 stands for NULL or an unknown type, which fits each formal alike. The other numbers are
      // the type families the formals are compared with.
      have[i] = v.isNull() ? 0 : sql::typeFamily(t.code);
      continue;
    }
    Prepared* p = nullptr;
    // Compiled for its result type alone and not run here. The statement stays in the cache, so
    // the evaluation that follows in call() finds it ready.
    if (!compile(&r, kValue, r, {}, st.token, p) && !p->compiled.columns.empty())
      have[i] = sql::typeFamily(p->compiled.columns[0].type.code);
    compileFailure_ = false;  // the call's own evaluation reports it
  }
  const Callee* exact = nullptr;
  const Callee* converted = nullptr;
  int exactCount = 0, convertedCount = 0;
  for (const Callee* c : fitting) {
    const Unit& u = *c->unit;
    bool same = true, convertible = true;
    for (size_t i = 0; i < st.exprs.size(); ++i) {
      size_t f = i;
      if (!st.argNames[i].empty()) {
        for (size_t k = 0; k < u.arguments.size(); ++k)
          if (u.arguments[k].name == st.argNames[i])
            f = k;
      }
      const Argument& formal = u.arguments[f];
      int want = 0;
      if (formal.type.kind == TypeSpec::Kind::Scalar) {
        want = sql::typeFamily(formal.type.scalar.code);
      } else if (formal.type.kind == TypeSpec::Kind::Anchored) {
        OraType t;
        bool boolean = false;
        if (!resolveType(formal.type, st.token, t, boolean) && !boolean)
          want = sql::typeFamily(t.code);
      }
      if (want == 0 || have[i] == 0 || want == have[i])
        continue;
      same = false;
      // Family 2 is text, the one that converts to and from the others: a NUMBER can go to a
      // VARCHAR2 formal, but not to a DATE.
      if (want != 2 && have[i] != 2)
        convertible = false;
    }
    if (same) {
      exact = c;
      ++exactCount;
    } else if (convertible) {
      converted = c;
      ++convertedCount;
    }
  }
  // A single exact match wins, however many others could be reached by conversion. Convertible
  // ones count just when no overload matches exactly.
  if (exactCount == 1 || (exactCount == 0 && convertedCount == 1)) {
    out = exactCount == 1 ? exact : converted;
    return {};
  }
  if (exactCount == 0 && convertedCount == 0) {
    return pls(st.token, "PLS-00306: wrong number or types of arguments in call to '" +
                             st.callee.back() + "'");
  }
  return pls(st.token,
             "PLS-00307: too many declarations of '" + st.callee.back() + "' match this call");
}

OraError Runner::call(const Statement& st) {
  // Runs a call statement in stages: the built-in subprograms, then finding the candidates by
  // name, picking the one whose arguments fit, evaluating the actuals, running it, and writing OUT
  // values back to the caller's variables.
  const std::string name = joined(st.callee);
  if (name == "RAISE_APPLICATION_ERROR" || name == "DBMS_STANDARD.RAISE_APPLICATION_ERROR") {
    if (st.exprs.size() < 2 || st.exprs.size() > 3) {
      return pls(st.token,
                 "PLS-00306: wrong number or types of arguments in call to "
                 "'RAISE_APPLICATION_ERROR'");
    }
    Value code, msg;
    OraType ct, mt;
    if (OraError e = evalAt(st.exprs[0], st.token, code, ct))
      return e;
    if (OraError e = evalAt(st.exprs[1], st.token, msg, mt))
      return e;
    double c = 0;
    if (!numberOf(code, c))
      return valueError();
    int64_t n = std::llround(c);
    // Oracle reserves -20999 to -20000 for applications. Inside that range the error becomes a
    // real ORA code: -20001 gives the code 20001 and a message that starts with "ORA-20001: ".
    if (n < -20999 || n > -20000) {
      return OraError(21000, "ORA-21000: error number argument to raise_application_error of " +
                                 std::to_string(n) + " is out of range");
    }
    Value text;
    if (OraError e = convertValue(s_, msg, mt, sql::varchar2Type(2048), text))
      return e;
    char head[16];
    std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(-n));
    return OraError(static_cast<int32_t>(-n), head + text.text);
  }
  if (st.callee.size() == 2 && st.callee[0] == "DBMS_OUTPUT") {
    // Output is kept only with SERVEROUTPUT on, which the stand-in's clients never set.
    for (const Range& r : st.exprs) {
      // Evaluated even though the output is dropped, so that an error in an argument, or what a
      // function in it does, still happens.
      Value v;
      OraType t;
      if (OraError e = evalAt(r, st.token, v, t))
        return e;
    }
    return {};
  }
  std::vector<Callee> found;
  // The owner is passed both as the place to look and as the one whose rights count, which is what
  // definer's rights mean for calls.
  if (OraError e = resolveCallee(s_, st.callee, owner_, package_, owner_, found))
    return e;
  if (found.empty())
    return undeclared(st.token, name);
  // The overloads whose arguments fit (count and names).
  std::vector<const Callee*> fitting;
  for (const Callee& c : found) {
    const Unit& u = *c.unit;
    if (u.kind != Unit::Kind::Procedure)
      continue;
    size_t positional = 0;
    bool ok = st.exprs.size() <= u.arguments.size();
    for (size_t i = 0; ok && i < st.exprs.size(); ++i) {
      if (st.argNames[i].empty()) {
        ++positional;
        continue;
      }
      bool known = false;
      for (const Argument& a : u.arguments)
        known = known || a.name == st.argNames[i];
      ok = known;
    }
    // Formals past the positional ones must be named in the call or have a default. For p(a, b
    // DEFAULT 1, c), the call p(1, c => 3) has one positional argument; b has its default and c is
    // named, so it fits.
    for (size_t i = positional; ok && i < u.arguments.size(); ++i) {
      bool given = false;
      for (const std::string& n : st.argNames)
        given = given || n == u.arguments[i].name;
      ok = given || !u.arguments[i].defaultValue.empty();
    }
    if (ok)
      fitting.push_back(&c);
  }
  if (fitting.empty()) {
    return pls(st.token, "PLS-00306: wrong number or types of arguments in call to '" +
                             st.callee.back() + "'");
  }
  const Callee* target = fitting.front();
  if (fitting.size() > 1) {
    if (OraError e = chooseOverload(st, fitting, target))
      return e;
  }
  const Unit& u = *target->unit;
  std::vector<Actual> actuals(u.arguments.size());
  std::vector<bool> given(u.arguments.size(), false);
  for (size_t i = 0; i < st.exprs.size(); ++i) {
    // `i` counts the actuals as written, `f` the formals: they are the same for positional
    // arguments and differ for named ones. The results of the call are kept in the formals' order.
    size_t f = i;
    if (!st.argNames[i].empty()) {
      for (size_t k = 0; k < u.arguments.size(); ++k)
        if (u.arguments[k].name == st.argNames[i])
          f = k;
    }
    given[f] = true;
    const Argument& formal = u.arguments[f];
    Actual& a = actuals[f];
    const Range& r = st.exprs[i];
    bool cursorFormal = formal.type.kind == TypeSpec::Kind::Named;
    // An OUT, IN OUT or cursor argument needs a place and not a value, so the tokens must be a
    // plain name, a placeholder, or two parts joined by a dot.
    if (formal.mode != sql::ArgumentMode::In || cursorFormal) {
      // The actual must be a variable.
      Target t;
      const std::vector<sql::Token>& tk = u_.tokens;
      size_t n = r.end - r.begin;
      bool ok = false;
      if (n == 1 && tk[r.begin].kind == sql::TokenKind::Placeholder) {
        t.bind = true;
        t.parts = {tk[r.begin].text};
        ok = true;
      } else if (n == 1 && (tk[r.begin].kind == sql::TokenKind::Word ||
                            tk[r.begin].kind == sql::TokenKind::QuotedWord)) {
        t.parts = {tk[r.begin].text};
        ok = true;
      } else if (n == 3 && tk[r.begin + 1].kind == sql::TokenKind::Symbol &&
                 tk[r.begin + 1].text == ".") {
        t.bind = tk[r.begin].kind == sql::TokenKind::Placeholder;
        t.parts = {tk[r.begin].text, tk[r.begin + 2].text};
        ok = true;
      }
      t.token = r.begin;
      Variable* v = ok ? targetVariable(t) : nullptr;
      if (cursorFormal) {
        if (v == nullptr || !v->cursorVariable) {
          return pls(st.token, "PLS-00306: wrong number or types of arguments in call to '" +
                                   st.callee.back() + "'");
        }
        a.cursorArea = v->cursorArea;
        continue;
      }
      // In a trigger :new.col is a legal target although no Variable stands behind it; assignTo()
      // makes the final check when the value comes back.
      if (!ok || (v == nullptr && !(t.bind && isTrigger()))) {
        return pls(r.begin, "PLS-00363: expression '" + u_.textOf(r) +
                                "' cannot be used as an assignment target");
      }
      a.target = t;
      a.isTarget = true;
      // IN OUT also carries a value in. An OUT formal gets none and starts as NULL in the callee.
      if (formal.mode == sql::ArgumentMode::InOut) {
        if (OraError e = evalAt(r, st.token, a.value, a.type))
          return e;
        a.haveValue = true;
      }
      continue;
    }
    if (OraError e = evalAt(r, st.token, a.value, a.type))
      return e;
    a.haveValue = true;
  }
  if (OraError e = noChanges(st.token)) {
    (void)e;  // a procedure called from a function called from SQL: checked where it writes
  }
  std::vector<Value> outValues;
  std::vector<OraType> outTypes;
  if (OraError e =
          invoke(s_, *target, actuals, this, fromSql_, nullptr, nullptr, outValues, outTypes))
    return e;
  // Reached after the callee has succeeded, so a failed call leaves the caller's OUT variables as
  // they were. The values are converted once more, to the types of the caller's variables.
  for (size_t i = 0; i < actuals.size(); ++i) {
    if (!actuals[i].isTarget)
      continue;
    if (OraError e = assignTo(actuals[i].target, outValues[i], outTypes[i]))
      return e;
  }
  return {};
}

static OraError invoke(Session& s, const Callee& callee, std::vector<Actual>& actuals,
                       Runner* caller, bool fromSql, Value* result, OraType* resultType,
                       std::vector<Value>& outValues, std::vector<OraType>& outTypes,
                       StatementCache* kept) {
  if (caller != nullptr && caller->depth_ > 50) {
    return OraError(6500, "ORA-06500: PL/SQL: storage error");
  }
  // A call gets a Runner of its own, owned by the callee's owner and package, so none of the
  // caller's variables or cursors are visible in it.
  Runner r(s, callee.unit, callee.owner, callee.package);
  if (kept != nullptr)
    r.cache_ = kept;
  r.depth_ = caller != nullptr ? caller->depth_ + 1 : 0;
  if (!callee.package.empty()) {
    // A packaged subprogram's first call in the session makes its package's state.
    r.package(r.ownPackageKey());
    if (r.pendingPackage_) {
      if (caller != nullptr && r.pendingPackage_.code == kUserException)
        caller->raisedUser_ = r.raisedUser_;
      return r.pendingPackage_;
    }
  }
  // Handed down through nested calls, so a procedure called from a function that SQL called is
  // also kept from writing.
  r.fromSql_ = fromSql;
  const Unit& u = *callee.unit;
  // Formals, in order; a missing argument takes its default.
  for (size_t i = 0; i < u.arguments.size(); ++i) {
    const Argument& formal = u.arguments[i];
    Actual& a = actuals[i];
    if (formal.type.kind == TypeSpec::Kind::Named) {
      Variable& v = r.push(formal.name, sql::numberType());
      v.cursorVariable = true;
      v.cursorArea = a.cursorArea;
      continue;
    }
    OraType type;
    bool boolean = false;
    if (OraError e = r.resolveType(formal.type, u.tokens.size() - 1, type, boolean))
      return e;
    Value v = a.value;
    OraType from = a.type;
    // The default is evaluated in the callee, after the formals before it have been pushed. An OUT
    // argument comes with a target and no value, and so skips the default.
    if (!a.haveValue && !a.isTarget && !formal.defaultValue.empty()) {
      if (OraError e = r.evalAt(formal.defaultValue, formal.defaultValue.begin, v, from))
        return e;
    } else if (!a.haveValue) {
      from = type;
    }
    Variable& var = r.push(formal.name, type);
    var.boolean = boolean;
    if (formal.mode != sql::ArgumentMode::Out) {
      // Written straight into the variable and not through store(), so the caller's value is
      // converted without marking the formal as assigned.
      if (OraError e = convertValue(s, v, from, type, var.value))
        return e;
    }
    // An IN formal is read-only in the body; assigning to it answers PLS-00363.
    var.constant = formal.mode == sql::ArgumentMode::In;
  }
  if (u.kind == Unit::Kind::Function) {
    bool boolean = false;
    if (OraError e = r.resolveType(u.returnType, 0, r.returnType_, boolean))
      return e;
  }
  Flow flow = Flow::Normal;
  if (OraError e = r.runBlock(u.block, flow)) {
    // A user exception is known by its declaration, which the callee's Runner recorded. The caller
    // needs it to match its own handlers, for example for an exception declared in a package.
    if (caller != nullptr && e.code == kUserException)
      caller->raisedUser_ = r.raisedUser_;
    return e;
  }
  if (u.kind == Unit::Kind::Function) {
    if (!r.haveReturn_) {
      return OraError(6503, "ORA-06503: PL/SQL: Function returned without value");
    }
    if (result != nullptr)
      *result = r.returnValue_;
    if (resultType != nullptr)
      *resultType = r.returnType_;
  }
  outValues.assign(u.arguments.size(), Value{});
  outTypes.assign(u.arguments.size(), OraType{});
  for (size_t i = 0; i < u.arguments.size(); ++i) {
    if (u.arguments[i].mode == sql::ArgumentMode::In)
      continue;
    // The block has ended and cut its own variables off the stack, so the name finds the formal
    // again even if the block declared a variable of that name.
    if (Variable* v = r.find(u.arguments[i].name)) {
      outValues[i] = v->value;
      outTypes[i] = v->type;
    }
  }
  return {};
}

// ---- the entry points ------------------------------------------------------------------------

namespace {

Value valueFromBind(const Bind& b, OraType& type) {
  type = sql::numberType();
  Value v;
  // A negative indicator means NULL. The type is still derived from the bind, because the block
  // may assign the variable and the value must then be converted for this buffer.
  if ((b.ind != nullptr && *b.ind < 0) || b.value == nullptr) {
    // One byte of the buffer is kept for the terminator, so 11 bytes give a VARCHAR2(10). A length
    // of -1 ends up as 0, which convertValue() takes as no limit.
    if (b.ftype == OCI7_EXT_STRING)
      type = sql::varchar2Type(std::max(b.length - 1, 0));
    else if (b.ftype == OCI7_EXT_CHARZ)
      type = sql::charType(std::max(b.length - 1, 0));
    else if (b.ftype == OCI7_EXT_VARCHAR2 || b.ftype == OCI7_EXT_LONG)
      type = sql::varchar2Type(b.length);
    else if (b.ftype == OCI7_EXT_CHAR)
      type = sql::charType(std::max(b.length, 0));
    return v;
  }
  switch (b.ftype) {
    case OCI7_EXT_INTEGER:
    case OCI7_EXT_UNSIGNED: {
      int64_t x = 0;
      bool u = b.ftype == OCI7_EXT_UNSIGNED;
      if (b.length == 1) {
        // The length and the signedness decide the value: the single byte 0xFF is 255 as UNSIGNED
        // and -1 as INTEGER. Wider integers are copied with memcpy because the host's buffer need
        // not be aligned.
        x = u ? static_cast<int64_t>(b.value[0]) : static_cast<int8_t>(b.value[0]);
      } else if (b.length == 2) {
        int16_t i;
        uint16_t w;
        std::memcpy(&i, b.value, 2);
        std::memcpy(&w, b.value, 2);
        x = u ? w : i;
      } else if (b.length == 4) {
        int32_t i;
        uint32_t w;
        std::memcpy(&i, b.value, 4);
        std::memcpy(&w, b.value, 4);
        x = u ? static_cast<int64_t>(w) : i;
      } else {
        std::memcpy(&x, b.value, 8);
      }
      return integerValue(x);
    }
    case OCI7_EXT_FLOAT: {
      double d;
      if (b.length == 4) {
        float f;
        std::memcpy(&f, b.value, 4);
        d = f;
      } else {
        std::memcpy(&d, b.value, 8);
      }
      return numberValue(d);
    }
    case OCI7_EXT_STRING:
    case OCI7_EXT_CHARZ: {
      type = b.ftype == OCI7_EXT_CHARZ ? sql::charType(std::max(b.length - 1, 0))
                                       : sql::varchar2Type(std::max(b.length - 1, 0));
      // A negative length means that the host gave none, so the terminator alone ends the string.
      // Otherwise the search stops at the buffer's end, even when no terminator is there.
      size_t n = b.length < 0 ? std::strlen(reinterpret_cast<const char*>(b.value))
                              : strnlen(reinterpret_cast<const char*>(b.value),
                                        static_cast<size_t>(b.length));
      return textValue(std::string(reinterpret_cast<const char*>(b.value), n));
    }
    default: {
      type = b.ftype == OCI7_EXT_CHAR ? sql::charType(std::max(b.length, 0))
                                      : sql::varchar2Type(std::max(b.length, 0));
      size_t n = static_cast<size_t>(std::max(b.valueLength(), 0));
      return textValue(std::string(reinterpret_cast<const char*>(b.value), n));
    }
  }
}

// Writes a host variable's value into its bind's buffer.
OraError writeBack(Session& s, const Bind& b, const Value& v, const OraType& type) {
  if (b.value == nullptr)
    return {};
  // NULL is told through the indicator, which is set to -1. String buffers are emptied as well, so
  // a host that looks just at the buffer sees an empty string; other buffers are not touched.
  if (v.isNull()) {
    if (b.ind != nullptr)
      *b.ind = -1;
    if ((b.ftype == OCI7_EXT_STRING || b.ftype == OCI7_EXT_CHARZ) && b.length > 0)
      b.value[0] = 0;
    return {};
  }
  if (b.ind != nullptr)
    *b.ind = 0;
  switch (b.ftype) {
    case OCI7_EXT_INTEGER:
    case OCI7_EXT_UNSIGNED: {
      sql::Decimal d;
      if (decimalOf(v, d) != 0)
        return OraError(kInvalidNumber);
      int64_t x = 0;
      if (!sql::decimalToInteger(d, x))
        return OraError(kIntegerOverflow);
      bool fits = true;
      // The range follows the buffer's width and signedness: 200 fits one byte as UNSIGNED but not
      // as INTEGER, whose limit is 127, and then kIntegerOverflow is answered.
      switch (b.length) {
        case 1: {
          int8_t i = static_cast<int8_t>(x);
          fits = b.ftype == OCI7_EXT_UNSIGNED ? (x >= 0 && x <= 255) : (x >= -128 && x <= 127);
          std::memcpy(b.value, &i, 1);
          break;
        }
        case 2: {
          int16_t i = static_cast<int16_t>(x);
          fits = b.ftype == OCI7_EXT_UNSIGNED ? (x >= 0 && x <= 65535)
                                              : (x >= INT16_MIN && x <= INT16_MAX);
          std::memcpy(b.value, &i, 2);
          break;
        }
        case 4: {
          int32_t i = static_cast<int32_t>(x);
          fits = b.ftype == OCI7_EXT_UNSIGNED ? (x >= 0 && x <= static_cast<int64_t>(UINT32_MAX))
                                              : (x >= INT32_MIN && x <= INT32_MAX);
          std::memcpy(b.value, &i, 4);
          break;
        }
        default:
          std::memcpy(b.value, &x, 8);
          break;
      }
      if (!fits)
        return OraError(kIntegerOverflow);
      return {};
    }
    case OCI7_EXT_FLOAT: {
      double d = 0;
      if (!numberOf(v, d))
        return OraError(kInvalidNumber);
      if (b.length == 4) {
        float f = static_cast<float>(d);
        std::memcpy(b.value, &f, 4);
      } else {
        std::memcpy(b.value, &d, 8);
      }
      return {};
    }
    default: {
      Value text;
      // Size 0 asks for the full text without a length check; the room in the host's buffer is
      // checked below, where the kind of buffer is known.
      if (OraError e = convertValue(s, v, type, sql::varchar2Type(0), text))
        return e;
      size_t room = b.length < 0 ? 0 : static_cast<size_t>(b.length);
      if (b.ftype == OCI7_EXT_STRING || b.ftype == OCI7_EXT_CHARZ) {
        if (room == 0)
          return {};
        // One byte is held back for the terminator. 'HELLO' into 5 bytes writes 'HELL' and the
        // terminator and then answers ORA-06502, so the host gets a terminated string even when it
        // fails. 'AB' into a 6-byte CHARZ becomes 'AB', three blanks and the terminator.
        size_t n = std::min(text.text.size(), room - 1);
        std::memcpy(b.value, text.text.data(), n);
        // CHARZ is blank-padded before its terminator.
        if (b.ftype == OCI7_EXT_CHARZ && n < room - 1) {
          std::memset(b.value + n, ' ', room - 1 - n);
          b.value[room - 1] = 0;
        } else {
          b.value[n] = 0;
        }
        if (n < text.text.size())
          return valueError("character string buffer too small");
      } else {
        // These buffers have no terminator, so the text may fill the whole room.
        size_t n = std::min(text.text.size(), room);
        std::memcpy(b.value, text.text.data(), n);
        if (n < text.text.size())
          return valueError("character string buffer too small");
        // CHAR fills its buffer with blanks.
        if (b.ftype == OCI7_EXT_CHAR)
          std::memset(b.value + n, ' ', room - n);
      }
      return {};
    }
  }
}

// The work of a top-level call is undone when it fails, as Oracle rolls back a failed
// statement; work it committed stays.
class CallSavepoint {
 public:
  explicit CallSavepoint(Session& s) : s_(s) {}
  OraError begin() {
    if (OraError e = s_.beginTransaction())
      return e;
    Session::InternalScope scope(s_);
    // The counter gives each savepoint a name of its own, so ROLLBACK TO and RELEASE do not hit
    // the savepoint of another call.
    name_ = "ociw32_call" + std::to_string(++counter_);
    return execSql(s_.db(), ("SAVEPOINT " + name_).c_str());
  }
  void finish(bool failed) {
    // If the block ended the transaction, the savepoint went with it and there is nothing left to
    // undo.
    if (name_.empty() || !s_.inTransaction() || sqlite3_get_autocommit(s_.db()))
      return;
    Session::InternalScope scope(s_);
    // In SQLite, ROLLBACK TO undoes the work but leaves the savepoint in place, so RELEASE follows
    // in both cases.
    if (failed)
      execSql(s_.db(), ("ROLLBACK TO " + name_).c_str());
    execSql(s_.db(), ("RELEASE " + name_).c_str());
  }

 private:
  Session& s_;
  std::string name_;
  static inline int counter_ = 0;
};

}  // namespace

OraError runAnonymousBlock(Session& s, Cursor& cursor, const std::string& text,
                           const std::vector<Bind>& binds) {
  // Runs the host's BEGIN ... END block: parse it, make a variable for each placeholder, run it
  // behind a savepoint, and copy changed variables back into the host's buffers. It runs with the
  // rights of the session's user and outside a package.
  auto unit = std::make_shared<Unit>();
  if (sql::SqlError e = parseUnit(text, 1, *unit))
    return OraError(e.code, e.text);
  Runner r(s, unit, s.user(), "");
  // Host variables, in the order their placeholders appear.
  for (const sql::Token& t : unit->tokens) {
    if (t.kind != sql::TokenKind::Placeholder)
      continue;
    // A placeholder may appear several times in the text; its occurrences share one variable, so
    // an assignment through one is seen by the others.
    if (r.find(":" + t.text) != nullptr)
      continue;
    const Bind* b = nullptr;
    for (const Bind& x : binds)
      if (x.name == t.text)
        b = &x;
    if (b == nullptr)
      return OraError(kNotAllBound);
    if (b->ftype == OCI7_EXT_CURSOR) {
      auto* tc = static_cast<Cursor*>(findArea(b->cursorArea, AreaKind::Cursor));
      // The area must be a live cursor of this same session, and not the one that is running the
      // block, since OPEN ... FOR would replace its statement.
      if (tc == nullptr || tc->session() != &s || tc == &cursor)
        return OraError(kInvalidCursor);
      Variable& v = r.push(":" + t.text, sql::numberType());
      v.cursorVariable = true;
      v.cursorArea = tc;
      continue;
    }
    OraType type;
    Value value = valueFromBind(*b, type);
    Variable& v = r.push(":" + t.text, type);
    v.value = std::move(value);
    v.bind = b;
  }
  CallSavepoint sp(s);
  if (OraError e = sp.begin())
    return e;
  Flow flow = Flow::Normal;
  OraError e = r.runBlock(unit->block, flow);
  // Buffers are written after success, and just for variables the block assigned. A value that
  // does not fit its buffer counts as a failure of the call, so finish() then undoes the block's
  // work as well.
  if (!e) {
    for (const Variable& v : r.vars_) {
      if (v.bind == nullptr || !v.assigned)
        continue;
      if ((e = writeBack(s, *v.bind, v.value, v.type)))
        break;
    }
  }
  sp.finish(static_cast<bool>(e));
  return e;
}

std::string packageStateText(const std::string& headerDeclarations,
                             const std::string& bodyDeclarations,
                             const std::string& initialization) {
  std::string text;
  // Joins a package's declarations and initialisation part into one anonymous block, so that
  // parseUnit() can read them like other code. With nothing to run, the result is "DECLARE", the
  // declarations and "BEGIN NULL; END;". The initialisation text must bring its own BEGIN and END
  // but not the last semicolon.
  if (!headerDeclarations.empty() || !bodyDeclarations.empty())
    text = "DECLARE\n" + headerDeclarations + bodyDeclarations;
  text += initialization.empty() ? "BEGIN\nNULL;\nEND" : initialization;
  return text + ";";
}

OraError checkSubprogram(Session& s, const std::string& owner, const std::string& text,
                         size_t firstLine) {
  (void)s;
  (void)owner;
  Unit u;
  // Checks the syntax alone: names, types and SQL inside the subprogram are looked at when it
  // runs.
  if (sql::SqlError e = parseUnit(text, firstLine, u))
    return OraError(e.code, e.text);
  return {};
}

namespace {

// A package body's subprogram is the one a header's declaration declares: the same number of
// arguments, their names and the families of their scalar types.
bool sameDeclaration(const sql::ProcedureDefinition& declared,
                     const sql::ProcedureDefinition& body) {
  if (declared.arguments.size() != body.arguments.size())
    return false;
  for (size_t i = 0; i < body.arguments.size(); ++i) {
    const sql::ArgumentDefinition& d = declared.arguments[i];
    const sql::ArgumentDefinition& b = body.arguments[i];
    // Arguments are compared by position and name, and by type just when both sides are scalar
    // types. Lengths do not count, since typeFamily() sees the type code and nothing more.
    if (upper(d.name) != upper(b.name))
      return false;
    if (d.type.kind == sql::PlsqlType::Kind::Scalar &&
        b.type.kind == sql::PlsqlType::Kind::Scalar &&
        sql::typeFamily(d.type.scalar.code) != sql::typeFamily(b.type.scalar.code))
      return false;
  }
  return true;
}

}  // namespace

namespace {

// The function SQL calls by the name and overload the front end wrote.
OraError sqlCallee(Session& s, const std::string& name, size_t overload,
                   const std::vector<Value>& arguments, Callee& out) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits OWNER.NAME or OWNER.PACKAGE.NAME at the dots; other numbers of parts find nothing and
  // end in ORA-06553.
  for (;;) {
    size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  std::vector<Callee> found;
  if (parts.size() == 2) {
    auto r = findCodeObject(s, parts[0], parts[1], {"FUNCTION"});
    if (r) {
      std::shared_ptr<const Unit> u;
      if (OraError e = standaloneUnit(s, *r, u))
        return e;
      found.push_back(Callee{u, r->owner, "", *r});
    }
  } else if (parts.size() == 3) {
    if (auto pkg = s.store().findObject(parts[0], parts[1], "PACKAGE")) {
      std::vector<std::shared_ptr<const Unit>> units;
      if (OraError e = packagedUnits(s, *pkg, parts[2], units))
        return e;
      // The overload is the body's function of that name at that place.
      size_t index = 0;
      for (auto& u : units) {
        if (u->kind != Unit::Kind::Function)
          continue;
        // Counts functions and passes over procedures of the same name. findSqlFunction() gives
        // out the index by the same count, so the two must be changed together.
        if (index++ == overload)
          found.push_back(Callee{u, pkg->owner, pkg->name, *pkg});
      }
    }
  }
  for (const Callee& c : found) {
    if (c.unit->kind != Unit::Kind::Function)
      continue;
    size_t required = 0;
    for (const Argument& a : c.unit->arguments)
      required += a.defaultValue.empty() ? 1 : 0;
    // The number of arguments must lie between the formals without a default and the total. SQL
    // has nowhere to put a value that comes back, so an OUT argument answers ORA-06572.
    if (arguments.size() < required || arguments.size() > c.unit->arguments.size())
      continue;
    for (const Argument& a : c.unit->arguments) {
      if (a.mode != sql::ArgumentMode::In)
        return OraError(6572, "ORA-06572: Function " + parts.back() + " has out arguments");
    }
    out = c;
    return {};
  }
  return OraError(6553, "ORA-06553: PLS-306: wrong number or types of arguments in call to '" +
                            parts.back() + "'");
}

// What a session keeps of the functions its SQL calls, so that a function called for every
// row is read and compiled once: valid while nothing but queries and DML ran in the session
// and no other connection committed (the cursors' shape cache follows the same rule).
struct KeptFunction {
  uint64_t stamp = 0;
  int64_t dataVersion = -1;
  Callee callee;
  StatementCache statements;
  bool inUse = false;  // a call is running (a function that calls itself through SQL)
};

struct KeptFunctions {
  std::map<std::string, std::unique_ptr<KeptFunction>> functions;
  std::map<std::string, std::unique_ptr<PackageState>> packages;  // by "OWNER.PKG"
};

KeptFunctions& keptFunctions(Session& s) {
  // The session keeps this state as a pointer to void, so it need not know the type. A shared_ptr
  // made from the real type still destroys it properly.
  std::shared_ptr<void>& state = s.plsqlState();
  if (!state)
    state = std::make_shared<KeptFunctions>();
  return *static_cast<KeptFunctions*>(state.get());
}

}  // namespace

std::string Runner::packageKey(const std::string& written) {
  // The answer is remembered for this run, also when it is "" because there is no such package or
  // no right to it, so a name that is met often costs one search.
  auto it = packageKeys_.find(written);
  if (it != packageKeys_.end())
    return it->second;
  std::optional<ObjectRow> pkg;
  size_t dot = written.find('.');
  if (dot == std::string::npos) {
    pkg = findCodeObject(s_, owner_, written, {"PACKAGE"});
    if (!pkg)
      pkg = findCodeObject(s_, "PUBLIC", written, {"PACKAGE"});
  } else {
    pkg = findCodeObject(s_, written.substr(0, dot), written.substr(dot + 1), {"PACKAGE"});
  }
  std::string key;
  if (pkg && (pkg->owner == owner_ || s_.mayExecute(*pkg, owner_)))
    key = pkg->owner + "." + pkg->name;
  packageKeys_[written] = key;
  return key;
}

PackageState* Runner::package(const std::string& key) {
  auto& kept = keptFunctions(s_).packages;
  auto it = kept.find(key);
  // Nothing that changes the schema ran since the last look, so the state stands. A state that is
  // not ready is being made at this moment, further up the call stack; answering null stops the
  // recursion.
  if (it != kept.end() && it->second->stamp == s_.shapeStamp())
    return it->second->ready ? it->second.get() : nullptr;
  // First use in the session, or DDL ran since: the state stands while its source does.
  size_t dot = key.find('.');
  std::string owner = key.substr(0, dot), name = key.substr(dot + 1);
  auto header = s_.store().findObject(owner, name, "PACKAGE");
  if (!header)
    return nullptr;
  auto body = s_.store().findObject(owner, name, "PACKAGE BODY");
  std::string headerSource = s_.store().source(header->id);
  std::string bodySource = body ? s_.store().source(body->id) : std::string();
  // The zero byte marks where the header ends, so text that moved from the header to the body does
  // not compare as unchanged.
  std::string source = headerSource + '\0' + bodySource;
  // Something was created or dropped, but not this package: its variables keep their values and
  // just the stamp is renewed.
  if (it != kept.end() && it->second->source == source) {
    it->second->stamp = s_.shapeStamp();
    return it->second->ready ? it->second.get() : nullptr;
  }
  auto broken = [&](const char* what) -> PackageState* {
    pendingPackage_ = OraError(4063, std::string("ORA-04063: ") + what + " " + key + " has errors");
    return nullptr;
  };
  sql::Statement headerCode, bodyCode;
  if (sql::parseStatement("CREATE " + headerSource, headerCode))
    return broken("package");
  if (body && sql::parseStatement("CREATE " + bodySource, bodyCode))
    return broken("package body");
  auto unit = std::make_shared<Unit>();
  // Parsed just to count the header's declarations. The combined unit holds the header's first and
  // the body's after them, and this count is where the public part ends.
  Unit headerUnit;
  if (parseUnit(packageStateText(headerCode.packageDeclarations, bodyCode.packageDeclarations,
                                 bodyCode.packageInitialization),
                1, *unit) ||
      parseUnit(packageStateText(headerCode.packageDeclarations, "", ""), 1, headerUnit))
    return broken(body ? "package body" : "package");
  auto made = std::make_unique<PackageState>();
  made->source = std::move(source);
  made->stamp = s_.shapeStamp();
  made->unit = unit;
  PackageState* ps = made.get();
  // Entered before its declarations run and still not ready, so that code which refers back to
  // this package meanwhile finds the entry and gets null instead of starting to make it again.
  kept[key] = std::move(made);  // a state made from an older source is discarded
  Runner r(s_, unit, owner, name);
  r.depth_ = depth_ + 1;
  OraError e;
  const std::vector<Declaration>& declarations = unit->block.declarations;
  size_t headerCount = headerUnit.block.declarations.size();
  // Goes one step past the last declaration, so the public part is also marked when the body
  // declares nothing: with 2 header declarations out of 2, the mark is set at i = 2. Sizes are
  // taken from the stacks, because a record takes more than one variable.
  for (size_t i = 0; i <= declarations.size() && !e; ++i) {
    if (i == headerCount) {
      ps->publicVars = r.vars_.size();
      ps->publicExceptions = r.exceptions_.size();
    }
    if (i < declarations.size())
      e = r.declare(declarations[i]);
  }
  if (!e) {
    // Moved into the package's state before the initialisation part runs. That part then reaches
    // the variables through the package, like the package's subprograms do, and changes the
    // lasting values instead of a copy.
    ps->vars = std::move(r.vars_);
    ps->exceptions = std::move(r.exceptions_);
    r.vars_.clear();
    r.exceptions_.clear();
    ps->ready = true;
    Block init;
    init.body = unit->block.body;
    init.handlers = unit->block.handlers;
    Flow flow = Flow::Normal;
    e = r.runBlock(init, flow);
  }
  if (e) {
    // Not made: the next use tries again.
    if (e.code == kUserException)
      raisedUser_ = r.raisedUser_;
    // Destroys the half-made state, so `ps` must not be used after this. The error waits in
    // pendingPackage_ for the place that looked up the name.
    kept.erase(key);
    pendingPackage_ = e;
    return nullptr;
  }
  return ps;
}

OraError callFunctionFromSql(Session& s, const std::string& name, size_t overload, bool fromPlsql,
                             const std::vector<Value>& arguments, Value& result) {
  // A function whose SQL calls functions again: as deep as Oracle's recursive SQL goes.
  static thread_local int depth = 0;
  // Counts the calls open on this thread across sessions. This is needed beside the depth in
  // Runner, which starts at 0 again for a call that comes from SQL.
  if (depth >= 32) {
    return OraError(36, "ORA-00036: maximum number of recursive SQL levels (32) exceeded");
  }
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } nested(depth);
  // One entry per function and overload, under a key such as SCOTT.TAX#0. The entry stays where it
  // is while nested calls add others, since a std::map does not move its elements.
  std::unique_ptr<KeptFunction>& kept =
      keptFunctions(s).functions[name + "#" + std::to_string(overload)];
  if (!kept)
    kept = std::make_unique<KeptFunction>();
  KeptFunction* k = kept.get();
  Callee own;
  const Callee* target = &k->callee;
  StatementCache* statements = &k->statements;
  // The kept statements may be in the middle of a step in the outer call, and using them again
  // would reset them. The inner call gets its own callee and cache, and leaves the entry's state
  // alone.
  if (k->inUse) {
    // Called again while it runs: read and compiled for this call alone.
    if (OraError e = sqlCallee(s, name, overload, arguments, own))
      return e;
    target = &own;
    statements = nullptr;
  } else {
    int64_t version = s.dataVersion();
    // Read and compiled again after DDL in this session, after a commit elsewhere, or when the
    // data version cannot be told. The statements go together with the callee, as their keys are
    // addresses inside its unit.
    if (!k->callee.unit || k->stamp != s.shapeStamp() || version < 0 || k->dataVersion != version) {
      k->statements.clear();
      k->callee = Callee{};
      if (OraError e = sqlCallee(s, name, overload, arguments, k->callee))
        return e;
      // Set after success. After a failure the entry has no unit, so the next call starts over.
      k->stamp = s.shapeStamp();
      k->dataVersion = version;
    }
    size_t required = 0;
    for (const Argument& a : k->callee.unit->arguments)
      required += a.defaultValue.empty() ? 1 : 0;
    // Checked for each call, because a kept callee was found with the arguments of an earlier one.
    if (arguments.size() < required || arguments.size() > k->callee.unit->arguments.size())
      return OraError(6553, "ORA-06553: PLS-306: wrong number or types of arguments in call to '" +
                                name.substr(name.rfind('.') + 1) + "'");
  }
  struct Use {
    KeptFunction* k;
    bool active;
    // Runs on success and on failure alike, so the entry is free for the next row's call.
    ~Use() {
      if (!active)
        return;
      // No kept statement stays open between calls (it would hold its read transaction).
      for (auto& entry : k->statements)
        sqlite3_reset(entry.second->stmt);
      k->inUse = false;
    }
  } use{k, statements != nullptr};
  if (statements != nullptr)
    k->inUse = true;
  std::vector<Actual> actuals(target->unit->arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    actuals[i].value = arguments[i];
    actuals[i].haveValue = true;
    // Type code 0 says that SQL gave no type. convertValue() then judges the value by its storage,
    // and takes an integer for a DATE formal as a date.
    actuals[i].type = OraType{0, 0, 0, 0, true};
  }
  std::vector<Value> outValues;
  std::vector<OraType> outTypes;
  OraType rt;
  // There is no calling Runner, hence null. Called from plain SQL the function must not write;
  // when a PL/SQL expression calls it, that limit does not apply.
  return invoke(s, *target, actuals, nullptr, !fromPlsql, &result, &rt, outValues, outTypes,
                statements);
}

namespace {

void sqlFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  Session::StepCallbackScope own(*s);
  if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_error(ctx, "ORA-06553: PLS-201: identifier must be declared", -1);
    return;
  }
  std::string name(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  // The overload's index and whether a PL/SQL expression calls it, as the front end wrote them.
  if (argc < 3) {
    sqlite3_result_error(ctx, "ORA-06553: PLS-306: wrong number or types of arguments", -1);
    return;
  }
  size_t overload = static_cast<size_t>(std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[1])));
  bool fromPlsql = sqlite3_value_int64(argv[2]) != 0;
  std::vector<Value> args;
  // The first three arguments are the name, the overload and the caller's kind; the function's own
  // start at 3. With 'SCOTT.TAX', 0, 1, 500 the function gets the one argument 500.
  for (int i = 3; i < argc; ++i)
    args.push_back(Value::fromSqlite(argv[i]));
  Value result;
  OraError e = callFunctionFromSql(*s, name, overload, fromPlsql, args, result);
  if (e) {
    std::string msg = messageOf(e);
    // SQLite carries an error out of a function as text, so the message with its ORA code is all
    // that travels. SQLite copies the message, so the local string may go.
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
    return;
  }
  switch (result.kind) {
    case Value::Kind::Null:
      sqlite3_result_null(ctx);
      break;
    case Value::Kind::Integer:
      sqlite3_result_int64(ctx, result.integer);
      break;
    case Value::Kind::Real:
      sqlite3_result_double(ctx, result.real);
      break;
    case Value::Kind::Text:
      // The result is a local of this function, so SQLite must copy its bytes before it returns.
      sqlite3_result_text(ctx, result.text.data(), static_cast<int>(result.text.size()),
                          SQLITE_TRANSIENT);
      break;
    case Value::Kind::Blob:
      sqlite3_result_blob(ctx, result.text.data(), static_cast<int>(result.text.size()),
                          SQLITE_TRANSIENT);
      break;
  }
}

}  // namespace

int registerSqlFunctions(sqlite3* db, Session* session) {
  // The -1 allows a varying number of arguments; sqlFunction() checks the count itself. The
  // session is handed over as a bare pointer and must live as long as the function can be called.
  return sqlite3_create_function_v2(db, "ora_plsql_function", -1, SQLITE_UTF8, session, sqlFunction,
                                    nullptr, nullptr, nullptr);
}

// ---- triggers --------------------------------------------------------------------------------

struct TriggerRunner::State {
  // Kept for the life of the TriggerRunner and not made anew for each row, so statements compiled
  // for the first row serve the following ones.
  Runner runner;
  State(Session& s, std::shared_ptr<const Unit> u, std::string owner)
      : runner(s, std::move(u), std::move(owner), "") {}
};

TriggerRunner::TriggerRunner(Session& session, std::shared_ptr<const Unit> unit, std::string owner)
    : state_(std::make_unique<State>(session, std::move(unit), std::move(owner))) {}

TriggerRunner::~TriggerRunner() = default;

OraError TriggerRunner::fire(DmlEvent event, TriggerRow* row,
                             const std::vector<std::string>& written,
                             const sql::QualifiedName* mutating) {
  Runner& r = state_->runner;
  // Set before each firing, since one runner serves many rows. The row, the column list and the
  // table name are kept as pointers, so they must stay valid until fire() returns.
  r.written_ = &written;
  r.mutating_ = mutating;
  r.event_ = event;
  r.row_ = row;
  r.rowWritable_ =
      row != nullptr && r.u_.trigger.timing == TriggerTiming::Before && event != DmlEvent::Delete;
  // Clears what an earlier firing left behind. Otherwise an old compile failure would keep this
  // firing's handlers from being used, and SQLCODE would start with an old error.
  r.compileFailure_ = false;
  r.current_ = OraError{};
  const Unit& u = r.u_;
  if (!u.trigger.when.empty()) {
    bool on = false;
    // Needed while the condition is compiled, because WHEN names the rows without a colon. It is
    // switched off before the error is looked at, so the body is not rewritten that way.
    r.inWhen_ = true;
    OraError e = r.condition(u.trigger.when, u.trigger.when.begin, on);
    r.inWhen_ = false;
    if (e)
      return e;
    // A condition that is false or unknown skips the body, and the firing counts as a success.
    if (!on)
      return {};
  }
  Flow flow = Flow::Normal;
  return r.runBlock(u.block, flow);
}

}  // namespace ociw32::plsql

namespace ociw32::plsql {

bool findSqlFunction(Session& s, const std::string& user, const std::string& package,
                     const std::vector<std::string>& name, sql::CatalogueFunction& out) {
  auto overloadOf = [](const sql::ProcedureDefinition& p) {
    sql::FunctionOverload o;
    for (const sql::ArgumentDefinition& a : p.arguments) {
      // An argument without a default has to be given, so this ends up as the smallest number a
      // call may pass. Arguments of other than scalar type get code 0, an unknown type.
      o.minArguments += a.hasDefault ? 0 : 1;
      o.argumentTypes.push_back(
          a.type.kind == sql::PlsqlType::Kind::Scalar ? a.type.scalar : OraType{0, 0, 0, 0, true});
    }
    o.returnType = p.returnType.kind == sql::PlsqlType::Kind::Scalar ? p.returnType.scalar
                                                                     : sql::varchar2Type(2000);
    // A text without a length, as SQL describes a function's value.
    if ((o.returnType.code == sql::kTypeVarchar2 || o.returnType.code == sql::kTypeChar) &&
        o.returnType.size <= 0)
      o.returnType.size = 2000;
    return o;
  };
  auto standalone = [&](const ObjectRow& r) {
    // An object without the execute right is treated as if it were not there, and so is one whose
    // source does not parse; the front end then reports an unknown name.
    if (r.owner != user && !s.mayExecute(r, user))
      return false;
    sql::Statement st;
    if (sql::parseStatement("CREATE " + s.store().source(r.id), st))
      return false;
    out = sql::CatalogueFunction{};
    out.qualifiedName = r.owner + "." + r.name;
    for (const sql::ProcedureDefinition& p : st.procedures) {
      if (p.isFunction && upper(p.name) == r.name)
        out.overloads.push_back(overloadOf(p));
    }
    return !out.overloads.empty();
  };
  // A package's functions of that name: those its header declares, or from the package's own
  // code (`inside`) its private ones too. Each is known to the runtime by its place among the
  // body's functions of the name; the header's pragma says whether SQL may call it.
  auto packaged = [&](const ObjectRow& pkg, const std::string& fname, bool inside) {
    if (pkg.owner != user && !s.mayExecute(pkg, user))
      return false;
    sql::Statement header, body;
    if (sql::parseStatement("CREATE " + s.store().source(pkg.id), header))
      return false;
    out = sql::CatalogueFunction{};
    out.packaged = true;
    out.qualifiedName = pkg.owner + "." + pkg.name + "." + fname;
    auto bodyRow = s.store().findObject(pkg.owner, pkg.name, "PACKAGE BODY");
    if (!bodyRow || sql::parseStatement("CREATE " + s.store().source(bodyRow->id), body)) {
      // No body (yet): the header's declarations; the call answers that the body is missing.
      for (const sql::ProcedureDefinition& d : header.procedures) {
        if (!d.isFunction || upper(d.name) != fname)
          continue;
        sql::FunctionOverload o = overloadOf(d);
        // Without a body there is no place to count in, so the header's order stands in for the
        // index.
        o.index = out.overloads.size();
        o.writesNoDatabase = d.writesNoDatabase;
        out.overloads.push_back(std::move(o));
      }
      return !out.overloads.empty();
    }
    size_t index = 0;
    for (const sql::ProcedureDefinition& p : body.procedures) {
      if (!p.isFunction || upper(p.name) != fname)
        continue;
      const sql::ProcedureDefinition* declared = nullptr;
      for (const sql::ProcedureDefinition& d : header.procedures) {
        if (d.isFunction && upper(d.name) == fname && sameDeclaration(d, p))
          declared = &d;
      }
      if (declared != nullptr || inside) {
        sql::FunctionOverload o = overloadOf(p);
        o.index = index;
        // A private function is called from its package's own SQL, which Oracle checks
        // against its body; the runtime refuses it there if it writes.
        o.writesNoDatabase = declared == nullptr || declared->writesNoDatabase;
        out.overloads.push_back(std::move(o));
      }
      // Counted for hidden overloads too, so the index stays the place among the body's functions
      // of that name. If a private one comes first, the first public one has index 1.
      ++index;
    }
    return !out.overloads.empty();
  };
  if (name.size() == 1) {
    // Code of a package sees its own functions first, private ones included, then the schema's,
    // then those behind a public synonym: the same order as resolveCallee().
    if (!package.empty()) {
      if (auto own = s.store().findObject(user, package, "PACKAGE")) {
        if (packaged(*own, name[0], true))
          return true;
      }
    }
    auto r = findCodeObject(s, user, name[0], {"FUNCTION"});
    if (!r)
      r = findCodeObject(s, "PUBLIC", name[0], {"FUNCTION"});
    return r && standalone(*r);
  }
  if (name.size() == 2) {
    auto pkg = findCodeObject(s, user, name[0], {"PACKAGE"});
    if (!pkg)
      pkg = findCodeObject(s, "PUBLIC", name[0], {"PACKAGE"});
    // A package found under the first name settles the matter, even when it lacks the function or
    // may not be used. Its private functions are open just to code of that same package.
    if (pkg)
      return packaged(*pkg, name[1], pkg->owner == user && pkg->name == package);
    auto r = findCodeObject(s, name[0], name[1], {"FUNCTION"});
    return r && standalone(*r);
  }
  if (name.size() == 3) {
    auto pkg = findCodeObject(s, name[0], name[1], {"PACKAGE"});
    return pkg && packaged(*pkg, name[2], pkg->owner == user && pkg->name == package);
  }
  return false;
}

}  // namespace ociw32::plsql
