// INSERT, UPDATE and DELETE, values stored in their column's form, and column defaults.

#include "compiler.h"

namespace ociw32::sql::front {

// Turns parsed INSERT, UPDATE and DELETE statements into SQLite text, and builds beside it a
// SELECT (rowSource) over the same rows and values. Each statement resolves its table first,
// compiles its expressions through expr, and sends every value to be written through storeValue,
// which wraps it in the ora_store_ call for the column's type. UPDATE and DELETE share dmlWhere,
// where ROWNUM conditions become row limits. Column defaults take the same expr and storeValue
// path. The first error ends the work, and the output may then be partly filled.
SqlError Compiler::storeValue(Typed v, const CatalogueColumn& col, std::string& sql) {
  if (v.isNull) {
    sql = "NULL";
    return {};
  }
  const OraType& t = col.type;
  switch (t.code) {
    case kTypeNumber:
      // Dates and raw values are refused while compiling. A text value passes through unconverted,
      // so nothing at this point tells whether it reads as a number.
      if (v.type.code == kTypeDate || v.type.code == kTypeRaw || v.type.code == kTypeLongRaw)
        return makeError(932);
      sql = "ora_store_number(" + v.sql + ", " + std::to_string(t.precision) + ", " +
            std::to_string(t.scale) + ")";
      return {};
    case kTypeDate:
      if (SqlError e = toDate(v))
        return e;
      sql = "ora_store_date(" + v.sql + ")";
      return {};
    case kTypeChar:
      toText(v);
      sql = "ora_store_char(" + v.sql + ", " + std::to_string(t.size) + ")";
      return {};
    case kTypeRaw:
    case kTypeLongRaw:
      // For a RAW(16) column the second argument is 16; a LONG RAW column passes 0 in place of a
      // size.
      sql = "ora_store_raw(" + v.sql + ", " + std::to_string(t.code == kTypeRaw ? t.size : 0) + ")";
      return {};
    case kTypeLong:
      if (v.type.code == kTypeRaw || v.type.code == kTypeLongRaw)
        return makeError(932);
      toText(v);
      sql = "ora_store_text(" + v.sql + ", 0)";
      return {};
    default:
      if (v.type.code == kTypeRaw || v.type.code == kTypeLongRaw) {
        toText(v);
      }
      toText(v);
      sql = "ora_store_text(" + v.sql + ", " +
            std::to_string(t.code == kTypeVarchar2 ? t.size : 0) + ")";
      return {};
  }
}

SqlError Compiler::insert(const DmlSyntax& dml, CompiledStatement& out) {
  CatalogueObject table;
  if (SqlError e = resolveTable(dml.table, table))
    return errorAt(std::move(e), dml.tableBegin);
  if (table.kind != ObjectKind::Table)
    return makeError(1732);
  out.target = QualifiedName{table.owner, table.name};
  // These point into table.columns, so the local table must stay alive and its column list
  // unchanged until the last use of targets.
  std::vector<const CatalogueColumn*> targets;
  if (dml.columns.empty()) {
    for (const CatalogueColumn& c : table.columns)
      targets.push_back(&c);
  } else {
    for (const std::string& name : dml.columns) {
      const CatalogueColumn* found = nullptr;
      for (const CatalogueColumn& c : table.columns)
        if (c.name == name)
          found = &c;
      if (!found)
        return makeError(904);
      // Comparing pointers is enough: a repeated name finds the same element of table.columns
      // again.
      for (const CatalogueColumn* t : targets)
        if (t == found)
          return makeError(957);
      targets.push_back(found);
    }
  }
  std::string sql = "INSERT INTO " + quoteIdentifier(table.physical) + " (";
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i)
      sql += ", ";
    sql += quoteIdentifier(targets[i]->name);
  }
  sql += ") ";
  std::string source = "SELECT ";
  for (const CatalogueColumn* t : targets)
    out.writtenColumns.push_back(t->name);
  // The query's text becomes a subselect whose output columns are read as c1, c2 and so on, by
  // position. Each one is wrapped for the target at the same position.
  if (dml.query) {
    QueryOutput sub;
    if (SqlError e = query(*dml.query, nullptr, sub, true))
      return e;
    // Both counts are compared before the loop, which indexes sub.columns by target position and
    // would run past its end if the query had fewer columns.
    if (sub.columns.size() > targets.size())
      return makeError(913);
    if (sub.columns.size() < targets.size())
      return makeError(947);
    sql += "SELECT ";
    for (size_t i = 0; i < targets.size(); ++i) {
      Typed v;
      v.sql = quoteIdentifier("c" + std::to_string(i + 1));
      v.type = sub.columns[i].type;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s))
        return e;
      if (i)
        sql += ", ";
      sql += s;
      source += (i ? ", " : "") + s;
    }
    sql += " FROM (" + sub.sql + ")";
    source += " FROM (" + sub.sql + ")";
  } else {
    out.singleRowInsert = true;
    if (dml.values.size() > targets.size())
      return makeError(913);
    if (dml.values.size() < targets.size())
      return makeError(947);
    // VALUES has no row to read from, so its expressions compile against a scope without tables,
    // with columns disallowed and 976 set as the refusal for ROWNUM.
    Scope empty;
    empty.allowRownum = false;
    empty.rownumRefusal = 976;
    sql += "VALUES (";
    for (size_t i = 0; i < targets.size(); ++i) {
      Flags flags;
      flags.columnsAllowed = false;
      Typed v;
      if (SqlError e = expr(*dml.values[i], empty, flags, v))
        return e;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s))
        return e;
      if (i)
        sql += ", ";
      sql += s;
      source += (i ? ", " : "") + s;
    }
    sql += ")";
  }
  out.sqliteText = sql;
  out.rowSource = source;
  // All the table's columns go here in table order, while writtenColumns holds just the targets in
  // the order of the statement.
  for (const CatalogueColumn& c : table.columns)
    out.targetColumns.push_back({c.name, c.type});
  out.targetPhysical = table.physical;
  return {};
}

namespace {

// ROWNUM in the SET list of an UPDATE stands for this text until the WHERE clause is known.
const char kRownumMark[] = "\x01ROWNUM\x01";

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would match at every position and
// the loop would not end.
void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Flattens nested ANDs in written order: a AND (b AND c) gives a, b, c. An OR stays whole as one
// conjunct, and a null expression adds nothing.
void splitAnd(const Expr* e, std::vector<const Expr*>& out) {
  if (e == nullptr)
    return;
  if (e->kind == Expr::Kind::And) {
    for (const ExprPtr& a : e->args)
      splitAnd(a.get(), out);
    return;
  }
  out.push_back(e);
}

}  // namespace

// The WHERE clause of an UPDATE or DELETE over `physical` AS `alias`. ROWNUM numbers the rows
// that pass the other conditions, in rowid order: a ROWNUM limit as a top-level conjunct keeps
// the first rows, `numbered` (when asked for) gives each row's number for the SET list.
SqlError Compiler::dmlWhere(const Expr* where, Scope& scope, const std::string& physical,
                            const std::string& alias, std::string& whereSql,
                            std::string* numbered) {
  std::vector<const Expr*> conjuncts;
  splitAnd(where, conjuncts);
  std::string limit;
  std::string conditions;
  for (const Expr* c : conjuncts) {
    bool handled = false;
    // A conjunct that rownumLimit handles goes into limit and stays out of conditions; it must not
    // be compiled a second time as an ordinary filter.
    if (SqlError e = rownumLimit(*c, scope, handled, limit))
      return e;
    if (handled)
      continue;
    // ROWNUM is barred in the remaining conditions, since they decide which rows get numbered. The
    // flag is set back before the error test, so the scope is restored on failure too.
    scope.allowRownum = false;
    Flags flags;
    Typed t;
    SqlError e = expr(*c, scope, flags, t);
    scope.allowRownum = true;
    if (e)
      return e;
    if (t.isAggregate)
      return makeError(934);
    // No parentheses are added here, so an OR conjunct has to arrive from expr already enclosed.
    conditions += (conditions.empty() ? "" : " AND ") + t.sql;
  }
  const std::string table = quoteIdentifier(physical) + " AS " + alias;
  const std::string filter = conditions.empty() ? "" : " WHERE " + conditions;
  std::string rows;  // the rows that pass, in the order ROWNUM numbers them
  if (!limit.empty() || numbered != nullptr)
    rows = "SELECT " + alias + ".rowid AS \"ora r\", row_number() OVER (ORDER BY " + alias +
           ".rowid) AS \"ora n\" FROM " + table + filter;
  // The filter sits inside the subselect so that the limit counts only rows that pass it. With the
  // condition A = 1 and a limit of 5, the first five rows by rowid having A = 1 are kept, not
  // those among the first five rows of the table.
  if (!limit.empty()) {
    // The same alias inside: the conditions were written against it.
    whereSql = alias + ".rowid IN (SELECT " + alias + ".rowid FROM " + table + filter +
               " ORDER BY " + alias + ".rowid LIMIT " + limit + ")";
    if (numbered)
      rows += " ORDER BY " + alias + ".rowid LIMIT " + limit;
  } else {
    whereSql = conditions;
  }
  // A scalar subquery evaluated for each row: the inner select numbers the rows, the outer one
  // picks the number whose rowid matches the row at hand. There the alias means the outer
  // statement's row, because the inner table is hidden behind "ora r" and "ora n".
  if (numbered != nullptr)
    *numbered = "(SELECT \"ora n\" FROM (" + rows + ") WHERE \"ora r\" = " + alias + ".rowid)";
  return {};
}

SqlError Compiler::update(const DmlSyntax& dml, CompiledStatement& out) {
  Scope scope;
  ScopeItem item;
  item.alias = dml.alias;
  item.written = dml.table;
  item.sqlAlias = nextAlias();
  if (SqlError e = resolveTable(dml.table, item.object))
    return errorAt(std::move(e), dml.tableBegin);
  if (item.object.kind != ObjectKind::Table)
    return errorAt(makeError(942), dml.tableBegin);
  item.columns = item.object.columns;
  out.target = QualifiedName{item.object.owner, item.object.name};
  // Copied before item is moved into the scope, as the name is needed afterwards.
  std::string physical = item.object.physical;
  scope.items.push_back(std::move(item));
  std::string sql = "UPDATE " + quoteIdentifier(physical) + " AS " +
                    quoteIdentifier(scope.items[0].sqlAlias) + " SET ";
  std::string alias = quoteIdentifier(scope.items[0].sqlAlias);
  // The row source yields the rowid, then the table's current columns, then the new values. For
  // columns A, B, C and SET B = 1 that is rowid, A, B, C, new B.
  std::string source = "SELECT " + alias + ".rowid";
  for (const CatalogueColumn& c : scope.items[0].columns) {
    source += ", " + alias + "." + quoteIdentifier(c.name);
    out.targetColumns.push_back({c.name, c.type});
  }
  std::set<std::string> seen;
  // The numbering depends on the WHERE clause, which is compiled after the SET list, so ROWNUM
  // leaves a mark in the text for now.
  scope.rownumSql = kRownumMark;
  for (size_t i = 0; i < dml.assignments.size(); ++i) {
    const Assignment& a = dml.assignments[i];
    const CatalogueColumn* col = nullptr;
    for (const CatalogueColumn& c : scope.items[0].columns)
      if (c.name == a.column)
        col = &c;
    if (!col)
      return makeError(904);
    if (!seen.insert(a.column).second)
      return makeError(957);
    Flags flags;
    Typed v;
    if (SqlError e = expr(*a.value, scope, flags, v))
      return e;
    std::string s;
    if (SqlError e = storeValue(v, *col, s))
      return e;
    if (i)
      sql += ", ";
    sql += quoteIdentifier(col->name) + " = " + s;
    source += ", " + s;
    out.writtenColumns.push_back(col->name);
  }
  scope.rownumSql.clear();
  source += " FROM " + quoteIdentifier(physical) + " AS " + alias;
  bool numbers = sql.find(kRownumMark) != std::string::npos;
  std::string whereSql, numbered;
  if (SqlError e = dmlWhere(dml.where.get(), scope, physical, alias, whereSql,
                            numbers ? &numbered : nullptr))
    return e;
  // Both texts use the same table alias, so one numbering subquery fits both.
  if (numbers) {
    replaceAll(sql, kRownumMark, numbered);
    replaceAll(source, kRownumMark, numbered);
  }
  if (!whereSql.empty()) {
    sql += " WHERE " + whereSql;
    source += " WHERE " + whereSql;
  }
  out.sqliteText = sql;
  out.rowSource = source;
  out.targetPhysical = physical;
  return {};
}

SqlError Compiler::del(const DmlSyntax& dml, CompiledStatement& out) {
  Scope scope;
  ScopeItem item;
  item.alias = dml.alias;
  item.written = dml.table;
  item.sqlAlias = nextAlias();
  if (SqlError e = resolveTable(dml.table, item.object))
    return errorAt(std::move(e), dml.tableBegin);
  if (item.object.kind != ObjectKind::Table)
    return errorAt(makeError(942), dml.tableBegin);
  item.columns = item.object.columns;
  out.target = QualifiedName{item.object.owner, item.object.name};
  std::string sql = "DELETE FROM " + quoteIdentifier(item.object.physical) + " AS " +
                    quoteIdentifier(item.sqlAlias);
  std::string alias = quoteIdentifier(item.sqlAlias);
  std::string source = "SELECT " + alias + ".rowid";
  for (const CatalogueColumn& c : item.columns) {
    source += ", " + alias + "." + quoteIdentifier(c.name);
    out.targetColumns.push_back({c.name, c.type});
  }
  source += " FROM " + quoteIdentifier(item.object.physical) + " AS " + alias;
  // Stored before item is moved away; dmlWhere below reads the name from here.
  out.targetPhysical = item.object.physical;
  scope.items.push_back(std::move(item));
  std::string whereSql;
  if (SqlError e = dmlWhere(dml.where.get(), scope, out.targetPhysical, alias, whereSql, nullptr))
    return e;
  if (!whereSql.empty()) {
    sql += " WHERE " + whereSql;
    source += " WHERE " + whereSql;
  }
  out.sqliteText = sql;
  out.rowSource = source;
  return {};
}

SqlError Compiler::defaultValue(const Expr& e, const OraType& type, std::string& sql) {
  Scope empty;
  Flags flags;
  flags.columnsAllowed = false;
  Typed v;
  if (SqlError err = expr(e, empty, flags, v))
    return err;
  // A default has to stand without bind variables, so one that collected parameters while
  // compiling is refused.
  if (!parameters.empty())
    return makeError(984);
  // The column needs no name, because storeValue looks only at its type.
  CatalogueColumn col{"", type};
  return storeValue(v, col, sql);
}

}  // namespace ociw32::sql::front
