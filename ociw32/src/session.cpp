// Sessions: connection set-up, logon check, rights and transactions; see session.h.
#include "session.h"

#include <algorithm>
#include <cstring>

#include "../plsql/interpreter.h"
#include "../dictionary/dictionary.h"
#include "cursor.h"
#include "password_hash.h"
#include "privileges.h"
#include "registry.h"
#include "sequences.h"
#include "services.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kNotedErrors = 8;

std::string upperName(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A user name as Oracle reads it from a connect text: unquoted folds to upper case, "x" keeps
// its case.
std::string userNameOf(const std::string& raw) {
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    return raw.substr(1, raw.size() - 2);
  }
  return upperName(raw);
}

void sqlUser(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  sqlite3_result_text(ctx, s->user().c_str(), static_cast<int>(s->user().size()), SQLITE_TRANSIENT);
}

void sqlIsDba(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  sqlite3_result_int(ctx, s->isDba(s->user()) ? 1 : 0);
}

}  // namespace

bool SessionCatalogue::findObject(std::string_view user, std::string_view owner,
                                  std::string_view name, sql::CatalogueObject& out) {
  CatalogueStore& store = session_.store();
  std::string u(user), o(owner), n(name);
  std::optional<ObjectRow> found;
  auto pick = [&](const std::string& who, const std::string& what) -> std::optional<ObjectRow> {
    for (ObjectRow& r : store.findObjects(who, what)) {
      if (r.type == "TABLE" || r.type == "VIEW" || r.type == "SYNONYM")
        return r;
    }
    return std::nullopt;
  };
  if (o.empty()) {
    found = pick(u, n);
    if (!found)
      found = pick("PUBLIC", n);
  } else {
    found = pick(o, n);
  }
  // Follow synonyms to the table or view, refusing loops.
  for (int depth = 0; found && found->type == "SYNONYM"; ++depth) {
    std::string towner, tname;
    if (depth > 16 || !store.synonymTarget(found->id, towner, tname))
      return false;
    found = pick(towner, tname);
  }
  if (!found)
    return false;
  TableAccess a = session_.accessOf(*found, u);
  if (!a.select && !a.insert && !a.update && !a.remove)
    return false;
  a.view = found->type == "VIEW";
  session_.noteAccess(found->physical, a);
  out.owner = found->owner;
  out.name = found->name;
  out.kind = found->type == "VIEW" ? sql::ObjectKind::View : sql::ObjectKind::Table;
  out.physical = found->physical;
  out.columns.clear();
  for (ColumnDef& c : store.columns(found->id)) {
    out.columns.push_back(sql::CatalogueColumn{c.name, c.type});
  }
  return true;
}

bool SessionCatalogue::findFunction(std::string_view user, std::string_view package,
                                    const std::vector<std::string>& name,
                                    sql::CatalogueFunction& out) {
  return plsql::findSqlFunction(session_, std::string(user), std::string(package), name, out);
}

bool SessionCatalogue::findSequence(std::string_view user, std::string_view owner,
                                    std::string_view name, sql::CatalogueObject& out) {
  CatalogueStore& store = session_.store();
  std::string u(user), o(owner), n(name);
  auto pick = [&](const std::string& who, const std::string& what) -> std::optional<ObjectRow> {
    for (ObjectRow& r : store.findObjects(who, what)) {
      if (r.type == "SEQUENCE" || r.type == "SYNONYM")
        return r;
    }
    return std::nullopt;
  };
  std::optional<ObjectRow> found = o.empty() ? pick(u, n) : pick(o, n);
  if (!found && o.empty())
    found = pick("PUBLIC", n);
  for (int depth = 0; found && found->type == "SYNONYM"; ++depth) {
    std::string towner, tname;
    if (depth > 16 || !store.synonymTarget(found->id, towner, tname))
      return false;
    found = pick(towner, tname);
  }
  if (!found)
    return false;
  if (found->owner != u && !session_.isDba(u) && !store.hasGrant(found->id, u, "SELECT"))
    return false;
  out.owner = found->owner;
  out.name = found->name;
  out.kind = sql::ObjectKind::Sequence;
  out.physical = std::to_string(found->id);
  out.columns.clear();
  return true;
}

Session::Session() = default;

bool Session::isDba(const std::string& user) {
  if (user == "SYS" || user == "SYSTEM")
    return true;
  Stmt q(db_,
         "SELECT 1 FROM \"OCIW32$SYS_PRIVS\" WHERE PRIVILEGE = 'DBA' "
         "AND (GRANTEE = ?1 OR GRANTEE = 'PUBLIC')");
  q.bind(1, user);
  return q.ok() && q.step() == SQLITE_ROW;
}

Session::~Session() {
  // Logging off ends the session's cursors; their areas answer "invalid cursor" from now on.
  std::vector<Cursor*> cursors;
  cursors.swap(cursors_);
  for (Cursor* c : cursors) {
    c->detachFromSession();
    detachObject(c);
    delete c;
  }
  plsqlState_.reset();
  if (db_ != nullptr) {
    if (inTransaction_) {
      InternalScope scope(*this);
      execSql(db_, "ROLLBACK");
    }
    sqlite3_finalize(dataVersion_);
    sqlite3_close_v2(db_);
  }
}

int64_t Session::dataVersion() {
  const int64_t version = beginDataVersionRead();
  endDataVersionRead();
  return version;
}

int64_t Session::beginDataVersionRead() {
  InternalScope scope(*this);
  if (dataVersion_ == nullptr &&
      sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersion_,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(dataVersion_);
    dataVersion_ = nullptr;
    return -1;
  }
  // Stepped to its row and not reset, the pragma holds the read transaction it began.
  if (sqlite3_step(dataVersion_) == SQLITE_ROW)
    return sqlite3_column_int64(dataVersion_, 0);
  sqlite3_reset(dataVersion_);
  return -1;
}

void Session::endDataVersionRead() {
  if (dataVersion_ != nullptr)
    sqlite3_reset(dataVersion_);
}

OraError Session::logon(const std::string& connectText, const std::string& password,
                        std::unique_ptr<Session>& out) {
  ConnectText ct = splitConnectText(connectText);
  std::string pw = password;
  // "user/password" in the connect text, as Oracle accepts it, when no password came apart.
  size_t slash = ct.user.find('/');
  if (slash != std::string::npos) {
    if (pw.empty())
      pw = ct.user.substr(slash + 1);
    ct.user = ct.user.substr(0, slash);
  }
  if (ct.user.empty())
    return OraError(kLogonDenied);
  if (pw.empty())
    return OraError(1005);
  std::string path;
  if (OraError e = resolveService(ct.service, ct.database, path))
    return e;

  std::unique_ptr<Session> s(new Session());
  // Every use of the connection happens under the library's lock, so SQLite's own per-call
  // mutex is not needed.
  int rc =
      sqlite3_open_v2(path.c_str(), &s->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK)
    return databaseFileFault(path, rc, false);
  sqlite3* db = s->db_;
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Triggers are the stand-in's own (constraint enforcement): user SQL cannot make any.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
  s->store_ = CatalogueStore(db);
  bool earlierFormat = false;
  {
    // A file that is not one of our databases is not a database of this server.
    Stmt check(db, "SELECT VALUE FROM \"OCIW32$SETTINGS\" WHERE NAME = 'FORMAT'");
    if (!check.ok())
      return databaseFileFault(path, check.prepareCode(), false);
    int step = check.step();
    if (step != SQLITE_ROW) {
      return databaseFileFault(path, step == SQLITE_DONE ? SQLITE_OK : step, false);
    }
    std::string format = check.text(0);
    earlierFormat = format == "1" || format == "2";
  }
  std::string user = userNameOf(ct.user);
  PasswordHash hash;
  if (!s->store_.userHash(user, hash) || !verifyPassword(pw, hash)) {
    return OraError(kLogonDenied);
  }
  if (earlierFormat) {
    if (OraError e = upgradeDictionary(s->store_))
      return e;
  }
  if (!hasSystemPrivilege(s->store_, user, "CREATE SESSION")) {
    return OraError(1045, sql::makeError(1045, user).text);
  }
  // ON DELETE CASCADE of a table that references itself deletes through its own trigger.
  if (OraError e = execSql(db, "PRAGMA recursive_triggers = ON"))
    return e;
  if (sql::registerFunctions(db, &s->context_) != SQLITE_OK)
    return OraError(kNoMemory);
  sqlite3_create_function_v2(db, "OCIW32_USER", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, s.get(), sqlUser,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "OCIW32_IS_DBA", 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, s.get(),
                             sqlIsDba, nullptr, nullptr, nullptr);
  if (plsql::registerSqlFunctions(db, s.get()) != SQLITE_OK)
    return OraError(kNoMemory);
  if (registerSequenceFunctions(db, s.get()) != SQLITE_OK)
    return OraError(kNoMemory);
  s->context_.user = user;
  {
    Stmt q(db, "SELECT USER_ID FROM \"OCIW32$USERS\" WHERE NAME = ?1");
    q.bind(1, user);
    if (q.ok() && q.step() == SQLITE_ROW)
      s->context_.userId = q.integer(0);
  }
  s->effectiveUser_ = user;
  sqlite3_set_authorizer(db, &Session::authorize, s.get());
  out = std::move(s);
  return {};
}

TableAccess Session::accessOf(const ObjectRow& object, const std::string& user) {
  TableAccess a;
  if (object.owner == user || isDba(user)) {
    a.select = a.insert = a.update = a.remove = true;
    // The dictionary belongs to SYS: others only read it.
    if (object.owner == "SYS" && user != "SYS")
      a.insert = a.update = a.remove = false;
    return a;
  }
  a.select = store_.hasGrant(object.id, user, "SELECT");
  a.insert = store_.hasGrant(object.id, user, "INSERT");
  a.update = store_.hasGrant(object.id, user, "UPDATE");
  a.remove = store_.hasGrant(object.id, user, "DELETE");
  // The ANY TABLE system privileges reach every table and view (the dictionary's too for
  // reading, as in Oracle 7).
  if (object.type == "TABLE" || object.type == "VIEW") {
    bool dictionary = object.owner == "SYS";
    a.select = a.select || hasSystemPrivilege(store_, user, "SELECT ANY TABLE");
    if (!dictionary) {
      a.insert = a.insert || hasSystemPrivilege(store_, user, "INSERT ANY TABLE");
      a.update = a.update || hasSystemPrivilege(store_, user, "UPDATE ANY TABLE");
      a.remove = a.remove || hasSystemPrivilege(store_, user, "DELETE ANY TABLE");
    }
  }
  return a;
}

bool Session::mayExecute(const ObjectRow& object, const std::string& user) {
  return object.owner == user || isDba(user) || store_.hasGrant(object.id, user, "EXECUTE");
}

int Session::authorize(void* self, int op, const char* a1, const char* a2, const char*,
                       const char* context) {
  auto* s = static_cast<Session*>(self);
  if (s->internal_ || !s->judging_)
    return SQLITE_OK;
  // The enforcement triggers' own reads and writes (a cascading delete): the constraint was
  // allowed when it was made. Their names hold no '.', unlike every view's.
  if (context != nullptr && std::strncmp(context, "OCIW32$K", 8) == 0 &&
      std::strchr(context, '.') == nullptr) {
    return SQLITE_OK;
  }
  auto lookup = [&](const char* table) -> const TableAccess* {
    if (table == nullptr || s->active_ == nullptr)
      return nullptr;
    auto it = s->active_->find(table);
    return it == s->active_->end() ? nullptr : &it->second;
  };
  switch (op) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_READ: {
      // Reads inside a view run with the rights its owner had when it was created.
      if (context != nullptr)
        return SQLITE_OK;
      // A table of a view's join whose columns the query does not use is announced without a
      // column and without the view. User SQL can only reach the catalogue's own tables
      // (OCIW32$..., no '.') through the dictionary views.
      if (a1 != nullptr && a2 != nullptr && *a2 == '\0' && std::strncmp(a1, "OCIW32$", 7) == 0 &&
          std::strchr(a1, '.') == nullptr) {
        return SQLITE_OK;
      }
      const TableAccess* a = lookup(a1);
      if (a != nullptr && a->select)
        return SQLITE_OK;
      // COUNT(*) over a view announces the view's table without a column and without the
      // view: no value is read, and the statement reads a view its user may read. A table the
      // statement names itself is judged by its own rights above.
      if (a == nullptr && a1 != nullptr && a2 != nullptr && *a2 == '\0' && s->active_ != nullptr) {
        for (const auto& [name, access] : *s->active_)
          if (access.view && access.select)
            return SQLITE_OK;
      }
      break;
    }
    case SQLITE_INSERT: {
      const TableAccess* a = lookup(a1);
      if (a != nullptr && a->insert)
        return SQLITE_OK;
      break;
    }
    case SQLITE_UPDATE: {
      const TableAccess* a = lookup(a1);
      if (a != nullptr && a->update)
        return SQLITE_OK;
      break;
    }
    case SQLITE_DELETE: {
      const TableAccess* a = lookup(a1);
      if (a != nullptr && a->remove)
        return SQLITE_OK;
      break;
    }
    default:
      break;
  }
  s->deniedOp_ = op;
  return SQLITE_DENY;
}

OraError Session::prepareUserSql(const std::string& sqliteText, sqlite3_stmt** out,
                                 std::shared_ptr<const AccessMap>* rights) {
  deniedOp_ = 0;
  *out = nullptr;
  std::shared_ptr<AccessMap> mine = building_;
  building_ = std::make_shared<AccessMap>();
  UserSqlScope judged(*this, mine.get());
  int rc = sqlite3_prepare_v3(db_, sqliteText.c_str(), static_cast<int>(sqliteText.size()),
                              SQLITE_PREPARE_PERSISTENT, out, nullptr);
  if (rights != nullptr)
    *rights = mine;
  if (rc != SQLITE_OK) {
    sqlite3_finalize(*out);
    *out = nullptr;
    return userSqlFailure(rc);
  }
  return {};
}

OraError Session::userSqlFailure(int rc) {
  if ((rc & 0xff) == SQLITE_AUTH || deniedOp_ != 0) {
    int op = deniedOp_;
    deniedOp_ = 0;
    if (op == SQLITE_INSERT || op == SQLITE_UPDATE || op == SQLITE_DELETE) {
      return OraError(kInsufficientPrivileges);
    }
    return OraError(kTableNotFound);
  }
  const char* msg = sqlite3_errmsg(db_);
  sql::SqlError e;
  if (msg != nullptr && sql::errorFromMessage(msg, e))
    return OraError(e.code, e.text);
  // A view whose table or column was dropped after it was made: Oracle calls it invalid.
  if (msg != nullptr && (std::strncmp(msg, "no such table", 13) == 0 ||
                         std::strncmp(msg, "no such column", 14) == 0)) {
    return OraError(4063, std::string("ORA-04063: view has errors (") + msg + ")");
  }
  return sqliteFailure(db_, rc);
}

OraError Session::beginTransaction() {
  if (inTransaction_)
    return {};
  InternalScope scope(*this);
  if (OraError e = execSql(db_, "BEGIN"))
    return e;
  inTransaction_ = true;
  return {};
}

OraError Session::commit() {
  if (!inTransaction_)
    return {};
  InternalScope scope(*this);
  OraError e = execSql(db_, "COMMIT");
  if (e)
    return e;
  inTransaction_ = false;
  savepoints_.clear();
  return {};
}

OraError Session::rollback() {
  if (!inTransaction_)
    return {};
  InternalScope scope(*this);
  OraError e = execSql(db_, "ROLLBACK");
  inTransaction_ = sqlite3_get_autocommit(db_) == 0;
  savepoints_.clear();
  return e;
}

OraError Session::setSavepoint(const std::string& name) {
  if (OraError e = beginTransaction())
    return e;
  InternalScope scope(*this);
  // SQLite keeps every savepoint of a name on its stack; Oracle keeps the latest only.
  std::string internal = "ociw32_user" + std::to_string(++savepointCounter_);
  if (OraError e = execSql(db_, ("SAVEPOINT " + internal).c_str()))
    return e;
  savepoints_.erase(std::remove_if(savepoints_.begin(), savepoints_.end(),
                                   [&](const SavepointMark& m) { return m.name == name; }),
                    savepoints_.end());
  savepoints_.push_back(SavepointMark{name, std::move(internal)});
  return {};
}

OraError Session::rollbackToSavepoint(const std::string& name) {
  auto it = std::find_if(savepoints_.begin(), savepoints_.end(),
                         [&](const SavepointMark& m) { return m.name == name; });
  if (it == savepoints_.end() || !inTransaction_)
    return OraError(1086, "ORA-01086: savepoint '" + name + "' never established");
  InternalScope scope(*this);
  if (OraError e = execSql(db_, ("ROLLBACK TO " + it->internal).c_str()))
    return e;
  savepoints_.erase(it + 1, savepoints_.end());
  return {};
}

void Session::drop() {
  if (dropState_ != 0)
    return;
  dropState_ = 1;
  // The server side of a lost connection rolls back; the cursors' statements are gone.
  for (Cursor* c : cursors_)
    c->abandon();
  if (inTransaction_) {
    InternalScope scope(*this);
    execSql(db_, "ROLLBACK");
    inTransaction_ = false;
  }
  savepoints_.clear();
}

OraError Session::aliveCheck() {
  if (dropState_ == 0)
    return {};
  if (dropState_ == 1) {
    dropState_ = 2;
    return OraError(kEndOfFile);
  }
  return OraError(kNotConnected);
}

void Session::noteError(const OraError& e) {
  if (e.text.empty())
    return;
  noted_.push_back(Noted{e.code, e.text});
  if (noted_.size() > kNotedErrors)
    noted_.erase(noted_.begin());
}

std::string Session::messageFor(int32_t code) const {
  for (auto it = noted_.rbegin(); it != noted_.rend(); ++it) {
    if (it->code == code)
      return it->text;
  }
  return standardMessage(code);
}

void Session::removeCursor(Cursor* c) {
  cursors_.erase(std::remove(cursors_.begin(), cursors_.end(), c), cursors_.end());
}

}  // namespace ociw32
