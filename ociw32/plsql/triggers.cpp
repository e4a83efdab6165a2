// Triggers: their creation and catalogue rows; see triggers.h.
#include "triggers.h"

#include "../src/executor.h"
#include "../src/session.h"
#include "../src/sqlite_util.h"

namespace ociw32::plsql {
namespace {

// Adds no separator, so any line breaks in the result must already be in the strings; the line
// numbers in parse errors depend on them.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += l;
  return s;
}

// Combines timing and level into the TRIGGER_TYPE text, for example "BEFORE EACH ROW" or "AFTER
// STATEMENT".
std::string triggerType(const TriggerSpec& t) {
  return std::string(t.timing == TriggerTiming::Before ? "BEFORE" : "AFTER") +
         (t.forEachRow ? " EACH ROW" : " STATEMENT");
}

// Lists the events in a fixed order whatever order the source used: DELETE OR INSERT in the text
// comes out as "INSERT OR DELETE".
std::string triggeringEvent(const TriggerSpec& t) {
  std::string s;
  auto add = [&](const char* w) { s += (s.empty() ? "" : " OR ") + std::string(w); };
  if (t.onInsert)
    add("INSERT");
  if (t.onUpdate)
    add("UPDATE");
  if (t.onDelete)
    add("DELETE");
  return s;
}

}  // namespace

// Works in two phases. Parsing and all checks on the table and columns come first and write
// nothing; then the session's work is committed and the catalogue rows are replaced in one
// transaction of their own. A trigger refused in the first phase therefore leaves the caller's
// open transaction as it was.
OraError createTrigger(Session& s, const sql::Statement& st) {
  std::string owner = ownerOr(st.object.owner, s.user());
  if (OraError e = mayCreateIn(s, owner))
    return e;
  std::string source = joinLines(st.sourceLines);
  Unit u;
  if (sql::SqlError e = parseUnit(source, 1, u))
    return OraError(e.code, e.text);
  const TriggerSpec& t = u.trigger;
  // The table, as the trigger's owner sees it; it must be a table of the owner's (or the DBA
  // creates it).
  sql::CatalogueObject table;
  s.clearAccess();
  if (!s.catalogue().findObject(owner, t.table.owner, t.table.name, table)) {
    return OraError(kTableNotFound);
  }
  if (table.kind != sql::ObjectKind::Table) {
    return OraError(4089,
                    "ORA-04089: cannot create triggers on objects owned by SYS or on "
                    "views");
  }
  if (table.owner == "SYS") {
    return OraError(4089, "ORA-04089: cannot create triggers on objects owned by SYS");
  }
  if (table.owner != owner && !s.isDba(s.user()))
    return OraError(kInsufficientPrivileges);
  // Each column of UPDATE OF must exist in the table under exactly the same name; an empty list
  // passes, as it stands for any column.
  for (const std::string& c : t.updateColumns) {
    bool found = false;
    for (const sql::CatalogueColumn& col : table.columns)
      found = found || col.name == c;
    if (!found)
      return OraError(kInvalidColumnName);
  }
  // The search for a colon is a cheap filter. A colon inside a string literal gets past it, so the
  // tokens decide: only a placeholder whose text equals the NEW or OLD name, as renamed by
  // REFERENCING, is refused.
  if (!t.forEachRow && (u.textOf({0, u.tokens.size()}).find(":") != std::string::npos)) {
    for (const sql::Token& k : u.tokens) {
      if (k.kind == sql::TokenKind::Placeholder && (k.text == t.newName || k.text == t.oldName)) {
        return OraError(4082,
                        "ORA-04082: NEW or OLD references not allowed in table level "
                        "triggers");
      }
    }
  }
  // Ends any open transaction first, because SQLite refuses a BEGIN inside another one.
  if (OraError e = s.commit())
    return e;
  Session::InternalScope scope(s);
  if (OraError e = execSql(s.db(), "BEGIN IMMEDIATE"))
    return e;
  // Every error between BEGIN and COMMIT must leave through here, or the transaction stays open.
  // The result of the ROLLBACK is dropped so that the caller sees the first error.
  auto fail = [&](OraError e) {
    execSql(s.db(), "ROLLBACK");
    return e;
  };
  auto existing = s.store().findObject(owner, st.object.name, "TRIGGER");
  int64_t id = 0;
  if (existing) {
    if (!st.orReplace) {
      return fail(OraError(4081, "ORA-04081: trigger '" + st.object.name + "' already exists"));
    }
    // The replaced trigger keeps its object id; only its source and trigger rows are deleted and
    // written again. As triggersFor orders by id, it also keeps its place among the table's
    // triggers.
    id = existing->id;
    for (const char* tab : {"OCIW32$SOURCE", "OCIW32$TRIGGERS"}) {
      std::string sql = "DELETE FROM " + quoteIdent(tab) + " WHERE OBJ_ID = ?1";
      Stmt d(s.db(), sql.c_str());
      d.bind(1, id);
      if (OraError e = runStmt(d))
        return fail(e);
    }
    if (OraError e = s.store().touchObject(id))
      return fail(e);
  } else {
    ObjectRow row;
    row.owner = owner;
    row.name = st.object.name;
    row.type = "TRIGGER";
    if (OraError e = s.store().insertObject(row))
      return fail(e);
    id = row.id;
  }
  if (OraError e = s.store().insertSource(id, source))
    return fail(e);
  // STATUS is the literal 'ENABLED', so replacing a disabled trigger enables it again.
  Stmt ins(s.db(),
           "INSERT INTO \"OCIW32$TRIGGERS\"(OBJ_ID, TABLE_OWNER, TABLE_NAME, TRIGGER_TYPE, "
           "TRIGGERING_EVENT, REFERENCING_NAMES, WHEN_CLAUSE, STATUS, DESCRIPTION) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 'ENABLED', ?8)");
  std::string description;
  {
    // The description is the header up to the body, as Oracle shows it.
    size_t end = u.tokens.size() - 1;
    // The first DECLARE or BEGIN word ends the header, so "TRIGGER trg BEFORE INSERT ON t BEGIN
    // ..." is stored as "trg BEFORE INSERT ON t", without the leading keyword.
    for (size_t i = 0; i < u.tokens.size(); ++i) {
      if (u.tokens[i].kind == sql::TokenKind::Word &&
          (u.tokens[i].text == "DECLARE" || u.tokens[i].text == "BEGIN")) {
        end = i;
        break;
      }
    }
    description = u.textOf({0, end});
    if (description.rfind("TRIGGER", 0) == 0 || description.rfind("trigger", 0) == 0)
      description = description.substr(7);
    while (!description.empty() && (description[0] == ' ' || description[0] == '\n'))
      description.erase(0, 1);
  }
  // Stores the owner and name of the table as resolved, not as written in the source, since
  // triggersFor and dropTriggersOn look rows up by exactly these two values.
  ins.bind(1, id)
      .bind(2, table.owner)
      .bind(3, table.name)
      .bind(4, triggerType(t))
      .bind(5, triggeringEvent(t))
      .bind(6, "REFERENCING NEW AS " + t.newName + " OLD AS " + t.oldName);
  if (t.when.empty()) {
    ins.bindNull(7);
  } else {
    ins.bind(7, u.textOf(t.when));
  }
  ins.bind(8, description);
  if (OraError e = runStmt(ins))
    return fail(e);
  return execSql(s.db(), "COMMIT");
}

OraError alterTrigger(Session& s, const sql::Statement& st) {
  std::string owner = ownerOr(st.object.owner, s.user());
  auto row = s.store().findObject(owner, st.object.name, "TRIGGER");
  if (!row)
    return OraError(4080, "ORA-04080: trigger '" + st.object.name + "' does not exist");
  if (row->owner != s.user() && !s.isDba(s.user()))
    return OraError(kInsufficientPrivileges);
  // Reached only after the existence and privilege checks, so a refused ALTER does not commit the
  // session's work.
  if (OraError e = s.commit())
    return e;
  Session::InternalScope scope(s);
  Stmt u(s.db(), "UPDATE \"OCIW32$TRIGGERS\" SET STATUS = ?1 WHERE OBJ_ID = ?2");
  u.bind(1, st.enable ? "ENABLED" : "DISABLED").bind(2, row->id);
  if (OraError e = runStmt(u))
    return e;
  return s.store().touchObject(row->id);
}

OraError dropTriggersOn(Session& s, const std::string& owner, const std::string& table) {
  std::vector<int64_t> ids;
  {
    // The ids are gathered and the query goes out of scope before anything is deleted, so rows are
    // not removed from under a running SELECT.
    Stmt q(s.db(),
           "SELECT OBJ_ID FROM \"OCIW32$TRIGGERS\" WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2");
    if (!q.ok())
      return {};
    q.bind(1, owner).bind(2, table);
    while (q.step() == SQLITE_ROW)
      ids.push_back(q.integer(0));
  }
  for (int64_t id : ids) {
    if (OraError e = s.store().deleteObject(id))
      return e;
  }
  return {};
}

// Reads and parses the stored source of each enabled trigger on every call, then keeps those that
// match the event, in object id order. Timing and row level are not filtered here; the caller has
// to tell them apart from the unit's trigger spec. If a source fails to parse, out may already
// hold earlier triggers.
OraError triggersFor(Session& s, const sql::QualifiedName& table, DmlEvent event,
                     const std::vector<std::string>& writtenColumns,
                     std::vector<LoadedTrigger>& out) {
  out.clear();
  std::vector<std::pair<int64_t, std::string>> found;
  {
    Session::InternalScope scope(s);
    Stmt q(s.db(),
           "SELECT T.OBJ_ID, O.OWNER FROM \"OCIW32$TRIGGERS\" T JOIN \"OCIW32$OBJECTS\" O "
           "ON O.OBJ_ID = T.OBJ_ID WHERE T.TABLE_OWNER = ?1 AND T.TABLE_NAME = ?2 "
           "AND T.STATUS = 'ENABLED' ORDER BY T.OBJ_ID");
    if (!q.ok())
      return {};
    q.bind(1, table.owner).bind(2, table.name);
    while (q.step() == SQLITE_ROW)
      found.emplace_back(q.integer(0), q.text(1));
  }
  for (const auto& [id, owner] : found) {
    auto u = std::make_shared<Unit>();
    std::string source;
    {
      Session::InternalScope scope(s);
      source = s.store().source(id);
    }
    if (sql::SqlError e = parseUnit(source, 1, *u))
      return OraError(e.code, e.text);
    const TriggerSpec& t = u->trigger;
    bool fires = (event == DmlEvent::Insert && t.onInsert) ||
                 (event == DmlEvent::Delete && t.onDelete) ||
                 (event == DmlEvent::Update && t.onUpdate);
    // One common column is enough: UPDATE OF PRICE fires when QTY and PRICE are written, but not
    // for QTY alone.
    if (fires && event == DmlEvent::Update && !t.updateColumns.empty()) {
      fires = false;
      for (const std::string& c : t.updateColumns)
        for (const std::string& w : writtenColumns)
          fires = fires || c == w;
    }
    if (fires)
      out.push_back(LoadedTrigger{std::move(u), owner});
  }
  return {};
}

}  // namespace ociw32::plsql
