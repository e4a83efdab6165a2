// Stored code: creation, description and calls; see procedures.h.
#include "procedures.h"

#include <cmath>

#include "../plsql/interpreter.h"
#include "../src/executor.h"
#include "../src/registry.h"
#include "../src/session.h"
#include "../src/sqlite_util.h"

namespace ociw32 {
namespace {

// resolveType gives this code both for a plain REF CURSOR and for a package's named REF CURSOR
// type, so callers test one value to recognise a cursor variable.
constexpr int16_t kTypeCursorVariable = 102;
constexpr int16_t kTypeRecord = 250;

OraError plsError(const std::string& pls) {
  return OraError(kPlsqlError, "ORA-06550: line 1, column 7:\n" + pls);
}

OraError undeclared(const std::string& what) {
  return plsError("PLS-00201: identifier '" + what + "' must be declared");
}

// Nothing is put between the lines, so a line break in the stored source must already be part of
// its line.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += l;
  return s;
}

// Folds the ASCII letters a to z only. Other bytes, including those of multibyte characters, stay
// as they are, and the result does not depend on the locale.
std::string upperName(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Splits "A.B.C" into folded parts ("x" keeps its case).
std::vector<std::string> splitName(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false, wasQuoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // One quote anywhere in a part keeps the case of the whole part: scott."Pkg".run gives
      // SCOTT, Pkg and RUN.
      wasQuoted = true;
      continue;
    }
    // A dot inside quotes belongs to the name and does not split it.
    if (c == '.' && !quoted) {
      parts.push_back(wasQuoted ? cur : upperName(cur));
      cur.clear();
      wasQuoted = false;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t'))
      continue;
    cur += c;
  }
  // The last part has no dot after it, so it is added here. Empty text therefore gives one empty
  // part, never an empty list.
  parts.push_back(wasQuoted ? cur : upperName(cur));
  return parts;
}

// The TYPE declarations of a package (its PACKAGE part), read back from its source.
bool loadPackageSpec(Session& s, const std::string& owner, const std::string& name,
                     sql::Statement& header) {
  auto row = s.store().findObject(owner, name, "PACKAGE");
  if (!row)
    return false;
  // The source is stored without its leading CREATE, which the parser needs back. A missing
  // package and one whose source no longer parses both give false, so callers cannot tell them
  // apart.
  std::string text = "CREATE " + s.store().source(row->id);
  return !sql::parseStatement(text, header) && header.kind == sql::StatementKind::CreatePackage;
}

// What resolveType finds. A scalar fills the size, precision, scale and scalar members, a record
// fills fields, and a cursor variable sets the code alone.
struct ResolvedType {
  int16_t code = 0;
  int32_t size = 0;
  int16_t precision = 0;
  int16_t scale = 0;
  sql::OraType scalar;
  std::vector<std::pair<std::string, sql::OraType>> fields;  // a record's fields
};

// NUMBER and DATE get the lengths of Oracle's internal formats, 22 and 7 bytes. Other types report
// 0 here, and their declared size stays available in scalar.
ResolvedType fromScalar(const sql::OraType& t) {
  ResolvedType r;
  r.code = t.code;
  r.scalar = t;
  r.precision = t.precision;
  r.scale = t.scale;
  switch (t.code) {
    case sql::kTypeNumber:
      r.size = 22;
      break;
    case sql::kTypeDate:
      r.size = 7;
      break;
    default:
      r.size = 0;
      break;
  }
  return r;
}

// Where a named type is looked for: the package being created (its types), or the package
// the name gives, in the owner's schema.
struct TypeScope {
  Session& session;
  std::string owner;
  std::string package;                            // the current package, may be empty
  // Not owned: it points into a parsed statement, which must outlive the scope.
  const std::vector<sql::TypeDefinition>* types;  // the current package's types, may be null
};

// Scalars and plain cursor variables are answered at once. A named type is either a column's %TYPE
// or a type declared in a package, and is undeclared if neither lookup finds it.
OraError resolveType(TypeScope& scope, const sql::PlsqlType& t, ResolvedType& out) {
  switch (t.kind) {
    case sql::PlsqlType::Kind::Scalar:
      out = fromScalar(t.scalar);
      return {};
    case sql::PlsqlType::Kind::RefCursor:
      out = ResolvedType{};
      out.code = kTypeCursorVariable;
      return {};
    case sql::PlsqlType::Kind::Named:
      break;
  }
  // table.column%TYPE, owner.table.column%TYPE: the column's type.
  size_t pct = t.typeName.find('%');
  if (pct != std::string::npos) {
    std::string attr = upperName(t.typeName.substr(pct + 1));
    // The table name arrives in packageName and the column in front of the percent sign: for
    // emp.sal%TYPE, packageName is emp and typeName is sal%TYPE.
    std::string column = upperName(t.typeName.substr(0, pct));
    if (attr == "TYPE" && !t.packageName.empty()) {
      sql::CatalogueObject obj;
      scope.session.clearAccess();
      if (scope.session.catalogue().findObject(scope.owner, upperName(t.owner),
                                               upperName(t.packageName), obj)) {
        for (const sql::CatalogueColumn& c : obj.columns) {
          if (c.name != column)
            continue;
          out = fromScalar(c.type);
          return {};
        }
      }
    }
    return undeclared(t.text.empty() ? t.typeName : t.text);
  }
  // A name without a package means the current package, and one without an owner means the scope's
  // owner.
  std::string pkg = t.packageName.empty() ? scope.package : upperName(t.packageName);
  std::string owner = t.owner.empty() ? scope.owner : upperName(t.owner);
  std::string tname = upperName(t.typeName);
  sql::Statement header;
  const std::vector<sql::TypeDefinition>* types = nullptr;
  // The types of the package being created must come from the statement itself. The store has no
  // such package yet or, under OR REPLACE, still holds the previous source.
  if (pkg == scope.package && owner == scope.owner && scope.types != nullptr) {
    types = scope.types;
  } else if (!pkg.empty() && loadPackageSpec(scope.session, owner, pkg, header)) {
    // This points into the local header, so whatever the caller needs is copied to out before
    // returning.
    types = &header.types;
  }
  if (types == nullptr)
    return undeclared(t.text.empty() ? tname : t.text);
  for (const sql::TypeDefinition& d : *types) {
    if (upperName(d.name) != tname)
      continue;
    out = ResolvedType{};
    if (d.kind == sql::TypeDefinition::Kind::RefCursor) {
      out.code = kTypeCursorVariable;
      return {};
    }
    out.code = kTypeRecord;
    for (const sql::RecordField& f : d.fields) {
      // Fields must be scalars, which is why argumentRows needs just one nested level.
      if (f.type.kind != sql::PlsqlType::Kind::Scalar) {
        return plsError("PLS-00511: a record may not include a REF CURSOR or nested type");
      }
      out.fields.emplace_back(f.name, f.type.scalar);
    }
    return {};
  }
  return undeclared(t.text.empty() ? tname : t.text);
}

// The argument rows of one procedure, as odessp and ALL_ARGUMENTS list them.
OraError argumentRows(TypeScope& scope, const sql::ProcedureDefinition& p, int32_t overload,
                      const std::string& procName, std::vector<ArgumentRow>& rows) {
  int32_t seq = 0;
  // A procedure without arguments still gets one row with no name or type. describeProcedure takes
  // an empty row list as "no such procedure", so this row is what makes it describable.
  if (p.arguments.empty() && !p.isFunction) {
    ArgumentRow r;
    r.procedureName = procName;
    r.overload = overload;
    r.sequence = 0;
    r.position = 1;
    rows.push_back(r);
    return {};
  }
  // The sequence counts every row, while the position counts the arguments of one level. For a
  // function with a number a, a record r of x and y, and a number b, the sequences run 1 to 6
  // (result, a, r, x, y, b) and the positions are 0, 1, 2, 1, 2, 3.
  int32_t position = 0;
  if (p.isFunction) {
    // A function's return value comes first, at position 0 without a name.
    ResolvedType t;
    if (OraError e = resolveType(scope, p.returnType, t))
      return e;
    ArgumentRow r;
    r.procedureName = procName;
    r.overload = overload;
    r.sequence = ++seq;
    r.position = 0;
    r.typeCode = t.code;
    r.mode = static_cast<int32_t>(sql::ArgumentMode::Out);
    r.length = t.size;
    r.precision = t.precision;
    r.scale = t.scale;
    r.radix = t.code == sql::kTypeNumber ? 10 : 0;
    rows.push_back(r);
  }
  for (const sql::ArgumentDefinition& a : p.arguments) {
    ResolvedType t;
    if (OraError e = resolveType(scope, a.type, t))
      return e;
    ArgumentRow r;
    r.procedureName = procName;
    r.overload = overload;
    r.sequence = ++seq;
    r.position = ++position;
    r.level = 0;
    r.name = a.name;
    r.typeCode = t.code;
    r.defaulted = a.hasDefault;
    r.mode = static_cast<int32_t>(a.mode);
    r.length = t.size;
    r.precision = t.precision;
    r.scale = t.scale;
    // The radix is 10 for NUMBER and 0 for other types.
    r.radix = t.code == sql::kTypeNumber ? 10 : 0;
    rows.push_back(r);
    int32_t fieldPos = 0;
    // A record's fields follow their record directly, one level down, with positions starting
    // again at 1.
    for (const auto& f : t.fields) {
      ResolvedType ft = fromScalar(f.second);
      ArgumentRow fr;
      fr.procedureName = procName;
      fr.overload = overload;
      fr.sequence = ++seq;
      fr.position = ++fieldPos;
      fr.level = 1;
      fr.name = f.first;
      fr.typeCode = ft.code;
      // A field has no mode of its own and takes that of its record.
      fr.mode = r.mode;
      fr.length = ft.size;
      fr.precision = ft.precision;
      fr.scale = ft.scale;
      fr.radix = ft.code == sql::kTypeNumber ? 10 : 0;
      rows.push_back(fr);
    }
  }
  return {};
}

// The scalar arguments a procedure's queries may name.
std::vector<sql::ScopeVariable> scopeVariables(TypeScope& scope,
                                               const sql::ProcedureDefinition& p) {
  std::vector<sql::ScopeVariable> vars;
  for (const sql::ArgumentDefinition& a : p.arguments) {
    ResolvedType t;
    // An argument whose type cannot be resolved is left out here without an error. Cursor
    // variables and records are left out too, as they have no single value to bind.
    if (resolveType(scope, a.type, t))
      continue;
    if (t.code == kTypeCursorVariable || t.code == kTypeRecord)
      continue;
    vars.push_back(sql::ScopeVariable{a.name, t.scalar});
  }
  return vars;
}

// Checks a body: every OPEN names a cursor-variable argument and its query compiles with the
// owner's rights.
OraError checkBody(Session& s, TypeScope& scope, const sql::ProcedureDefinition& p) {
  // Bodies that need the interpreter are checked by its own checker, from their source text. The
  // loop below covers the simple bodies that runCall executes itself.
  if (p.plsqlBody)
    return plsql::checkSubprogram(s, scope.owner, p.sourceText, p.sourceLine);
  for (const sql::BodyStatement& b : p.body) {
    if (b.kind != sql::BodyStatement::Kind::OpenFor)
      continue;
    bool found = false;
    for (const sql::ArgumentDefinition& a : p.arguments) {
      if (a.name != b.cursorName)
        continue;
      ResolvedType t;
      if (OraError e = resolveType(scope, a.type, t))
        return e;
      // A name that exists but is not a cursor variable gets a type error, while a name that
      // matches no argument is reported as undeclared.
      if (t.code != kTypeCursorVariable) {
        return plsError("PLS-00382: expression is of wrong type");
      }
      found = true;
    }
    if (!found)
      return undeclared(b.cursorName);
    // The context is a copy, so putting the owner in as the user affects this compilation and not
    // the session.
    sql::SessionContext ctx = s.context();
    ctx.user = scope.owner;
    sql::CompileOptions opts;
    opts.variables = scopeVariables(scope, p);
    sql::CompiledStatement compiled;
    s.clearAccess();
    // The compiled result is thrown away, since only the error matters here. runCall compiles the
    // query again when the procedure is called.
    sql::SqlError ce = sql::compileQuery(b.selectText, s.catalogue(), ctx, opts, compiled);
    if (ce)
      return OraError(ce.code, ce.text);
  }
  return {};
}

OraError storeObject(Session& s, const std::string& owner, const std::string& name,
                     const std::string& type, bool orReplace, const std::string& source,
                     const std::vector<ArgumentRow>& args) {
  // As with DDL in Oracle, pending work is committed first. It stays committed even if the object
  // is then refused, for example because its name is in use.
  if (OraError e = s.commit())
    return e;
  Session::InternalScope scope(s);
  // IMMEDIATE takes SQLite's write lock now rather than at the first write, so no other connection
  // can add the same object between the lookup and the insert.
  if (OraError e = execSql(s.db(), "BEGIN IMMEDIATE"))
    return e;
  // Error exits before the COMMIT go through here. The result of the ROLLBACK itself is dropped,
  // so the caller gets the error that caused it.
  auto fail = [&](OraError e) {
    execSql(s.db(), "ROLLBACK");
    return e;
  };
  auto existing = s.store().findObject(owner, name, type);
  int64_t id = 0;
  if (existing) {
    if (!orReplace)
      return fail(OraError(kNameInUse));
    // A replaced object keeps its id, so whatever refers to it by id still finds it.
    id = existing->id;
    // The old source and argument rows must go before the new ones are inserted, or both sets
    // would stand under the same id.
    for (const char* t : {"OCIW32$SOURCE", "OCIW32$ARGUMENTS"}) {
      std::string sql = "DELETE FROM " + quoteIdent(t) + " WHERE OBJ_ID = ?1";
      Stmt d(s.db(), sql.c_str());
      d.bind(1, id);
      if (OraError e = runStmt(d))
        return fail(e);
    }
    if (OraError e = s.store().touchObject(id))
      return fail(e);
  } else {
    // A package body has the same name as its package, so for a body a taken name is expected and
    // not an error.
    if (type != "PACKAGE BODY" && nameTaken(s, owner, name))
      return fail(OraError(kNameInUse));
    ObjectRow row;
    row.owner = owner;
    row.name = name;
    row.type = type;
    if (OraError e = s.store().insertObject(row))
      return fail(e);
    // insertObject has filled in the id of the new row, which the source and argument rows need.
    id = row.id;
  }
  if (OraError e = s.store().insertSource(id, source))
    return fail(e);
  if (OraError e = s.store().insertArguments(id, args))
    return fail(e);
  return execSql(s.db(), "COMMIT");
}

// Overload numbers of a package's procedures: 0 for a name declared once, 1.. otherwise.
std::vector<int32_t> overloads(const std::vector<sql::ProcedureDefinition>& procs) {
  // Names are compared without regard to case, and numbers follow the order of declaration: for A,
  // B, A the result is 1, 0, 2.
  std::vector<int32_t> out(procs.size(), 0);
  for (size_t i = 0; i < procs.size(); ++i) {
    int32_t count = 0, index = 0;
    for (size_t j = 0; j < procs.size(); ++j) {
      if (upperName(procs[j].name) == upperName(procs[i].name)) {
        ++count;
        if (j <= i)
          ++index;
      }
    }
    out[i] = count > 1 ? index : 0;
  }
  return out;
}

// What a call or describe names: a stand-alone procedure or a package with a procedure name.
struct CodeTarget {
  // For a package this is the row of the PACKAGE part. runCall looks up the body separately.
  ObjectRow object;
  std::string procedure;  // empty for a stand-alone procedure
};

std::optional<ObjectRow> findCode(Session& s, const std::string& owner, const std::string& name,
                                  bool wantPackage) {
  // Synonyms are followed, a bounded number of times (a loop of synonyms resolves to nothing).
  std::string o = owner, n = name;
  for (int depth = 0; depth < 16; ++depth) {
    auto rows = s.store().findObjects(o, n);
    if (rows.empty())
      return std::nullopt;
    for (const ObjectRow& r : rows) {
      // A procedure and a function both count as stand-alone code here, so both can be described.
      // runCall later passes over functions.
      if (r.type == (wantPackage ? "PACKAGE" : "PROCEDURE"))
        return r;
      if (!wantPackage && r.type == "FUNCTION")
        return r;
    }
    // None of the rows is the wanted kind, so the search goes on only if the first is a synonym. A
    // table of that name, for example, ends it.
    const ObjectRow& r = rows.front();
    if (r.type != "SYNONYM")
      return std::nullopt;
    std::string to, tn;
    if (!s.store().synonymTarget(r.id, to, tn))
      return std::nullopt;
    // The next round looks in the schema the synonym names and still wants the same kind of
    // object.
    o = to;
    n = tn;
  }
  return std::nullopt;
}

std::optional<CodeTarget> resolveCode(Session& s, const std::vector<std::string>& parts) {
  const std::string& user = s.user();
  // The user's own object hides a public one of the same name.
  auto viaOwnOrPublic = [&](const std::string& name, bool pkg) {
    auto r = findCode(s, user, name, pkg);
    if (!r)
      r = findCode(s, "PUBLIC", name, pkg);
    return r;
  };
  if (parts.size() == 1) {
    if (auto r = viaOwnOrPublic(parts[0], false))
      return CodeTarget{*r, ""};
  } else if (parts.size() == 2) {
    // A.B is tried first as procedure B of package A, and only then as stand-alone procedure B in
    // schema A. A package that matches is taken even if it has no procedure B, and the caller
    // reports that.
    if (auto r = viaOwnOrPublic(parts[0], true))
      return CodeTarget{*r, parts[1]};
    if (auto r = findCode(s, parts[0], parts[1], false))
      return CodeTarget{*r, ""};
  } else if (parts.size() == 3) {
    if (auto r = findCode(s, parts[0], parts[1], true))
      return CodeTarget{*r, parts[2]};
  }
  return std::nullopt;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i)
    s += (i ? "." : "") + parts[i];
  return s;
}

// A value of a call argument, converted to the argument's type.
struct ArgValue {
  // BoundValue means the value is still in the program's variable. It is read and converted by
  // bindArg, not by convertArgument.
  enum class Kind { Null, Integer, Real, Text, BoundValue } kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;
  // Points into the caller's list of binds, which must stay unchanged until the value has been
  // bound.
  const Bind* bind = nullptr;
};

OraError convertArgument(Session& s, const sql::PlsqlArgument& a, const ResolvedType& t,
                         const std::vector<Bind>& binds, ArgValue& out) {
  out = ArgValue{};
  switch (a.kind) {
    case sql::PlsqlArgument::Kind::Null:
      return {};
    case sql::PlsqlArgument::Kind::Placeholder:
      for (const Bind& b : binds) {
        // A cursor bound under this name does not count as a value, so the argument is then
        // reported as not bound.
        if (b.name == a.value && b.ftype != OCI7_EXT_CURSOR) {
          out.kind = ArgValue::Kind::BoundValue;
          out.bind = &b;
          return {};
        }
      }
      return OraError(kNotAllBound);
    case sql::PlsqlArgument::Kind::Number:
    case sql::PlsqlArgument::Kind::Text:
      break;
  }
  const std::string& v = a.value;
  if (v.empty())
    return {};  // '' is NULL
  switch (t.code) {
    case sql::kTypeNumber: {
      sql::ParsedNumber pn;
      if (!sql::parseNumber(v, pn)) {
        return OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
      }
      // Precision 38 with scale 0 marks an integer argument, whose fractions are rounded half away
      // from zero: 2.5 becomes 3, while a plain NUMBER keeps 2.5. The limit of 9.2e18 keeps
      // llround within 64 bits, and larger values are passed as a real.
      bool integerArg = t.precision == 38 && t.scale == 0;
      if (pn.isInteger) {
        out.kind = ArgValue::Kind::Integer;
        out.integer = pn.integer;
      } else if (integerArg && std::fabs(pn.real) < 9.2e18) {
        out.kind = ArgValue::Kind::Integer;
        out.integer = static_cast<int64_t>(std::llround(pn.real));
      } else {
        out.kind = ArgValue::Kind::Real;
        out.real = pn.real;
      }
      return {};
    }
    case sql::kTypeDate: {
      // A number literal is not converted to a date. Text is read with the session's date format
      // and passed on as an integer.
      if (a.kind == sql::PlsqlArgument::Kind::Number) {
        return OraError(6502, "ORA-06502: PL/SQL: numeric or value error");
      }
      int64_t value = 0;
      int32_t code =
          sql::parseDate(v, s.context().nlsDateFormat, sql::currentDate(s.context()), value);
      if (code != 0)
        return OraError(code);
      out.kind = ArgValue::Kind::Integer;
      out.integer = value;
      return {};
    }
    default:
      out.kind = ArgValue::Kind::Text;
      out.text = v;
      // CHAR values are padded with blanks to the declared size, so 'ab' for a CHAR(5) becomes
      // 'ab' and three blanks. Longer text is not cut.
      if (t.code == sql::kTypeChar && t.scalar.size > 0 &&
          out.text.size() < static_cast<size_t>(t.scalar.size)) {
        out.text.resize(static_cast<size_t>(t.scalar.size), ' ');
      }
      return {};
  }
}

OraError bindArg(sqlite3_stmt* stmt, int index, const ArgValue& v) {
  switch (v.kind) {
    case ArgValue::Kind::Null:
      sqlite3_bind_null(stmt, index);
      return {};
    case ArgValue::Kind::Integer:
      sqlite3_bind_int64(stmt, index, v.integer);
      return {};
    case ArgValue::Kind::Real:
      sqlite3_bind_double(stmt, index, v.real);
      return {};
    case ArgValue::Kind::Text:
      // SQLite must make its own copy: the text belongs to runCall's local values, which are gone
      // by the time the program fetches from the cursor.
      sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()),
                        SQLITE_TRANSIENT);
      return {};
    case ArgValue::Kind::BoundValue:
      // A negative indicator means NULL, as in OCI, and is tested before the value is looked at.
      if ((v.bind->ind != nullptr && *v.bind->ind < 0) || v.bind->value == nullptr) {
        sqlite3_bind_null(stmt, index);
        return {};
      }
      return bindValue(stmt, index, v.bind->ftype, v.bind->value, v.bind->valueLength());
  }
  return {};
}

// The argument list `args` fits definition `p` (count, with defaults for missing ones).
bool fits(const sql::ProcedureDefinition& p, size_t given) {
  if (given > p.arguments.size())
    return false;
  // Arguments are matched by position, so each one after those given needs a default. With three
  // arguments of which the last has a default, two given fit and one does not. Types are not
  // compared.
  for (size_t i = given; i < p.arguments.size(); ++i) {
    if (!p.arguments[i].hasDefault)
      return false;
  }
  return true;
}

sql::PlsqlArgument defaultArgument(const sql::ArgumentDefinition& a) {
  sql::PlsqlArgument out;
  std::string d = a.defaultText;
  while (!d.empty() && d.back() == ' ')
    d.pop_back();
  // No text or the word NULL returns the argument as constructed, with no kind or value set.
  if (d.empty() || upperName(d) == "NULL")
    return out;
  if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') {
    out.kind = sql::PlsqlArgument::Kind::Text;
    // Takes off the outer quotes and turns each doubled quote into one: 'it''s' gives it's. The
    // test on i + 2 keeps the closing quote from being taken as half of a pair.
    for (size_t i = 1; i + 1 < d.size(); ++i) {
      out.value += d[i];
      if (d[i] == '\'' && i + 2 < d.size() && d[i + 1] == '\'')
        ++i;
    }
    return out;
  }
  // Other text is passed on as a number literal. For a NUMBER argument, convertArgument then
  // raises ORA-06502 if it does not parse as one.
  out.kind = sql::PlsqlArgument::Kind::Number;
  out.value = d;
  return out;
}

}  // namespace

// Each kind is checked completely before storeObject is called, so code that fails its check
// leaves the stored object as it was.
OraError createStoredCode(Session& s, const sql::Statement& st) {
  std::string owner = ownerOr(st.object.owner, s.user());
  if (OraError e = mayCreateIn(s, owner, "PROCEDURE"))
    return e;
  std::string name = st.object.name;
  std::string source = joinLines(st.sourceLines);
  std::vector<ArgumentRow> args;
  switch (st.kind) {
    case sql::StatementKind::CreateProcedure:
    case sql::StatementKind::CreateFunction: {
      if (st.procedures.size() != 1)
        return OraError(kInvalidCreate);
      // Outside a package there are no types of its own, so a named type must give its package or
      // be a %TYPE.
      TypeScope scope{s, owner, "", nullptr};
      const sql::ProcedureDefinition& p = st.procedures[0];
      // The empty procedure name matches the empty CodeTarget::procedure with which
      // describeProcedure reads these rows back.
      if (OraError e = argumentRows(scope, p, 0, "", args))
        return e;
      if (OraError e = checkBody(s, scope, p))
        return e;
      return storeObject(s, owner, name, p.isFunction ? "FUNCTION" : "PROCEDURE", st.orReplace,
                         source, args);
    }
    case sql::StatementKind::CreatePackage: {
      TypeScope scope{s, owner, name, &st.types};
      std::vector<int32_t> ov = overloads(st.procedures);
      for (size_t i = 0; i < st.procedures.size(); ++i) {
        const sql::ProcedureDefinition& p = st.procedures[i];
        // Names are stored folded because a describe looks them up by the folded parts of
        // splitName.
        if (OraError e = argumentRows(scope, p, ov[i], upperName(p.name), args))
          return e;
      }
      if (!st.packageDeclarations.empty()) {
        // The package's declarations are checked alone here, as the body's declarations and
        // initialization are not known yet.
        if (OraError e = plsql::checkSubprogram(
                s, owner, plsql::packageStateText(st.packageDeclarations, "", ""), 1))
          return e;
      }
      return storeObject(s, owner, name, "PACKAGE", st.orReplace, source, args);
    }
    case sql::StatementKind::CreatePackageBody: {
      sql::Statement header;
      // The PACKAGE part has to be created first, because the body's argument types are resolved
      // against its declarations.
      if (!loadPackageSpec(s, owner, name, header)) {
        return plsError("PLS-00201: identifier '" + name + "' must be declared");
      }
      TypeScope scope{s, owner, name, &header.types};
      for (const sql::ProcedureDefinition& p : st.procedures) {
        if (OraError e = checkBody(s, scope, p))
          return e;
      }
      // The declarations of both parts and the initialization are checked as one text, so the
      // initialization can use names from either.
      if (OraError e = plsql::checkSubprogram(
              s, owner,
              plsql::packageStateText(header.packageDeclarations, st.packageDeclarations,
                                      st.packageInitialization),
              1))
        return e;
      // A body is replaced even without OR REPLACE. The argument list is empty here, since the
      // rows were stored with the PACKAGE part.
      return storeObject(s, owner, name, "PACKAGE BODY", true, source, args);
    }
    default:
      return OraError(kInvalidSqlStatement);
  }
}

OraError describeProcedure(Session& s, const std::string& name, std::vector<ArgumentRow>& out) {
  out.clear();
  std::vector<std::string> parts = splitName(name);
  std::optional<CodeTarget> target = resolveCode(s, parts);
  // A procedure the user may not execute gives the same error as one that does not exist.
  if (!target || !s.mayExecute(target->object, s.user())) {
    return errorWithDetail(kObjectNotFound, joinParts(parts));
  }
  out = s.store().arguments(target->object.id, target->procedure);
  if (out.empty())
    return errorWithDetail(kObjectNotFound, joinParts(parts));
  return {};
}

// Finds the definition, parses its stored source and picks the overload by argument count. A
// simple body is run here by opening its queries on the program's cursors, and anything else goes
// to the interpreter.
OraError runCall(Session& s, Cursor& cursor, const sql::Statement& st,
                 const std::vector<Bind>& binds) {
  std::vector<std::string> parts = st.callName;
  std::optional<CodeTarget> target = resolveCode(s, parts);
  if (!target || !s.mayExecute(target->object, s.user()))
    return undeclared(joinParts(parts));
  const ObjectRow& obj = target->object;

  // The definition with its body, and the package's PACKAGE part for its types.
  sql::Statement code, header;
  const std::vector<sql::TypeDefinition>* types = nullptr;
  std::string package;
  if (target->procedure.empty()) {
    // The source is parsed again on each call, so a replaced procedure takes effect at the next
    // one.
    std::string text = "CREATE " + s.store().source(obj.id);
    if (sql::parseStatement(text, code) || code.procedures.size() != 1) {
      return OraError(4063, "ORA-04063: procedure " + obj.owner + "." + obj.name + " has errors");
    }
  } else {
    package = obj.name;
    auto body = s.store().findObject(obj.owner, obj.name, "PACKAGE BODY");
    if (!body) {
      return OraError(6508, "ORA-06508: PL/SQL: could not find program unit being called");
    }
    std::string text = "CREATE " + s.store().source(body->id);
    if (sql::parseStatement(text, code) || !loadPackageSpec(s, obj.owner, obj.name, header)) {
      return OraError(4063,
                      "ORA-04063: package body " + obj.owner + "." + obj.name + " has errors");
    }
    // header is declared at function level because this pointer is used until the call ends.
    types = &header.types;
  }
  const sql::ProcedureDefinition* def = nullptr;
  bool nameFound = false;
  size_t fitting = 0;
  for (const sql::ProcedureDefinition& p : code.procedures) {
    // A function cannot be called as a statement, so a name that matches functions alone ends up
    // as undeclared.
    if (p.isFunction)
      continue;
    if (!target->procedure.empty() && upperName(p.name) != target->procedure)
      continue;
    nameFound = true;
    // The first definition that fits is kept, but the count goes on. More than one means the
    // argument types must decide, which is left to the interpreter.
    if (fits(p, st.callArguments.size())) {
      if (def == nullptr)
        def = &p;
      ++fitting;
    }
  }
  if (def == nullptr) {
    if (!nameFound)
      return undeclared(joinParts(parts));
    return plsError("PLS-00306: wrong number or types of arguments in call to '" + parts.back() +
                    "'");
  }
  // A body beyond OPEN ... FOR and NULL, or overloads of as many arguments (told apart by their
  // types): the interpreter runs the block as it is written.
  if (def->plsqlBody || fitting > 1)
    return plsql::runAnonymousBlock(s, cursor, st.text, binds);
  // Types are resolved in the schema of the object's owner, not that of the caller.
  TypeScope scope{s, obj.owner, package, types};

  // Argument values and the cursor areas bound to the cursor variables.
  std::vector<ArgValue> values(def->arguments.size());
  std::vector<Cursor*> cursorTargets(def->arguments.size(), nullptr);
  for (size_t i = 0; i < def->arguments.size(); ++i) {
    const sql::ArgumentDefinition& ad = def->arguments[i];
    // Overload selection has already made sure that an argument not given has a default.
    sql::PlsqlArgument given =
        i < st.callArguments.size() ? st.callArguments[i] : defaultArgument(ad);
    ResolvedType t;
    if (OraError e = resolveType(scope, ad.type, t))
      return e;
    if (t.code == kTypeCursorVariable) {
      const Bind* b = nullptr;
      if (given.kind == sql::PlsqlArgument::Kind::Placeholder) {
        for (const Bind& x : binds) {
          if (x.name == given.value)
            b = &x;
        }
      }
      if (given.kind != sql::PlsqlArgument::Kind::Placeholder) {
        return plsError("PLS-00306: wrong number or types of arguments in call to '" +
                        parts.back() + "'");
      }
      if (b == nullptr)
        return OraError(kNotAllBound);
      if (b->ftype != OCI7_EXT_CURSOR) {
        return plsError("PLS-00306: wrong number or types of arguments in call to '" +
                        parts.back() + "'");
      }
      // The target must be an open cursor of this session, and not the cursor running the call,
      // which cannot receive the result set of its own call.
      auto* tc = static_cast<Cursor*>(findArea(b->cursorArea, AreaKind::Cursor));
      if (tc == nullptr || tc->session() != &s || tc == &cursor)
        return OraError(kInvalidCursor);
      cursorTargets[i] = tc;
      continue;
    }
    if (t.code == kTypeRecord)
      continue;
    if (ad.mode == sql::ArgumentMode::Out)
      continue;
    if (OraError e = convertArgument(s, given, t, binds, values[i]))
      return e;
  }

  // The arguments have all been converted by now, so a bad value fails the call before any cursor
  // is changed. The OPENs then run in the order written.
  for (const sql::BodyStatement& b : def->body) {
    if (b.kind != sql::BodyStatement::Kind::OpenFor)
      continue;
    // The number of arguments serves as "not found", since it is one past the last valid index.
    size_t which = def->arguments.size();
    for (size_t i = 0; i < def->arguments.size(); ++i) {
      if (def->arguments[i].name == b.cursorName)
        which = i;
    }
    if (which == def->arguments.size() || cursorTargets[which] == nullptr) {
      return undeclared(b.cursorName);
    }
    sql::SessionContext ctx = s.context();
    ctx.user = obj.owner;
    sql::CompileOptions opts;
    opts.variables = scopeVariables(scope, *def);
    sql::CompiledStatement compiled;
    s.clearAccess();
    // The query is compiled as the owner, as in checkBody, so a table dropped since the procedure
    // was created is reported here.
    sql::SqlError ce = sql::compileQuery(b.selectText, s.catalogue(), ctx, opts, compiled);
    if (ce)
      return OraError(ce.code, ce.text);
    sqlite3_stmt* stmt = nullptr;
    std::shared_ptr<const AccessMap> rights;
    if (OraError e = s.prepareUserSql(compiled.sqliteText, &stmt, &rights))
      return e;
    for (size_t p = 0; p < compiled.parameters.size(); ++p) {
      size_t arg = def->arguments.size();
      for (size_t i = 0; i < def->arguments.size(); ++i) {
        if (def->arguments[i].name == compiled.parameters[p])
          arg = i;
      }
      if (arg == def->arguments.size()) {
        // The statement belongs to this function until a cursor takes it, so the error exits in
        // this loop must finalize it.
        sqlite3_finalize(stmt);
        return undeclared(compiled.parameters[p]);
      }
      // SQLite numbers parameters from 1, so the parameter at index 0 is bound as number 1.
      if (OraError e = bindArg(stmt, static_cast<int>(p + 1), values[arg])) {
        sqlite3_finalize(stmt);
        return e;
      }
    }
    // The cursor takes over the prepared statement and its access rights, so neither is released
    // here. The parameters have to be bound before this, as the program fetches from the cursor
    // directly.
    cursorTargets[which]->installResultSet(stmt, compiled.columns, std::move(rights));
  }
  return {};
}

}  // namespace ociw32
