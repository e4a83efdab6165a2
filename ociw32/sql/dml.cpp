// INSERT, UPDATE and DELETE, values stored in their column's form, and column defaults.

#include "compiler.h"

namespace ociw32::sql::front {

SqlError Compiler::storeValue(Typed v, const CatalogueColumn& col, std::string& sql) {
  if (v.isNull) {
    sql = "NULL";
    return {};
  }
  const OraType& t = col.type;
  switch (t.code) {
    case kTypeNumber:
      if (v.type.code == kTypeDate || v.type.code == kTypeRaw || v.type.code == kTypeLongRaw)
        return makeError(932);
      sql = "ora_store_number(" + v.sql + ", " + std::to_string(t.precision) + ", " +
            std::to_string(t.scale) + ")";
      return {};
    case kTypeDate:
      if (SqlError e = toDate(v)) return e;
      sql = "ora_store_date(" + v.sql + ")";
      return {};
    case kTypeChar:
      toText(v);
      sql = "ora_store_char(" + v.sql + ", " + std::to_string(t.size) + ")";
      return {};
    case kTypeRaw:
    case kTypeLongRaw:
      sql = "ora_store_raw(" + v.sql + ", " + std::to_string(t.code == kTypeRaw ? t.size : 0) + ")";
      return {};
    case kTypeLong:
      if (v.type.code == kTypeRaw || v.type.code == kTypeLongRaw) return makeError(932);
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
  if (SqlError e = resolveTable(dml.table, table)) return errorAt(std::move(e), dml.tableBegin);
  if (table.kind != ObjectKind::Table) return makeError(1732);
  out.target = QualifiedName{table.owner, table.name};
  std::vector<const CatalogueColumn*> targets;
  if (dml.columns.empty()) {
    for (const CatalogueColumn& c : table.columns) targets.push_back(&c);
  } else {
    for (const std::string& name : dml.columns) {
      const CatalogueColumn* found = nullptr;
      for (const CatalogueColumn& c : table.columns)
        if (c.name == name) found = &c;
      if (!found) return makeError(904);
      for (const CatalogueColumn* t : targets)
        if (t == found) return makeError(957);
      targets.push_back(found);
    }
  }
  std::string sql = "INSERT INTO " + quoteIdentifier(table.physical) + " (";
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i) sql += ", ";
    sql += quoteIdentifier(targets[i]->name);
  }
  sql += ") ";
  std::string source = "SELECT ";
  for (const CatalogueColumn* t : targets) out.writtenColumns.push_back(t->name);
  if (dml.query) {
    QueryOutput sub;
    if (SqlError e = query(*dml.query, nullptr, sub, true)) return e;
    if (sub.columns.size() > targets.size()) return makeError(913);
    if (sub.columns.size() < targets.size()) return makeError(947);
    sql += "SELECT ";
    for (size_t i = 0; i < targets.size(); ++i) {
      Typed v;
      v.sql = quoteIdentifier("c" + std::to_string(i + 1));
      v.type = sub.columns[i].type;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s)) return e;
      if (i) sql += ", ";
      sql += s;
      source += (i ? ", " : "") + s;
    }
    sql += " FROM (" + sub.sql + ")";
    source += " FROM (" + sub.sql + ")";
  } else {
    out.singleRowInsert = true;
    if (dml.values.size() > targets.size()) return makeError(913);
    if (dml.values.size() < targets.size()) return makeError(947);
    Scope empty;
    sql += "VALUES (";
    for (size_t i = 0; i < targets.size(); ++i) {
      Flags flags;
      flags.columnsAllowed = false;
      Typed v;
      if (SqlError e = expr(*dml.values[i], empty, flags, v)) return e;
      std::string s;
      if (SqlError e = storeValue(v, *targets[i], s)) return e;
      if (i) sql += ", ";
      sql += s;
      source += (i ? ", " : "") + s;
    }
    sql += ")";
  }
  out.sqliteText = sql;
  out.rowSource = source;
  for (const CatalogueColumn& c : table.columns) out.targetColumns.push_back({c.name, c.type});
  out.targetPhysical = table.physical;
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
  if (item.object.kind != ObjectKind::Table) return errorAt(makeError(942), dml.tableBegin);
  item.columns = item.object.columns;
  out.target = QualifiedName{item.object.owner, item.object.name};
  std::string physical = item.object.physical;
  scope.items.push_back(std::move(item));
  std::string sql = "UPDATE " + quoteIdentifier(physical) + " AS " +
                    quoteIdentifier(scope.items[0].sqlAlias) + " SET ";
  std::string alias = quoteIdentifier(scope.items[0].sqlAlias);
  std::string source = "SELECT " + alias + ".rowid";
  for (const CatalogueColumn& c : scope.items[0].columns) {
    source += ", " + alias + "." + quoteIdentifier(c.name);
    out.targetColumns.push_back({c.name, c.type});
  }
  std::set<std::string> seen;
  for (size_t i = 0; i < dml.assignments.size(); ++i) {
    const Assignment& a = dml.assignments[i];
    const CatalogueColumn* col = nullptr;
    for (const CatalogueColumn& c : scope.items[0].columns)
      if (c.name == a.column) col = &c;
    if (!col) return makeError(904);
    if (!seen.insert(a.column).second) return makeError(957);
    Flags flags;
    Typed v;
    if (SqlError e = expr(*a.value, scope, flags, v)) return e;
    std::string s;
    if (SqlError e = storeValue(v, *col, s)) return e;
    if (i) sql += ", ";
    sql += quoteIdentifier(col->name) + " = " + s;
    source += ", " + s;
    out.writtenColumns.push_back(col->name);
  }
  source += " FROM " + quoteIdentifier(physical) + " AS " + alias;
  if (dml.where) {
    Flags flags;
    Typed w;
    if (SqlError e = expr(*dml.where, scope, flags, w)) return e;
    sql += " WHERE " + w.sql;
    source += " WHERE " + w.sql;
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
  if (item.object.kind != ObjectKind::Table) return errorAt(makeError(942), dml.tableBegin);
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
  out.targetPhysical = item.object.physical;
  scope.items.push_back(std::move(item));
  if (dml.where) {
    Flags flags;
    Typed w;
    if (SqlError e = expr(*dml.where, scope, flags, w)) return e;
    sql += " WHERE " + w.sql;
    source += " WHERE " + w.sql;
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
  if (SqlError err = expr(e, empty, flags, v)) return err;
  if (!parameters.empty()) return makeError(984);
  CatalogueColumn col{"", type};
  return storeValue(v, col, sql);
}

}  // namespace ociw32::sql::front
