// Expressions: typing, Oracle's implicit conversions, operators and column names.
//
// Oracle semantics that SQLite lacks are calls of the ora_* functions registered by
// registerFunctions(): implicit conversions, '' as NULL, NULL-safe concatenation, exact
// division, case-sensitive LIKE, DATE arithmetic.
#include <algorithm>
#include <charconv>

#include "compiler.h"
#include "decimal.h"

namespace ociw32::sql::front {

// Each distinct inner expression is listed once in `wrapped`, together with the name it is
// exported under, and the caller gets a reference to that name through the wrapping alias. The
// search goes by the SQL text of `inner`, so a second request for the same text adds no entry and
// the name registered first stays in the list.
std::string Scope::wrappedColumn(const std::string& inner, const std::string& name) {
  bool known = false;
  for (const auto& w : wrapped)
    known = known || w.first == inner;
  if (!known)
    wrapped.push_back({inner, name});
  return quoteIdentifier(wrapAlias) + "." + quoteIdentifier(name);
}

// Tells compare() that a number cannot be in the BLOB form, so that SQLite's own ordering holds
// for it. The `narrow` flag covers expressions whose type does not show this, such as literals and
// ROWNUM. Otherwise the declared precision decides: NUMBER(10,2) is narrow, NUMBER(20) and a
// precision of 0 are not.
bool isNarrowNumber(const Typed& t) {
  if (t.type.code != kTypeNumber)
    return false;
  if (t.narrow)
    return true;
  return t.type.precision >= 1 && t.type.precision <= 15 && t.type.scale != -127;
}

// A value in the BLOB form sorts after every INTEGER and REAL in SQLite: it is sorted by a
// double between its neighbours of 15 digits, and among values of one such double by its
// Oracle bytes.
std::vector<std::string> numberOrderKeys(const std::string& sql) {
  // The test `< X''` holds for INTEGER and REAL because SQLite sorts each of them below a BLOB.
  // The two keys belong together in this order, the second only breaking ties of the first: a
  // plain 5 gives 5 and NULL, a BLOB gives its double and its bytes. The expression's text is
  // repeated in both keys, so it is evaluated more than once.
  return {"CASE WHEN " + sql + " < X'' THEN " + sql + " ELSE ora_num_order(" + sql + ") END",
          "CASE WHEN " + sql + " < X'' THEN NULL ELSE ora_num_key(" + sql + ") END"};
}

// Maps a name to SQLite's numbered form, counting from 1. With A and B already known, B gives ?2
// again and a new C is appended and gives ?3. Names are only appended here, so numbers handed out
// earlier stay valid. Compiling one subquery twice, as expr() does for IN, relies on this to get
// the same numbers both times.
std::string Compiler::parameter(const std::string& name) {
  size_t i = 0;
  for (; i < parameters.size(); ++i)
    if (parameters[i] == name)
      break;
  if (i == parameters.size())
    parameters.push_back(name);
  return "?" + std::to_string(i + 1);
}

namespace {

// A value of unknown type (through `fromUnknown`) or a text (through `fromText`) as a NUMBER
// or DATE of type `to`; ORA-00932 for any other type.
SqlError convertToScalar(Typed& t, const OraType& to, const char* fromUnknown,
                         const char* fromText) {
  // Kept aside because assigning `to` overwrites the whole type, while a conversion does not
  // change whether the operand may be NULL.
  bool nullable = t.type.nullable;
  if (t.type.code == kTypeUnknown) {
    t.sql = std::string(fromUnknown) + "(" + t.sql + ")";
  } else if (isText(t.type.code)) {
    t.sql = std::string(fromText) + "(" + t.sql + ")";
  } else {
    return makeError(932);
  }
  t.type = to;
  t.type.nullable = nullable;
  // The SQL is now a function call around the value, so it no longer counts as a literal.
  t.isLiteral = false;
  return {};
}

}  // namespace

SqlError Compiler::toNumber(Typed& t) {
  if (t.type.code == kTypeNumber)
    return {};
  // A literal NULL needs no conversion call: its SQL stays as it is and only the type changes.
  // `isNull` stays set, so later steps still see it as NULL.
  if (t.isNull) {
    t.type = numberType();
    return {};
  }
  return convertToScalar(t, numberType(), "ora_num", "ora_to_number");
}

SqlError Compiler::toDate(Typed& t) {
  // Either a DATE or a literal NULL passes without a call. A NUMBER gets past this test and is
  // refused with ORA-00932 by convertToScalar().
  if (t.type.code == kTypeDate || t.isNull) {
    t.type = dateType();
    return {};
  }
  return convertToScalar(t, dateType(), "ora_date", "ora_to_date");
}

void Compiler::toText(Typed& t) {
  if (isText(t.type.code) || t.isNull)
    return;
  // The declared length of the text that results, which `||` adds up for its own type. Numbers
  // take this default of 40, and the other cases set their own.
  int32_t size = 40;
  switch (t.type.code) {
    case kTypeNumber:
      t.sql = "ora_num_text(" + t.sql + ")";
      break;
    case kTypeDate:
      t.sql = "ora_date_text(" + t.sql + ")";
      size = 75;
      break;
    case kTypeRaw:
    case kTypeLongRaw:
      t.sql = "ora_raw_text(" + t.sql + ")";
      // A RAW becomes two characters per byte, so RAW(16) gives a text of 32.
      size = t.type.size * 2;
      break;
    default:
      // Types without a case of their own end here, among them a bind variable of unknown type,
      // and take the widest length, 2000.
      t.sql = "ora_any_text(" + t.sql + ")";
      size = 2000;
      break;
  }
  bool nullable = t.type.nullable;
  t.type = varchar2Type(size);
  t.type.nullable = nullable;
  t.isLiteral = false;
}

// Brings two operands of a comparison to one domain, as Oracle's implicit conversions do.
SqlError Compiler::comparable(Typed& a, Typed& b) {
  // The order of the tests is the precedence of the conversions: DATE first, then NUMBER, then the
  // rest. A text against a DATE is read as a date, and a text against a NUMBER as a number, so
  // '10' meets a numeric column as 10. Both operands are rewritten in place, so callers must build
  // their SQL from them afterwards.
  int16_t ca = a.type.code, cb = b.type.code;
  // A comparison with a literal NULL is unknown whatever the types, so neither side is converted
  // and no type error is raised.
  if (a.isNull || b.isNull)
    return {};
  if (ca == kTypeDate || cb == kTypeDate) {
    if (SqlError e = toDate(a))
      return e;
    return toDate(b);
  }
  if (ca == kTypeNumber || cb == kTypeNumber) {
    if (SqlError e = toNumber(a))
      return e;
    return toNumber(b);
  }
  if (ca == kTypeLong || cb == kTypeLong)
    return makeError(997);
  // RAW and LONG RAW compare with their own type or with a value of unknown type, which is left
  // unconverted here.
  if ((ca == kTypeRaw || cb == kTypeRaw || ca == kTypeLongRaw || cb == kTypeLongRaw) && ca != cb &&
      ca != kTypeUnknown && cb != kTypeUnknown) {
    return makeError(932);
  }
  // Blank-padded comparison when both sides are CHAR (text literals are CHAR).
  if (ca == kTypeChar && cb == kTypeChar) {
    // Trailing blanks are dropped on both sides, so 'ab' equals 'ab  '. If one side is VARCHAR2
    // this is skipped and the blanks count. A placeholder listed in `charParameters` is typed CHAR
    // by expr() and so takes part.
    a.sql = "rtrim(" + a.sql + ", ' ')";
    b.sql = "rtrim(" + b.sql + ", ' ')";
  }
  return {};
}

// The operands are taken by value because comparable() rewrites them. Callers such as BETWEEN, ANY
// and rowIn() pass one left operand to several comparisons, and each must start from its
// unconverted form.
SqlError Compiler::compare(const std::string& op, Typed a, Typed b, Typed& out) {
  if (SqlError e = comparable(a, b))
    return e;
  bool ordering = op == "<" || op == "<=" || op == ">" || op == ">=";
  bool numbers = a.type.code == kTypeNumber && b.type.code == kTypeNumber;
  // Only an ordering of two numbers with at least one wide side needs special SQL. Equality, other
  // types and two narrow numbers use SQLite's operator at the end of the method.
  if (ordering && numbers && !(isNarrowNumber(a) && isNarrowNumber(b))) {
    // A BLOB-form value compares above every INTEGER and REAL in SQLite. Against a narrow
    // side SQLite's comparison is kept (so that an index still serves it) and only BLOB values
    // are compared exactly; otherwise both are looked at.
    std::string exact = "ora_num_cmp(" + a.sql + ", " + b.sql + ") " + op + " 0";
    // A stored function is called once, as Oracle calls it: it may change the database.
    bool once = a.sql.find("ora_plsql_function(") != std::string::npos ||
                b.sql.find("ora_plsql_function(") != std::string::npos;
    // The exact form names each operand once, whereas the forms below repeat them and would run
    // the function again. The function is recognised by the text that storedFunction() generates,
    // so the two must keep the same name.
    if (once) {
      out.sql = "(" + exact + ")";
    } else if (isNarrowNumber(b) || isNarrowNumber(a)) {
      const std::string& wide = isNarrowNumber(b) ? a.sql : b.sql;
      // The ordering seen from the wide side: wide > narrow or wide < narrow.
      bool wideAbove = (op[0] == '>') == isNarrowNumber(b);
      // Here a BLOB passes SQLite's comparison whatever its value, so the exact test must filter
      // it. For a wide w, `w > 5` becomes `((w > 5) AND (w < X'' OR ora_num_cmp(w, 5) > 0))`. The
      // mirrored `5 < w` takes this branch too, since its operator does not start with `>` and its
      // right side is not narrow.
      if (wideAbove) {
        out.sql =
            "((" + a.sql + " " + op + " " + b.sql + ") AND (" + wide + " < X'' OR " + exact + "))";
      } else {
        // Here a BLOB fails SQLite's comparison whatever its value, so it must be let back in. `w
        // < 5` becomes `((w < 5) OR (w >= X'' AND ora_num_cmp(w, 5) < 0))`, which finds a long
        // fraction below 5 that is held as a BLOB.
        out.sql =
            "((" + a.sql + " " + op + " " + b.sql + ") OR (" + wide + " >= X'' AND " + exact + "))";
      }
    } else {
      // With both sides wide, SQLite's operator is trusted only when neither is a BLOB. A NULL
      // operand cannot make the CASE test true, so it goes to ora_num_cmp() as well.
      out.sql = "(CASE WHEN " + a.sql + " < X'' AND " + b.sql + " < X'' THEN " + a.sql + " " + op +
                " " + b.sql + " ELSE " + exact + " END)";
    }
    // A condition is typed NUMBER because SQLite gives 1, 0 or NULL for it.
    out.type = numberType();
    out.isAggregate = a.isAggregate || b.isAggregate;
    return {};
  }
  out.sql = "(" + a.sql + " " + op + " " + b.sql + ")";
  out.type = numberType();
  out.isAggregate = a.isAggregate || b.isAggregate;
  return {};
}

// Resolves a name in a fixed order: pseudo-columns, columns from the innermost scope outwards,
// sequences, variables, and last a stored function called without parentheses. An earlier kind
// hides a later one, so a column wins over a variable of the same name. Moving a step changes what
// existing statements mean.
SqlError Compiler::column(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  const std::vector<std::string>& p = e.parts;
  const std::string& last = p.back();
  // Only a bare, unquoted name can be a pseudo-column: "LEVEL" in quotes or t.LEVEL is looked up
  // as an ordinary name.
  bool pseudo = p.size() == 1 && !e.quotedLast;
  if (pseudo && last == "SYSDATE") {
    out.sql = "ora_sysdate()";
    out.type = dateType();
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "USER") {
    out.sql = "ora_user()";
    out.type = varchar2Type(30);
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "UID") {
    out.sql = "ora_uid()";
    out.type = numberType();
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "LEVEL") {
    // An empty `levelSql` means that the query has no hierarchy, which Oracle reports as
    // ORA-01788. Under PRIOR the level is the parent row's.
    if (scope.levelSql.empty())
      return makeError(1788);
    out.sql = flags.prior ? scope.priorLevelSql : scope.levelSql;
    out.type = numberType();
    out.type.nullable = false;
    return {};
  }
  if (pseudo && last == "ROWNUM") {
    // The scope supplies the error number, so that each place that forbids ROWNUM can report its
    // own.
    if (!scope.allowRownum)
      return makeError(scope.rownumRefusal);
    out.sql = scope.rownumSql.empty() ? "row_number() OVER ()" : scope.rownumSql;
    // ROWNUM is a value of each row: outside a group function it must be grouped by.
    if (scope.groupRefs && !flags.insideAggregate)
      scope.groupRefs->push_back(out.sql);
    out.type = numberType();
    out.type.nullable = false;
    // A row count is a plain integer, so `ROWNUM <= 10` stays a simple SQLite comparison in
    // compare().
    out.narrow = true;
    return {};
  }
  bool sequence = p.size() >= 2 && !e.quotedLast && (last == "NEXTVAL" || last == "CURRVAL");
  if (!flags.columnsAllowed) {
    if (sequence)
      return sequenceReference(catalogue_, context_, p, out.sql, out.type);
    // VALUES lists and defaults: procedure arguments only.
    if (p.size() == 1) {
      for (const ScopeVariable& v : options_.variables) {
        if (v.name == last) {
          out.sql = parameter(v.name);
          out.type = v.type;
          return {};
        }
      }
    }
    // An error object tests as true, so this returns when the call was compiled. Whatever stopped
    // the call, even a failed choice of overload, is reported as ORA-00984, column not allowed
    // here.
    if (!functionWithoutArguments(e, out))
      return {};
    return makeError(984);
  }
  bool rowid = !e.quotedLast && last == "ROWID";
  // The first scope with a match wins, and ambiguity is judged within one scope: an inner column
  // hides an outer one of the same name without an error.
  for (Scope* s = &scope; s != nullptr; s = s->parent) {
    std::vector<std::pair<size_t, size_t>> hits;  // item, column (SIZE_MAX: ROWID)
    std::vector<size_t> qualified;
    for (size_t i = 0; i < s->items.size(); ++i) {
      const ScopeItem& item = s->items[i];
      if (p.size() == 2) {
        // An alias replaces the table's name: after `FROM emp e`, e.x is found and emp.x is not. A
        // subquery without an alias cannot be named by a qualifier at all.
        bool match = item.alias.empty() ? (!item.isSubquery && item.written.name == p[0])
                                        : item.alias == p[0];
        if (!match)
          continue;
      } else if (p.size() == 3) {
        if (!item.alias.empty() || item.isSubquery || item.written.name != p[1])
          continue;
        // The owner may be the one written in FROM or the one the object was resolved to, so
        // scott.emp.x also matches a plain `FROM emp` that led to SCOTT's table.
        if (item.written.owner != p[0] && item.object.owner != p[0])
          continue;
      }
      // Unqualified names also get here, with each item of the scope counted. That is why the
      // tests on `qualified` below first ask for at least two parts.
      qualified.push_back(i);
      // An unquoted ROWID is not searched for among the columns. A subquery item offers none, so
      // `SELECT ROWID` over a table and a subquery refers to the table without being ambiguous.
      if (rowid) {
        if (!item.isSubquery)
          hits.push_back({i, SIZE_MAX});
        continue;
      }
      for (size_t c = 0; c < item.columns.size(); ++c)
        if (item.columns[c].name == last)
          hits.push_back({i, c});
    }
    // Two items answering to one qualifier are ambiguous even if only one of them has the column,
    // so this comes before the count of hits.
    if (p.size() >= 2 && qualified.size() > 1)
      return makeError(918);
    if (hits.size() > 1)
      return makeError(918);
    if (hits.size() == 1) {
      const ScopeItem& item = s->items[hits[0].first];
      // PRIOR's columns are the parent row's, under an alias of their own.
      const std::string& alias = flags.prior && s == &scope ? scope.priorAlias : item.sqlAlias;
      // While a condition is compiled with a collector set, it notes which items were named with
      // (+) and which without. Columns of enclosing queries are not noted. Under OR or IN a (+) is
      // refused with ORA-01719, which is what the `inOrIn` flag is carried down for.
      if (s == &scope && scope.collector) {
        if (e.outerMark) {
          if (flags.inOrIn)
            return makeError(1719);
          scope.collector->marked.insert(hits[0].first);
        } else {
          scope.collector->unmarked.insert(hits[0].first);
        }
      }
      if (hits[0].second == SIZE_MAX) {
        if (!item.hierarchySql.empty() && item.object.kind != ObjectKind::Table)
          return makeError(904);  // a view's rows have no ROWID here
        // In a hierarchical query the item no longer has SQLite's own rowid, so it is read from a
        // column named "ora rowid". Whatever builds the hierarchy must supply it under exactly
        // that name.
        std::string raw =
            quoteIdentifier(alias) +
            (item.hierarchySql.empty() ? ".rowid" : "." + quoteIdentifier("ora rowid"));
        if (!s->wrapAlias.empty())
          raw = s->wrappedColumn(raw, item.sqlAlias + ".rowid");
        // In Oracle 7's text form, which also orders as the rows' numbers do.
        out.sql = "ora_rowid(" + raw + ")";
        out.type = OraType{kTypeRowid, 6, 0, 0, false};
        return {};
      }
      const CatalogueColumn& col = item.columns[hits[0].second];
      out.sql = quoteIdentifier(alias) + "." + quoteIdentifier(col.name);
      if (!s->wrapAlias.empty())
        out.sql = s->wrappedColumn(out.sql, item.sqlAlias + "." + col.name);
      // Noted after the wrapping, so the text recorded is the one that appears in the final SQL. A
      // column inside a group function, or one of an enclosing query, need not be grouped by and
      // is left out.
      if (s == &scope && scope.groupRefs && !flags.insideAggregate)
        scope.groupRefs->push_back(out.sql);
      out.type = col.type;
      // A row of the other table without a partner gives NULL here, even for a column declared NOT
      // NULL.
      if (item.outer)
        out.type.nullable = true;
      return {};
    }
    // Once a qualifier matches an item, the search ends there. With an alias E that lacks a column
    // F, E.F is ORA-00904, even if an enclosing query or a package E has an F.
    if (p.size() >= 2 && !qualified.empty())
      return errorAt(makeError(904), e.begin);
  }
  if (sequence)
    return sequenceReference(catalogue_, context_, p, out.sql, out.type);
  if (p.size() == 1) {
    for (const ScopeVariable& v : options_.variables) {
      if (v.name == last) {
        out.sql = parameter(v.name);
        out.type = v.type;
        return {};
      }
    }
  }
  SqlError fe = functionWithoutArguments(e, out);
  // Only an unknown name is given its position in the statement; other errors are passed on as
  // they came.
  if (fe.code == 904)
    fe.offset = static_cast<int32_t>(e.begin);
  return fe;
}

// A name that is no column may call a stored function without arguments, written without
// parentheses as Oracle allows (f, package.f, owner.package.f).
SqlError Compiler::functionWithoutArguments(const Expr& e, Typed& out) {
  if (e.quotedLast)
    return makeError(904);
  // Builds the node that a written call would have: for PKG.F the parts are {PKG} and the text is
  // F. storedFunction() joins them again for the lookup.
  Expr call;
  call.kind = Expr::Kind::Function;
  call.parts.assign(e.parts.begin(), e.parts.end() - 1);
  call.text = e.parts.back();
  std::vector<Typed> none;
  return storedFunction(call, none, out);
}

SqlError Compiler::expr(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  DepthGuard g(depth_);
  // expr() calls itself for operands, so deeply nested input is stopped with ORA-00900 before it
  // exhausts the stack.
  if (depth_ > kMaxDepth)
    return makeError(900);
  // The branches set only what differs from a fresh Typed. Those that gather `isAggregate` operand
  // by operand, rowIn() and packagedFunction() included, need it to start out false.
  out = Typed{};
  switch (e.kind) {
    case Expr::Kind::Number: {
      Decimal v;
      if (int32_t rc = parseDecimal(e.text, v))
        return makeError(rc);
      out.sql = decimalSqlLiteral(v);
      out.type = numberType();
      out.type.nullable = false;
      out.isLiteral = true;
      // A number that decimalSqlLiteral() writes as a BLOB literal, X'...', is in the wide form
      // and must not be taken for narrow.
      out.narrow = out.sql.compare(0, 2, "X'") != 0;
      return {};
    }
    case Expr::Kind::String:
      if (e.text.empty()) {
        // Oracle treats '' as NULL, but unlike the keyword NULL it is typed CHAR here. Code that
        // handles operands must therefore look at `isNull` and not at the type alone.
        out.sql = "NULL";
        out.type = charType(0);
        out.isNull = true;
        return {};
      }
      out.sql = quoteLiteral(e.text);
      out.type = charType(static_cast<int32_t>(e.text.size()));
      out.type.nullable = false;
      out.isLiteral = true;
      return {};
    case Expr::Kind::Null:
      out.sql = "NULL";
      out.isNull = true;
      return {};
    case Expr::Kind::Placeholder:
      out.sql = parameter(e.text);
      for (const std::string& name : options_.charParameters)
        if (name == e.text)
          out.type = charType(0);
      return {};
    case Expr::Kind::Column:
      return column(e, scope, flags, out);
    case Expr::Kind::Star:
      return makeError(936);
    case Expr::Kind::Unary: {
      if (SqlError err = expr(*e.args[0], scope, flags, out))
        return err;
      if (SqlError err = toNumber(out))
        return err;
      if (e.text == "-") {
        if (e.args[0]->kind == Expr::Kind::Number) {
          // The sign is folded into the constant, so -5 is a literal and not a call. The text is
          // parsed again because `out` holds finished SQL by now; it has already parsed once, so
          // the result code needs no check. A unary plus does nothing beyond the conversion to
          // NUMBER.
          Decimal v;
          parseDecimal(e.args[0]->text, v);
          out.sql = decimalSqlLiteral(negateDecimal(v));
        } else {
          out.sql = "ora_neg(" + out.sql + ")";
        }
      }
      return {};
    }
    case Expr::Kind::Binary: {
      if (e.text == "||") {
        // A chain a || b || c ... is one call, however long.
        std::vector<const Expr*> operands;
        const Expr* left = &e;
        // Walks down the left side in a loop and not by recursion, so a long chain does not use up
        // the depth limit. For a || b || c the operands are collected as c, b, a, and the next
        // loop runs backwards to compile them in written order.
        while (left->kind == Expr::Kind::Binary && left->text == "||") {
          operands.push_back(left->args[1].get());
          left = left->args[0].get();
        }
        operands.push_back(left);
        std::vector<std::string> texts;
        int32_t size = 0;
        for (size_t i = operands.size(); i-- > 0;) {
          Typed t;
          if (SqlError err = expr(*operands[i], scope, flags, t))
            return err;
          if (t.type.code == kTypeLong)
            return makeError(997);
          toText(t);
          // The lengths add up and are capped at 2000 below: a two-character literal joined to a
          // NUMBER is 2 + 40 = 42.
          size += t.type.size;
          out.isAggregate = out.isAggregate || t.isAggregate;
          texts.push_back(std::move(t.sql));
        }
        // SQLite takes at most 127 arguments per call: longer chains nest calls.
        while (texts.size() > 1) {
          // Each round packs up to 100 texts into a call, until one is left. 250 operands become
          // three calls of 100, 100 and 50, and then one call of those three. Concatenation is
          // associative, so the grouping does not change the text.
          std::vector<std::string> calls;
          for (size_t i = 0; i < texts.size(); i += 100) {
            std::string call = "ora_concat(";
            for (size_t k = i; k < texts.size() && k < i + 100; ++k) {
              if (k > i)
                call += ", ";
              call += texts[k];
            }
            calls.push_back(call + ")");
          }
          texts = std::move(calls);
        }
        out.sql = texts[0];
        out.type = varchar2Type(std::min<int32_t>(size, 2000));
        return {};
      }
      Typed a, b;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, b))
        return err;
      out.isAggregate = a.isAggregate || b.isAggregate;
      const std::string& op = e.text;

      bool dateA = a.type.code == kTypeDate, dateB = b.type.code == kTypeDate;
      if (op == "+" && (dateA || dateB)) {
        if (dateA && dateB)
          return makeError(975);
        // The DATE may stand on either side, and ora_date_add() gets it first. The other operand
        // becomes a number, so '1' + SYSDATE adds one day.
        Typed& d = dateA ? a : b;
        Typed& n = dateA ? b : a;
        if (SqlError err = toNumber(n))
          return err;
        out.sql = "ora_date_add(" + d.sql + ", " + n.sql + ")";
        out.type = dateType();
        return {};
      }
      // Only a DATE on the left is handled here. A DATE on the right of a number falls through to
      // toNumber(), which refuses it with ORA-00932.
      if (op == "-" && dateA) {
        if (dateB) {
          out.sql = "ora_date_diff(" + a.sql + ", " + b.sql + ")";
          out.type = numberType();
          return {};
        }
        if (SqlError err = toNumber(b))
          return err;
        // A literal is negated at once, so SYSDATE - 1 becomes `ora_date_add(ora_sysdate(), -1)`;
        // other operands are negated at run time.
        if (e.args[1]->kind == Expr::Kind::Number) {
          Decimal v;
          parseDecimal(e.args[1]->text, v);
          out.sql = "ora_date_add(" + a.sql + ", " + decimalSqlLiteral(negateDecimal(v)) + ")";
        } else {
          out.sql = "ora_date_add(" + a.sql + ", ora_neg(" + b.sql + "))";
        }
        out.type = dateType();
        return {};
      }
      if (SqlError err = toNumber(a))
        return err;
      if (SqlError err = toNumber(b))
        return err;
      out.type = numberType();
      // The last case takes whatever operator is left, so a new operator must be handled before
      // this point or it would compile as a division.
      const char* fn = op == "+"   ? "ora_add("
                       : op == "-" ? "ora_sub("
                       : op == "*" ? "ora_mul("
                                   : "ora_div(";
      out.sql = fn + a.sql + ", " + b.sql + ")";
      return {};
    }
    case Expr::Kind::Compare: {
      if (e.args[0]->kind == Expr::Kind::Row || e.args[1]->kind == Expr::Kind::Row)
        return rowCompare(e, scope, flags, out);
      Typed a, b;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, b))
        return err;
      return compare(e.text, std::move(a), std::move(b), out);
    }
    case Expr::Kind::Quantified: {
      if (e.args[0]->kind == Expr::Kind::Row) {
        // (a, b) = ANY (...) is IN, (a, b) <> ALL (...) is NOT IN; rows have no order.
        bool all = e.parts[0] == "ALL";
        if (e.text != (all ? "<>" : "="))
          return makeError(920);
        return rowIn(e, all, scope, flags, out);
      }
      Flags inner = flags;
      inner.inOrIn = true;
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, inner, v))
        return err;
      bool all = e.parts[0] == "ALL";
      if (e.query) {
        // The last argument of query() has the columns named c1, c2 and so on, and the test below
        // refers to c1 inside the derived table. With an empty subquery ALL is true and ANY is
        // false, as there is no row to fail or to pass.
        QueryOutput named;
        if (SqlError err = query(*e.query, &scope, named, true))
          return err;
        if (named.columns.size() != 1)
          return makeError(913);
        Typed c;
        c.sql = quoteIdentifier("c1");
        c.type = named.columns[0].type;
        Typed test;
        if (SqlError err = compare(e.text, v, c, test))
          return err;
        // ALL: no row fails the comparison (an unknown result fails it too).
        out.sql =
            all ? "(NOT EXISTS (SELECT 1 FROM (" + named.sql + ") WHERE " + test.sql + " IS NOT 1))"
                : "(EXISTS (SELECT 1 FROM (" + named.sql + ") WHERE " + test.sql + "))";
      } else {
        std::string sql;
        // args[0] is the value tested, so the list starts at 1. Each member is compared on its
        // own, so one may be converted as a number and the next as a text.
        for (size_t i = 1; i < e.args.size(); ++i) {
          Typed item, test;
          if (SqlError err = expr(*e.args[i], scope, inner, item))
            return err;
          if (SqlError err = compare(e.text, v, item, test))
            return err;
          if (i > 1)
            sql += all ? " AND " : " OR ";
          sql += test.sql;
        }
        out.sql = "(" + sql + ")";
      }
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Like: {
      Typed v, p, esc;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, p))
        return err;
      if (v.type.code == kTypeLong)
        return makeError(997);
      toText(v);
      toText(p);
      out.sql = "ora_like(" + v.sql + ", " + p.sql;
      if (e.args.size() > 2) {
        if (SqlError err = expr(*e.args[2], scope, flags, esc))
          return err;
        toText(esc);
        out.sql += ", " + esc.sql;
      }
      out.sql += ")";
      if (e.negated)
        out.sql = "(NOT " + out.sql + ")";
      out.type = numberType();
      out.isAggregate = v.isAggregate || p.isAggregate;
      return {};
    }
    case Expr::Kind::In: {
      if (e.args[0]->kind == Expr::Kind::Row)
        return rowIn(e, e.negated, scope, flags, out);
      Flags inner = flags;
      inner.inOrIn = true;
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, inner, v))
        return err;
      if (e.query) {
        QueryOutput sub;
        if (SqlError err = subquery(*e.query, scope, sub))
          return err;
        if (sub.columns.size() != 1)
          return makeError(913);
        // The probe stands for the subquery's column, with a marker byte as its SQL. comparable()
        // wraps the marker in whatever conversion the column needs, and the wrapping is then
        // applied to the real column. If the marker comes back unchanged, the column needs none
        // and the subquery is used as it is.
        Typed probe;
        probe.type = sub.columns[0].type;
        probe.sql = "\x01";
        Typed left = v;
        if (SqlError err = comparable(left, probe))
          return err;
        // The subquery's column converted the same way as the probe.
        std::string subSql = sub.sql;
        if (probe.sql != "\x01") {
          // For a numeric left side and a text column the probe comes back as `ora_to_number(`
          // marker `)`. Splitting at the marker gives `SELECT ora_to_number("c1") FROM (...)`. The
          // query is compiled again because this form needs its column named c1.
          std::string conv = probe.sql;
          size_t at = conv.find('\x01');
          std::string colRef = "\"" + std::string("c1") + "\"";
          QueryOutput named;
          if (SqlError err = query(*e.query, &scope, named, true))
            return err;
          subSql = "SELECT " + conv.substr(0, at) + colRef + conv.substr(at + 1) + " FROM (" +
                   named.sql + ")";
        }
        out.sql = "(" + left.sql + (e.negated ? " NOT IN (" : " IN (") + subSql + "))";
      } else {
        std::string list;
        Typed left = v;
        bool first = true;
        for (size_t i = 1; i < e.args.size(); ++i) {
          Typed item;
          if (SqlError err = expr(*e.args[i], scope, inner, item))
            return err;
          Typed l = v;
          if (SqlError err = comparable(l, item))
            return err;
          if (first)
            left = l;
          if (!first)
            list += ", ";
          list += item.sql;
          first = false;
        }
        out.sql = "(" + left.sql + (e.negated ? " NOT IN (" : " IN (") + list + "))";
      }
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Between: {
      Typed v, lo, hi;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      if (SqlError err = expr(*e.args[1], scope, flags, lo))
        return err;
      if (SqlError err = expr(*e.args[2], scope, flags, hi))
        return err;
      // BETWEEN is two comparisons joined by AND, so the bounds may be of different types and each
      // is converted together with its own copy of `v`. When negated, the whole pair is negated,
      // and an unknown result stays unknown.
      Typed ge, le;
      if (SqlError err = compare(">=", v, lo, ge))
        return err;
      if (SqlError err = compare("<=", v, hi, le))
        return err;
      out.sql = "(" + ge.sql + " AND " + le.sql + ")";
      if (e.negated)
        out.sql = "(NOT " + out.sql + ")";
      out.type = numberType();
      out.isAggregate = v.isAggregate || lo.isAggregate || hi.isAggregate;
      return {};
    }
    case Expr::Kind::IsNull: {
      Typed v;
      if (SqlError err = expr(*e.args[0], scope, flags, v))
        return err;
      out.sql = "(" + v.sql + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      out.type = numberType();
      out.isAggregate = v.isAggregate;
      return {};
    }
    case Expr::Kind::Exists: {
      QueryOutput sub;
      if (SqlError err = subquery(*e.query, scope, sub))
        return err;
      out.sql = "(EXISTS (" + sub.sql + "))";
      out.type = numberType();
      return {};
    }
    case Expr::Kind::And:
    case Expr::Kind::Or: {
      // The flag is set for OR and simply inherited by AND, so an AND nested inside an OR still
      // refuses a (+) in column().
      Flags inner = flags;
      if (e.kind == Expr::Kind::Or)
        inner.inOrIn = true;
      std::vector<std::string> parts;
      for (const ExprPtr& arg : e.args) {
        Typed a;
        if (SqlError err = expr(*arg, scope, inner, a))
          return err;
        out.isAggregate = out.isAggregate || a.isAggregate;
        parts.push_back(std::move(a.sql));
      }
      out.sql = joinBalanced(parts, 0, parts.size(), e.kind == Expr::Kind::And ? " AND " : " OR ");
      out.type = numberType();
      return {};
    }
    case Expr::Kind::Not: {
      Typed a;
      if (SqlError err = expr(*e.args[0], scope, flags, a))
        return err;
      out.sql = "(NOT " + a.sql + ")";
      out.type = numberType();
      out.isAggregate = a.isAggregate;
      return {};
    }
    case Expr::Kind::Function:
      // A qualified call can only be a stored function; a name without a qualifier goes to
      // function().
      if (!e.parts.empty())
        return packagedFunction(e, scope, flags, out);
      return function(e, scope, flags, out);
    case Expr::Kind::Prior: {
      // An empty `priorAlias` means that there is no hierarchy to look up in, and a PRIOR within a
      // PRIOR is refused too. The flag travels down to column(), which then picks the parent row's
      // alias or level.
      if (scope.priorAlias.empty() || flags.prior)
        return makeError(976);
      Flags inner = flags;
      inner.prior = true;
      return expr(*e.args[0], scope, inner, out);
    }
    case Expr::Kind::Row:
      return makeError(907);
    case Expr::Kind::Subquery: {
      QueryOutput sub;
      if (SqlError err = subquery(*e.query, scope, sub))
        return err;
      if (sub.columns.size() != 1)
        return makeError(913);
      // ora_one raises ORA-01427 when the subquery gives more than one row.
      QueryOutput named;
      if (SqlError err = query(*e.query, &scope, named, true))
        return err;
      out.sql = "(SELECT ora_one(" + quoteIdentifier("c1") + ") FROM (" + named.sql + "))";
      out.type = sub.columns[0].type;
      // A subquery that finds no row gives NULL, even if its column is declared NOT NULL.
      out.type.nullable = true;
      return {};
    }
  }
  return makeError(936);
}

// A subquery compared with a row value: its columns brought to the row's domains one by one,
// as SQLite's row value of the same width.
SqlError Compiler::rowSubquery(const Query& q, Scope& scope, std::vector<Typed>& left,
                               std::string& sql) {
  // Also converts the members of `left` in place, so callers must write out the row's SQL after
  // this call. A NUMBER and a DATE against two text columns give `SELECT ora_to_number("c1"),
  // ora_to_date("c2") FROM (...)`. The widths must agree: too many columns is ORA-00913, too few
  // ORA-00947.
  QueryOutput named;
  if (SqlError err = query(q, &scope, named, true))
    return err;
  if (named.columns.size() > left.size())
    return makeError(913);
  if (named.columns.size() < left.size())
    return makeError(947);
  sql = "SELECT ";
  for (size_t i = 0; i < left.size(); ++i) {
    Typed c;
    c.sql = quoteIdentifier("c" + std::to_string(i + 1));
    c.type = named.columns[i].type;
    if (SqlError err = comparable(left[i], c))
      return err;
    if (i)
      sql += ", ";
    sql += c.sql;
  }
  sql += " FROM (" + named.sql + ")";
  return {};
}

namespace {

std::string rowText(const std::vector<Typed>& values) {
  std::string s = "(";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      s += ", ";
    s += values[i].sql;
  }
  return s + ")";
}

}  // namespace

// (a, b) [NOT] IN (subquery) and (a, b) [NOT] IN ((1, 2), (3, 4)).
SqlError Compiler::rowIn(const Expr& e, bool negated, Scope& scope, Flags flags, Typed& out) {
  Flags inner = flags;
  inner.inOrIn = true;
  const Expr& row = *e.args[0];
  // The row's members are compiled once and reused for each listed row.
  std::vector<Typed> left(row.args.size());
  for (size_t i = 0; i < left.size(); ++i) {
    if (SqlError err = expr(*row.args[i], scope, inner, left[i]))
      return err;
    out.isAggregate = out.isAggregate || left[i].isAggregate;
  }
  if (e.query) {
    std::string sub;
    if (SqlError err = rowSubquery(*e.query, scope, left, sub))
      return err;
    out.sql = "(" + rowText(left) + (negated ? " NOT IN (" : " IN (") + sub + "))";
  } else {
    // Each listed row equal member by member: the three-valued result IN has.
    std::vector<std::string> alternatives;
    for (size_t i = 1; i < e.args.size(); ++i) {
      const Expr& item = *e.args[i];
      if (item.kind != Expr::Kind::Row)
        return makeError(920);
      if (item.args.size() > left.size())
        return makeError(913);
      if (item.args.size() < left.size())
        return makeError(947);
      std::vector<std::string> equal;
      for (size_t k = 0; k < left.size(); ++k) {
        Typed v, test;
        if (SqlError err = expr(*item.args[k], scope, inner, v))
          return err;
        // compare() works on copies, so `left[k]` is unconverted again for the next listed row.
        // (a, b) IN ((1, 2), (3, 4)) becomes a = 1 AND b = 2, or a = 3 AND b = 4.
        if (SqlError err = compare("=", left[k], v, test))
          return err;
        equal.push_back(test.sql);
      }
      alternatives.push_back(joinBalanced(equal, 0, equal.size(), " AND "));
    }
    out.sql = joinBalanced(alternatives, 0, alternatives.size(), " OR ");
    // NOT IN negates the whole result, so a NULL member that leaves it unknown keeps the row out,
    // as in Oracle.
    if (negated)
      out.sql = "(NOT " + out.sql + ")";
  }
  out.type = numberType();
  return {};
}

// (a, b) = (c, d), (a, b) <> (subquery) and the mirrored forms: rows compare for equality only.
SqlError Compiler::rowCompare(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  if (e.text != "=" && e.text != "<>")
    return makeError(920);
  // The row may stand on either side. Exchanging the sides is harmless because only = and <> get
  // this far, and both are symmetric.
  bool rowFirst = e.args[0]->kind == Expr::Kind::Row;
  const Expr& row = rowFirst ? *e.args[0] : *e.args[1];
  const Expr& other = rowFirst ? *e.args[1] : *e.args[0];
  std::vector<Typed> left(row.args.size());
  for (size_t i = 0; i < left.size(); ++i) {
    if (SqlError err = expr(*row.args[i], scope, flags, left[i]))
      return err;
    out.isAggregate = out.isAggregate || left[i].isAggregate;
  }
  out.type = numberType();
  if (other.kind == Expr::Kind::Row) {
    if (other.args.size() > left.size())
      return makeError(rowFirst ? 913 : 947);
    if (other.args.size() < left.size())
      return makeError(rowFirst ? 947 : 913);
    std::vector<std::string> equal;
    for (size_t k = 0; k < left.size(); ++k) {
      Typed v, test;
      if (SqlError err = expr(*other.args[k], scope, flags, v))
        return err;
      if (SqlError err = compare("=", left[k], v, test))
        return err;
      equal.push_back(test.sql);
    }
    out.sql = joinBalanced(equal, 0, equal.size(), " AND ");
    // Rows differ when their members are not all equal, so <> is the negated conjunction and not a
    // list of <> tests.
    if (e.text == "<>")
      out.sql = "(NOT " + out.sql + ")";
    return {};
  }
  if (other.kind != Expr::Kind::Subquery)
    return makeError(920);
  std::string sub;
  // Must come before rowText(left) below, since it converts the members of the row to match the
  // subquery's columns.
  if (SqlError err = rowSubquery(*other.query, scope, left, sub))
    return err;
  // A single-row subquery: none compares as NULL, more than one is ORA-01427.
  out.sql = "(CASE WHEN (SELECT ora_one(1) FROM (" + sub + ")) IS NULL THEN NULL ELSE " +
            rowText(left) + " " + e.text + " (" + sub + ") END)";
  return {};
}

// package.function(...) and owner.package.function(...).
SqlError Compiler::packagedFunction(const Expr& e, Scope& scope, Flags flags, Typed& out) {
  if (e.distinct)
    return makeError(936);
  // The arguments are compiled before the lookup because their types choose the overload. A group
  // function among them makes the whole call an aggregate expression.
  std::vector<Typed> a(e.args.size());
  for (size_t i = 0; i < e.args.size(); ++i) {
    if (e.args[i]->kind == Expr::Kind::Star)
      return makeError(936);
    if (SqlError err = expr(*e.args[i], scope, flags, a[i]))
      return err;
    out.isAggregate = out.isAggregate || a[i].isAggregate;
  }
  return storedFunction(e, a, out);
}

namespace {

// Chooses the overload a call means, as PL/SQL does: among the declarations that take that
// many arguments, the one whose types are those of the arguments (NULL and unknown types fit
// any); else the one the arguments convert to (text to and from NUMBER and DATE). -1 when none
// fits, -2 when more than one does.
int chooseOverload(const std::vector<FunctionOverload>& overloads, const std::vector<Typed>& a) {
  // An exact match beats a converted one however many of the latter there are. With f(NUMBER) and
  // f(DATE), a number picks the first exactly. A text converts to both and a NULL fits both, so
  // each of these gives -2.
  int exact = -1, converted = -1, exactCount = 0, convertedCount = 0;
  for (size_t i = 0; i < overloads.size(); ++i) {
    const FunctionOverload& o = overloads[i];
    // A call may leave out arguments down to `minArguments`, but may not give more than are
    // declared.
    if (a.size() < o.minArguments || a.size() > o.argumentTypes.size())
      continue;
    bool same = true, convertible = true;
    for (size_t k = 0; k < a.size(); ++k) {
      // Family 0 fits anything and does not spoil an exact match; family 2 is text.
      int want = typeFamily(o.argumentTypes[k].code);
      int have = a[k].isNull ? 0 : typeFamily(a[k].type.code);
      if (want == 0 || have == 0 || want == have)
        continue;
      same = false;
      // Text converts to and from the others; NUMBER, DATE and RAW not among themselves.
      if (want != 2 && have != 2)
        convertible = false;
    }
    if (same) {
      exact = static_cast<int>(i);
      ++exactCount;
    } else if (convertible) {
      converted = static_cast<int>(i);
      ++convertedCount;
    }
  }
  if (exactCount == 1)
    return exact;
  if (exactCount > 1)
    return -2;
  if (convertedCount == 1)
    return converted;
  return convertedCount > 1 ? -2 : -1;
}

}  // namespace

// A stored function the catalogue knows (CREATE FUNCTION, a package's function): the runtime
// runs it through ora_plsql_function with the name the catalogue gave and the overload chosen.
SqlError Compiler::storedFunction(const Expr& e, std::vector<Typed>& a, Typed& out) {
  // The lookup takes the full name, qualifiers first and the function's own name last. The current
  // user and package are passed along, so a short name can be resolved relative to them.
  std::vector<std::string> name = e.parts;
  name.push_back(e.text);
  CatalogueFunction fn;
  // column() recognises this code and adds the position of the name to it.
  if (!catalogue_.findFunction(context_.user, options_.package, name, fn))
    return makeError(904);
  int chosen = chooseOverload(fn.overloads, a);
  if (chosen == -2)
    return SqlError{
        6553, "ORA-06553: PLS-307: too many declarations of '" + e.text + "' match this call"};
  if (chosen < 0)
    return SqlError{
        6553, "ORA-06553: PLS-306: wrong number or types of arguments in call to '" + e.text + "'"};
  const FunctionOverload& o = fn.overloads[static_cast<size_t>(chosen)];
  // SQL calls a packaged function only when its package promises that it writes nothing.
  if (fn.packaged && !o.writesNoDatabase && !options_.plsqlExpression)
    return SqlError{6571,
                    "ORA-06571: Function " + e.text + " does not guarantee not to update database"};
  // A DATE, NUMBER or RAW given for a text argument arrives as its text, as PL/SQL converts
  // it (a DATE by the session's date format).
  for (size_t k = 0; k < a.size(); ++k) {
    // Only non-text values for text parameters are converted here. A text given for a NUMBER or
    // DATE parameter is passed on unchanged.
    int have = a[k].isNull ? 0 : typeFamily(a[k].type.code);
    if (typeFamily(o.argumentTypes[k].code) == 2 && have != 0 && have != 2)
      toText(a[k]);
  }
  // The arguments of the call are the resolved name, the overload's own index, a flag for a PL/SQL
  // expression, and then the values. The index is the one stored in the catalogue, not the
  // position in `overloads`. The runtime function must read them in this order.
  out.sql = "ora_plsql_function(" + quoteLiteral(fn.qualifiedName) + ", " +
            std::to_string(o.index) + ", " + (options_.plsqlExpression ? "1" : "0");
  for (Typed& t : a)
    out.sql += ", " + t.sql;
  out.sql += ")";
  out.type = o.returnType;
  // A stored function may return NULL whatever its return type.
  out.type.nullable = true;
  return {};
}

}  // namespace ociw32::sql::front
