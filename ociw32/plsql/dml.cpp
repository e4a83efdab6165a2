// DML with triggers; see dml.h.
//
// Without triggers on the table the statement runs as compiled. With them: the statement
// triggers before and after; with row triggers the rows the statement changes are read first
// (the compiled statement's rowSource, with the same parameters), then each row is changed on
// its own between its BEFORE and AFTER row triggers, so that a BEFORE trigger's values of :NEW
// are the ones stored. Everything runs inside a savepoint, undone when anything fails.
#include "dml.h"

#include "../src/constraints.h"
#include "../src/sqlite_util.h"
#include "interpreter.h"
#include "triggers.h"

namespace ociw32::plsql {
namespace {

OraError stepDml(Session& s, sqlite3_stmt* stmt, const AccessMap* rights) {
  int rc;
  {
    Session::UserSqlScope judged(s, rights);
    rc = sqlite3_step(stmt);
  }
  OraError failure;
  if (rc != SQLITE_DONE && rc != SQLITE_ROW)
    failure = s.userSqlFailure(rc);
  sqlite3_reset(stmt);
  return failure;
}

// Nesting of triggered statements (a trigger's DML firing further triggers).
thread_local int gDepth = 0;

class Savepoint {
 public:
  explicit Savepoint(Session& s) : s_(s) {}
  OraError begin() {
    Session::InternalScope scope(s_);
    name_ = "ociw32_dml" + std::to_string(gDepth);
    return execSql(s_.db(), ("SAVEPOINT " + name_).c_str());
  }
  void finish(bool failed) {
    if (sqlite3_get_autocommit(s_.db()))
      return;
    Session::InternalScope scope(s_);
    if (failed)
      execSql(s_.db(), ("ROLLBACK TO " + name_).c_str());
    execSql(s_.db(), ("RELEASE " + name_).c_str());
  }

 private:
  Session& s_;
  std::string name_;
};

struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  ~Prepared() { sqlite3_finalize(stmt); }
};

OraError prepareUnder(Session& s, const std::string& text, const AccessMap* rights, Prepared& out) {
  Session::UserSqlScope judged(s, rights);
  int rc =
      sqlite3_prepare_v2(s.db(), text.c_str(), static_cast<int>(text.size()), &out.stmt, nullptr);
  if (rc != SQLITE_OK)
    return s.userSqlFailure(rc);
  return {};
}

// The value a column's DEFAULT gives (the table's own SQLite default, our emitted text).
OraError columnDefaults(Session& s, const std::string& physical, size_t count,
                        std::vector<Value>& out) {
  out.assign(count, Value{});
  Session::InternalScope scope(s);
  Stmt q(s.db(), "SELECT cid, dflt_value FROM pragma_table_info(?1)");
  q.bind(1, physical);
  while (q.step() == SQLITE_ROW) {
    int64_t cid = q.integer(0);
    if (q.isNull(1) || cid < 0 || static_cast<size_t>(cid) >= count)
      continue;
    std::string sql = "SELECT " + q.text(1);
    Stmt d(s.db(), sql.c_str());
    if (d.ok() && d.step() == SQLITE_ROW) {
      out[static_cast<size_t>(cid)] = Value::fromColumn(d.raw(), 0);
    }
  }
  return {};
}

// Reads the rows a statement changes, with its parameters, before it runs (reading them needs
// SELECT on the target table as well).
OraError readChangedRows(Session& s, const sql::CompiledStatement& c,
                         const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                         std::vector<std::vector<Value>>& found) {
  AccessMap reading = rights ? *rights : AccessMap{};
  reading[c.targetPhysical].select = true;
  Prepared src;
  if (OraError e = prepareUnder(s, c.rowSource, &reading, src))
    return e;
  if (OraError e = bind(src.stmt))
    return e;
  int n = sqlite3_column_count(src.stmt);
  for (;;) {
    int rc;
    {
      Session::UserSqlScope judged(s, &reading);
      rc = sqlite3_step(src.stmt);
    }
    if (rc == SQLITE_DONE)
      break;
    if (rc != SQLITE_ROW)
      return s.userSqlFailure(rc);
    std::vector<Value> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      row[static_cast<size_t>(i)] = Value::fromColumn(src.stmt, i);
    found.push_back(std::move(row));
  }
  return {};
}

OraError withTriggers(Session& s, const sql::CompiledStatement& c, sqlite3_stmt* stmt,
                      const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                      DmlEvent event, std::vector<LoadedTrigger>& loaded, uint32_t& rows) {
  struct Fired {
    std::unique_ptr<TriggerRunner> runner;
    bool row;
    bool before;
  };
  std::vector<Fired> triggers;
  bool anyRow = false;
  for (LoadedTrigger& t : loaded) {
    bool row = t.unit->trigger.forEachRow;
    bool before = t.unit->trigger.timing == TriggerTiming::Before;
    anyRow = anyRow || row;
    triggers.push_back(Fired{std::make_unique<TriggerRunner>(s, t.unit, t.owner), row, before});
  }
  auto fireAll = [&](bool row, bool before, TriggerRow* data) -> OraError {
    for (Fired& f : triggers) {
      if (f.row != row || f.before != before)
        continue;
      // Oracle lets the row triggers of a one-row INSERT ... VALUES read their table.
      const sql::QualifiedName* mutating =
          row && !(event == DmlEvent::Insert && c.singleRowInsert) ? &c.target : nullptr;
      if (OraError e = f.runner->fire(event, data, c.writtenColumns, mutating))
        return e;
    }
    return {};
  };
  if (OraError e = fireAll(false, true, nullptr))
    return e;
  if (!anyRow) {
    if (OraError e = bind(stmt))
      return e;
    if (OraError e = stepDml(s, stmt, rights.get()))
      return e;
    rows = static_cast<uint32_t>(sqlite3_changes(s.db()));
    return fireAll(false, false, nullptr);
  }

  // The rows the statement changes, read first.
  std::vector<std::vector<Value>> found;
  if (OraError e = readChangedRows(s, c, rights, bind, found))
    return e;
  const size_t ncol = c.targetColumns.size();
  TriggerRow data;
  for (const sql::ResultColumn& col : c.targetColumns) {
    data.columns.push_back(col.name);
    data.types.push_back(col.type);
  }
  std::vector<size_t> written;  // table column of each written column
  for (const std::string& w : c.writtenColumns) {
    for (size_t i = 0; i < ncol; ++i)
      if (data.columns[i] == w)
        written.push_back(i);
  }
  std::vector<Value> defaults;
  if (event == DmlEvent::Insert) {
    if (OraError e = columnDefaults(s, c.targetPhysical, ncol, defaults))
      return e;
  }
  std::string physical = quoteIdent(c.targetPhysical);
  for (const std::vector<Value>& r : found) {
    data.oldValues.clear();
    data.newValues.clear();
    data.changed.assign(ncol, false);
    size_t at = 0;
    int64_t rowid = 0;
    if (event != DmlEvent::Insert) {
      rowid = r[0].integer;
      data.oldValues.assign(r.begin() + 1, r.begin() + 1 + static_cast<long>(ncol));
      at = 1 + ncol;
    }
    if (event == DmlEvent::Insert)
      data.newValues = defaults;
    if (event == DmlEvent::Update)
      data.newValues = data.oldValues;
    for (size_t k = 0; k < written.size() && at + k < r.size(); ++k)
      data.newValues[written[k]] = r[at + k];
    if (OraError e = fireAll(true, true, &data))
      return e;
    // The change of this row, with what the BEFORE triggers set.
    std::vector<size_t> cols;
    std::vector<bool> use(ncol, false);
    for (size_t w : written)
      use[w] = true;
    for (size_t i = 0; i < ncol; ++i)
      if (data.changed[i])
        use[i] = true;
    for (size_t i = 0; i < ncol; ++i)
      if (use[i])
        cols.push_back(i);
    std::string sql;
    if (event == DmlEvent::Insert) {
      sql = "INSERT INTO " + physical + " (";
      std::string values;
      for (size_t k = 0; k < cols.size(); ++k) {
        sql += (k ? ", " : "") + quoteIdent(data.columns[cols[k]]);
        values += (k ? ", ?" : "?") + std::to_string(k + 1);
      }
      sql += cols.empty() ? ") VALUES (NULL)" : ") VALUES (" + values + ")";
      if (cols.empty())
        sql = "INSERT INTO " + physical + " DEFAULT VALUES";
    } else if (event == DmlEvent::Update) {
      sql = "UPDATE " + physical + " SET ";
      for (size_t k = 0; k < cols.size(); ++k)
        sql += (k ? ", " : "") + quoteIdent(data.columns[cols[k]]) + " = ?" + std::to_string(k + 1);
      sql += " WHERE rowid = ?" + std::to_string(cols.size() + 1);
    } else {
      sql = "DELETE FROM " + physical + " WHERE rowid = ?1";
    }
    if (event != DmlEvent::Update || !cols.empty()) {
      Prepared change;
      if (OraError e = prepareUnder(s, sql, rights.get(), change))
        return e;
      if (event == DmlEvent::Delete) {
        sqlite3_bind_int64(change.stmt, 1, rowid);
      } else {
        for (size_t k = 0; k < cols.size(); ++k)
          data.newValues[cols[k]].bind(change.stmt, static_cast<int>(k + 1));
        if (event == DmlEvent::Update)
          sqlite3_bind_int64(change.stmt, static_cast<int>(cols.size() + 1), rowid);
      }
      if (OraError e = stepDml(s, change.stmt, rights.get()))
        return e;
    }
    ++rows;
    if (OraError e = fireAll(true, false, &data))
      return e;
  }
  return fireAll(false, false, nullptr);
}

// Whether deleting rows of a table must delete the rows its ON DELETE CASCADE foreign keys
// reach here, through runDml, rather than in the enforcement triggers: a table they reach has
// DELETE triggers to fire.
OraError cascadeFires(Session& s, int64_t tableId, int depth, bool& out) {
  out = false;
  if (depth >= 32)
    return {};
  for (const DeleteCascade& dc : deleteCascades(s, tableId)) {
    std::optional<ObjectRow> child = s.store().objectById(dc.foreignKey.tableId);
    if (!child)
      continue;
    std::vector<LoadedTrigger> loaded;
    if (OraError e = triggersFor(s, sql::QualifiedName{child->owner, child->name}, DmlEvent::Delete,
                                 {}, loaded))
      return e;
    if (!loaded.empty()) {
      out = true;
      return {};
    }
    if (OraError e = cascadeFires(s, child->id, depth + 1, out))
      return e;
    if (out)
      return {};
  }
  return {};
}

// Deletes, with their triggers, the child rows the cascading foreign keys reach from the rows
// the DELETE removes (read first, with the statement's parameters).
OraError cascadeDeletes(Session& s, const sql::CompiledStatement& c,
                        const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                        const std::vector<DeleteCascade>& cascades) {
  std::vector<std::vector<Value>> found;
  if (OraError e = readChangedRows(s, c, rights, bind, found))
    return e;
  for (const DeleteCascade& dc : cascades) {
    std::optional<ObjectRow> child = s.store().objectById(dc.foreignKey.tableId);
    if (!child)
      continue;
    sql::CatalogueObject obj;
    s.clearAccess();
    if (!s.catalogue().findObject(child->owner, child->owner, child->name, obj))
      continue;
    // The parent's key columns among the rows read (after the rowid).
    std::vector<size_t> keyAt;
    for (const std::string& k : dc.keyColumns) {
      for (size_t i = 0; i < c.targetColumns.size(); ++i)
        if (c.targetColumns[i].name == k)
          keyAt.push_back(i + 1);
    }
    if (keyAt.size() != dc.keyColumns.size())
      continue;
    sql::CompiledStatement cc;
    cc.kind = sql::StatementKind::Delete;
    cc.target = sql::QualifiedName{child->owner, child->name};
    cc.targetPhysical = child->physical;
    std::string physical = quoteIdent(child->physical);
    std::string where;
    for (size_t i = 0; i < dc.foreignKey.columns.size(); ++i)
      where += (i ? " AND " : "") + quoteIdent(dc.foreignKey.columns[i]) + " = ?" +
               std::to_string(i + 1);
    cc.rowSource = "SELECT rowid";
    for (const sql::CatalogueColumn& col : obj.columns) {
      cc.rowSource += ", " + quoteIdent(col.name);
      cc.targetColumns.push_back({col.name, col.type});
    }
    cc.rowSource += " FROM " + physical + " WHERE " + where;
    cc.sqliteText = "DELETE FROM " + physical + " WHERE " + where;
    // The constraint was allowed when it was made: its deletes need no privilege.
    auto childRights = std::make_shared<AccessMap>();
    (*childRights)[child->physical].select = true;
    (*childRights)[child->physical].remove = true;
    Prepared stmt;
    if (OraError e = prepareUnder(s, cc.sqliteText, childRights.get(), stmt))
      return e;
    for (const std::vector<Value>& r : found) {
      DmlBinder keys = [&](sqlite3_stmt* st) -> OraError {
        for (size_t i = 0; i < keyAt.size(); ++i)
          r[keyAt[i]].bind(st, static_cast<int>(i + 1));
        return {};
      };
      uint32_t n = 0;
      if (OraError e = runDml(s, cc, stmt.stmt, childRights, keys, n))
        return e;
    }
  }
  return {};
}

}  // namespace

OraError runDml(Session& s, const sql::CompiledStatement& compiled, sqlite3_stmt* stmt,
                const std::shared_ptr<const AccessMap>& rights, const DmlBinder& bind,
                uint32_t& rows) {
  rows = 0;
  DmlEvent event = compiled.kind == sql::StatementKind::Insert   ? DmlEvent::Insert
                   : compiled.kind == sql::StatementKind::Update ? DmlEvent::Update
                                                                 : DmlEvent::Delete;
  std::vector<LoadedTrigger> loaded;
  if (!compiled.target.name.empty()) {
    if (OraError e = triggersFor(s, compiled.target, event, compiled.writtenColumns, loaded))
      return e;
  }
  // The transaction begins after the triggers were read: its first access is the write, as
  // before, so that a concurrent writer's commit in between cannot leave it a stale snapshot
  // it could not write from.
  // ON DELETE CASCADE reaching tables with DELETE triggers: those rows go first, here.
  std::vector<DeleteCascade> cascades;
  if (event == DmlEvent::Delete && !compiled.target.name.empty()) {
    if (auto table = s.store().findObject(compiled.target.owner, compiled.target.name, "TABLE")) {
      for (const DeleteCascade& dc : deleteCascades(s, table->id)) {
        std::optional<ObjectRow> child = s.store().objectById(dc.foreignKey.tableId);
        if (!child)
          continue;
        std::vector<LoadedTrigger> childTriggers;
        if (OraError e = triggersFor(s, sql::QualifiedName{child->owner, child->name},
                                     DmlEvent::Delete, {}, childTriggers))
          return e;
        bool fires = !childTriggers.empty();
        if (!fires) {
          if (OraError e = cascadeFires(s, child->id, 1, fires))
            return e;
        }
        if (fires)
          cascades.push_back(dc);
      }
    }
  }
  if (OraError e = s.beginTransaction())
    return e;
  if (loaded.empty() && cascades.empty()) {
    if (OraError e = bind(stmt))
      return e;
    if (OraError e = stepDml(s, stmt, rights.get()))
      return e;
    rows = static_cast<uint32_t>(sqlite3_changes(s.db()));
    return {};
  }
  if (gDepth >= 32) {
    return OraError(36, "ORA-00036: maximum number of recursive SQL levels (32) exceeded");
  }
  struct Depth {
    Depth() { ++gDepth; }
    ~Depth() { --gDepth; }
  } depth;
  Savepoint sp(s);
  if (OraError e = sp.begin())
    return e;
  OraError e;
  if (!cascades.empty())
    e = cascadeDeletes(s, compiled, rights, bind, cascades);
  if (!e && loaded.empty()) {
    if (!(e = bind(stmt)) && !(e = stepDml(s, stmt, rights.get())))
      rows = static_cast<uint32_t>(sqlite3_changes(s.db()));
  } else if (!e) {
    e = withTriggers(s, compiled, stmt, rights, bind, event, loaded, rows);
  }
  sp.finish(static_cast<bool>(e));
  if (e)
    rows = 0;
  return e;
}

}  // namespace ociw32::plsql
