// DDL, users, grants, session settings and transactions; see executor.h.
#include "executor.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "../plsql/interpreter.h"
#include "../plsql/triggers.h"
#include "../procedures/procedures.h"
#include "password_hash.h"
#include "privileges.h"
#include "schema_ddl.h"
#include "sequences.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

using sql::StatementKind;

// Carries out DDL, user and grant statements, session settings and transaction control on top of a
// SQLite database. executeStatement chooses a handler by the statement's kind; the DDL handlers
// here check rights, work inside a DdlTransaction that covers both the catalogue rows and the
// SQLite objects, and commit at the end. A return before that commit lets the transaction's
// destructor roll the changes back. Opening one commits the session's earlier work first, so a
// handler must not open a second while its own is under way. bindValue stands apart: it turns a
// program's typed bytes into a SQLite parameter.
OraError privilegeError() {
  return OraError(kInsufficientPrivileges);
}

// Compiles the query and makes its checks before the transaction opens, so a view refused for its
// query, its column names or its owner's rights changes nothing and does not commit the session's
// pending work.
OraError createView(Session& s, const sql::Statement& st) {
  std::string owner = ownerOr(st.object.owner, s.user());
  if (OraError e = mayCreateIn(s, owner, "VIEW"))
    return e;
  // The view's query is resolved with its owner's rights, and the owner must be able to read
  // every object in it.
  sql::SessionContext ctx = s.context();
  ctx.user = owner;
  s.clearAccess();
  sql::CompiledStatement compiled;
  sql::SqlError ce =
      sql::compileQuery(st.viewQueryText, s.catalogue(), ctx, sql::CompileOptions{}, compiled);
  if (ce)
    return OraError(ce.code, ce.text);
  // A view is stored and run later without the program's binds, so a query with parameters is
  // refused (ORA-01027), as is one that draws on a sequence (ORA-02287).
  if (!compiled.parameters.empty())
    return OraError(1027);
  if (compiled.usesSequences)
    return OraError(2287);
  // Without a column list the names come from the query, where an expression has no name of its
  // own and gives ORA-00998. With a list, the count must match the query's columns, since names
  // and types are paired by position below.
  std::vector<std::string> names = st.viewColumnNames;
  if (names.empty()) {
    for (const auto& c : compiled.columns) {
      if (c.expression)
        return OraError(998);
      names.push_back(c.name);
    }
  } else if (names.size() != compiled.columns.size()) {
    return OraError(1730, "ORA-01730: invalid number of column names specified");
  }
  // Compares each name with those before it, which covers both listed names and names taken from
  // the query: SELECT A.ID, B.ID without a list ends here with ORA-00957.
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (names[i] == names[j])
        return OraError(957);
  for (const sql::QualifiedName& o : compiled.objects) {
    auto objs = s.store().findObjects(o.owner, o.name);
    for (const ObjectRow& r : objs) {
      if (r.type != "TABLE" && r.type != "VIEW")
        continue;
      // The right is asked for the view's owner, not for the session's user: a DBA who creates a
      // view in another schema does not lend it his own access.
      if (!s.accessOf(r, owner).select)
        return privilegeError();
    }
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  ObjectRow row;
  row.owner = owner;
  row.name = st.object.name;
  row.type = "VIEW";
  // The SQLite object's name joins owner and name with a dot, so that views of the same name in
  // two schemas stay apart.
  row.physical = owner + "." + st.object.name;
  auto existing = s.store().findObject(owner, st.object.name, "VIEW");
  // An existing view without OR REPLACE goes to the other branch, where nameTaken finds it and the
  // statement is refused. A table or synonym of that name is refused there too, even with OR
  // REPLACE, since the lookup asks for a VIEW.
  if (existing && st.orReplace) {
    std::string drop = "DROP VIEW " + quoteIdent(existing->physical);
    if (OraError e = execSql(s.db(), drop.c_str()))
      return e;
    // The object's row and id are kept on a replace, so grants, which are made against the id,
    // still refer to this view. Its old column rows have to go, as insertColumns below writes the
    // new view's set under the same id.
    Stmt del(s.db(), "DELETE FROM \"OCIW32$COLUMNS\" WHERE OBJ_ID = ?1");
    del.bind(1, existing->id);
    if (OraError e = runStmt(del))
      return e;
    row.id = existing->id;
    if (OraError e = s.store().touchObject(row.id))
      return e;
  } else {
    if (nameTaken(s, owner, st.object.name))
      return OraError(kNameInUse);
    // A second check on the joined name: different pairs can join to the same text, as owner A.B
    // with name C and owner A with name B.C both give A.B.C.
    if (s.store().physicalNameUsed(row.physical))
      return OraError(kNameInUse);
    if (OraError e = s.store().insertObject(row))
      return e;
  }
  std::string ddl = "CREATE VIEW " + quoteIdent(row.physical) + " (";
  std::vector<ColumnDef> cols;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      ddl += ", ";
    ddl += quoteIdent(names[i]);
    ColumnDef d;
    d.name = names[i];
    d.type = compiled.columns[i].type;
    cols.push_back(std::move(d));
  }
  // SQLite gets the compiled translation, while the catalogue keeps the query as the user wrote
  // it, in OCIW32$VIEWS below.
  ddl += ") AS " + compiled.sqliteText;
  if (OraError e = execSql(s.db(), ddl.c_str()))
    return e;
  if (OraError e = s.store().insertColumns(row.id, cols))
    return e;
  {
    Stmt text(s.db(), "INSERT OR REPLACE INTO \"OCIW32$VIEWS\"(OBJ_ID, TEXT) VALUES(?1, ?2)");
    text.bind(1, row.id).bind(2, st.viewQueryText);
    if (OraError e = runStmt(text))
      return e;
  }
  return tx.commit();
}

// Stores a name that points to another owner and name. The target is not looked up here, so a
// synonym may be made before its target exists.
OraError createSynonym(Session& s, const sql::Statement& st) {
  std::string owner = st.isPublic ? "PUBLIC" : ownerOr(st.object.owner, s.user());
  if (st.isPublic) {
    if (OraError e = requireSystemPrivilege(s, "CREATE PUBLIC SYNONYM"))
      return e;
  } else if (OraError e = mayCreateIn(s, owner, "SYNONYM")) {
    return e;
  }
  // A target without an owner belongs to the session's user, even when the synonym itself goes to
  // PUBLIC or another schema.
  std::string towner = ownerOr(st.synonymTarget.owner, s.user());
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  auto existing = s.store().findObject(owner, st.object.name, "SYNONYM");
  // Unlike createView, a replace deletes the old row and inserts a fresh one instead of keeping
  // the id.
  if (existing && st.orReplace) {
    if (OraError e = s.store().deleteObject(existing->id))
      return e;
  } else if (nameTaken(s, owner, st.object.name)) {
    return OraError(kNameInUse);
  }
  ObjectRow row;
  row.owner = owner;
  row.name = st.object.name;
  // No physical name is set, because no SQLite object stands behind a synonym; dropPhysical has
  // nothing to do for an empty one.
  row.type = "SYNONYM";
  if (OraError e = s.store().insertObject(row))
    return e;
  if (OraError e = s.store().insertSynonym(row.id, towner, st.synonymTarget.name))
    return e;
  return tx.commit();
}

// Needs a DBA. It also serves grant, which calls it for a grantee who has a password but does not
// exist yet.
OraError createUser(Session& s, const sql::Statement& st) {
  if (!s.isDba(s.user()))
    return privilegeError();
  // PUBLIC is the owner of public synonyms and a grantee that stands for everyone, so no user may
  // take that name.
  if (st.userName.empty() || st.userName == "PUBLIC")
    return OraError(1935);
  if (st.password.empty())
    return OraError(1005);
  // The hash is made before the transaction opens, so its iterations do not run while the
  // database's write lock is held.
  PasswordHash hash;
  if (!makePasswordHash(st.password, s.store().hashIterations(), hash)) {
    return OraError(600, "ORA-00600: internal error code, arguments: [password hash]");
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (s.store().userExists(st.userName))
    return errorWithDetail(kUserConflict, st.userName);
  if (OraError e = s.store().insertUser(st.userName, hash))
    return e;
  return tx.commit();
}

// A user's password set, as ALTER USER ... IDENTIFIED BY does: by a DBA, a holder of ALTER
// USER, or the user himself.
OraError setPassword(Session& s, const std::string& user, const std::string& password) {
  if (user != s.user() && !s.isDba(s.user()) &&
      !hasSystemPrivilege(s.store(), s.user(), "ALTER USER"))
    return privilegeError();
  if (password.empty())
    return OraError(1005);
  PasswordHash hash;
  if (!makePasswordHash(password, s.store().hashIterations(), hash))
    return OraError(600, "ORA-00600: internal error code, arguments: [password hash]");
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  // Asked inside the transaction, so the user cannot be dropped by another connection between this
  // test and the update.
  if (!s.store().userExists(user))
    return errorWithDetail(1918, user);
  if (OraError e = s.store().updateUserHash(user, hash))
    return e;
  return tx.commit();
}

// Answers success for clauses that have no effect here, so that scripts which set tablespaces or
// quotas go through. A password is left to setPassword, which makes its own rights check.
OraError alterUser(Session& s, const sql::Statement& st) {
  if (!s.store().userExists(st.userName))
    return errorWithDetail(1918, st.userName);
  if (st.password.empty()) {
    // Tablespaces, quotas, profile: nothing to change here, but the right is still needed.
    if (st.userName != s.user() && !s.isDba(s.user()) &&
        !hasSystemPrivilege(s.store(), s.user(), "ALTER USER"))
      return privilegeError();
    return {};
  }
  return setPassword(s, st.userName, st.password);
}

// Runs in two parts: first the users and passwords of IDENTIFIED BY, then the privileges.
// Privilege names are worked out in full before the transaction opens, so a bad combination is
// refused before a grant row is written.
OraError grant(Session& s, const sql::Statement& st) {
  // GRANT ... TO user IDENTIFIED BY password makes the user, or sets his password.
  for (size_t i = 0; i < st.grantPasswords.size() && i < st.grantees.size(); ++i) {
    // Passwords and grantees are paired by position. Each call below opens and commits a
    // transaction of its own, so this loop has to finish before the grant's transaction begins;
    // the grantees it makes then pass the userExists test there.
    const std::string& user = st.grantees[i];
    if (user == "PUBLIC")
      return OraError(1935);
    if (s.store().userExists(user)) {
      if (OraError e = setPassword(s, user, st.grantPasswords[i]))
        return e;
    } else {
      // Builds the statement that CREATE USER would have given, so both ways of making a user go
      // through the same checks.
      sql::Statement create;
      create.kind = sql::StatementKind::CreateUser;
      create.userName = user;
      create.password = st.grantPasswords[i];
      if (OraError e = createUser(s, create))
        return e;
    }
  }
  // System privileges concern no object, so they leave before the object is looked up.
  if (!st.systemPrivileges.empty())
    return grantSystemPrivileges(s, st);
  std::optional<ObjectRow> target = privilegeTarget(s, st.object);
  if (!target)
    return OraError(kTableNotFound);
  if (target->owner != s.user() && !s.isDba(s.user()))
    return privilegeError();
  bool isCode = target->type == "PROCEDURE" || target->type == "PACKAGE";
  std::vector<std::string> privs;
  if (target->type == "SEQUENCE") {
    // SELECT and ALL both end as a single SELECT grant; another privilege, INSERT for instance,
    // gives ORA-02205.
    for (sql::Privilege p : st.privileges) {
      if (p != sql::Privilege::Select && p != sql::Privilege::All) {
        return OraError(2205,
                        "ORA-02205: only SELECT and ALTER privileges are valid for sequences");
      }
    }
    privs.push_back("SELECT");
  }
  for (sql::Privilege p : st.privileges) {
    // The sequence's list was completed above, so this loop must add nothing to it.
    if (target->type == "SEQUENCE")
      break;
    // ALL is spread into the single privileges that fit the object's type, so the catalogue holds
    // plain names and later checks need not know about ALL.
    if (p == sql::Privilege::All) {
      if (isCode) {
        privs.push_back("EXECUTE");
      } else {
        for (const char* x : {"SELECT", "INSERT", "UPDATE", "DELETE"})
          privs.push_back(x);
      }
      continue;
    }
    bool exec = p == sql::Privilege::Execute;
    // One comparison catches both mismatches: EXECUTE on a table (true against false) and SELECT
    // on a package (false against true).
    if (exec != isCode) {
      return isCode
                 ? OraError(2225,
                            "ORA-02225: only EXECUTE and DEBUG privileges are valid for procedures")
                 : OraError(2224, "ORA-02224: EXECUTE privilege not allowed for tables");
    }
    privs.push_back(objectPrivilegeName(p));
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  for (const std::string& g : st.grantees) {
    // An unknown grantee undoes the whole grant: with TO A, B and no user B, the rows already
    // inserted for A are rolled back on return.
    if (g != "PUBLIC" && !s.store().userExists(g)) {
      return OraError(1917, "ORA-01917: user or role '" + g + "' does not exist");
    }
    for (const std::string& p : privs) {
      if (OraError e = s.store().insertGrant(target->id, g, p, s.user()))
        return e;
    }
  }
  return tx.commit();
}

// Removes the SQLite side of an object and leaves its catalogue row to dropObjectRow.
OraError dropPhysical(Session& s, const ObjectRow& r) {
  if (r.type == "TABLE") {
    // Whatever references it goes too: the owner's objects are all being dropped.
    if (OraError e = beforeDropTable(s, r, true))
      return e;
  }
  if (r.type == "INDEX") {
    // An index's SQLite name comes from its object id, not from the user's name for it: id 42 is
    // OCIW32$X42. IF EXISTS matters because SQLite drops a table's indexes with the table, so a
    // user's index may already be gone when its turn comes.
    std::string ddl = "DROP INDEX IF EXISTS " + quoteIdent("OCIW32$X" + std::to_string(r.id));
    return execSql(s.db(), ddl.c_str());
  }
  if (r.physical.empty())
    return {};
  // SQLite refuses DROP TABLE on a view, so the statement has to follow the object's type.
  std::string ddl = (r.type == "VIEW" ? "DROP VIEW IF EXISTS " : "DROP TABLE IF EXISTS ") +
                    quoteIdent(r.physical);
  return execSql(s.db(), ddl.c_str());
}

// Drops one object of whatever type: the SQLite object, then a table's triggers, then the
// catalogue row. It opens no transaction, so the caller must have one open, or a failure halfway
// would leave the two sides apart.
OraError dropObjectRow(Session& s, const ObjectRow& r) {
  if (OraError e = dropPhysical(s, r))
    return e;
  if (r.type == "TABLE") {
    if (OraError e = plsql::dropTriggersOn(s, r.owner, r.name))
      return e;
  }
  return s.store().deleteObject(r.id);
}

OraError dropUser(Session& s, const sql::Statement& st) {
  if (!s.isDba(s.user()))
    return privilegeError();
  // These two accounts are refused even to a DBA.
  if (st.userName == "SYS" || st.userName == "SYSTEM")
    return privilegeError();
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (!s.store().userExists(st.userName))
    return errorWithDetail(kUserNotFound, st.userName);
  // Listed inside the transaction, whose write lock keeps other connections from adding an object
  // between this list and the drops.
  std::vector<ObjectRow> owned = s.store().objectsOf(st.userName);
  if (!owned.empty() && !st.cascade) {
    return OraError(1922, "ORA-01922: CASCADE must be specified to drop '" + st.userName + "'");
  }
  for (const ObjectRow& r : owned) {
    if (OraError e = dropObjectRow(s, r))
      return e;
  }
  {
    // Grants and system privileges are kept by the user's name, so rows left behind would pass to
    // a later user created under the same name.
    Stmt g(s.db(), "DELETE FROM \"OCIW32$GRANTS\" WHERE GRANTEE = ?1");
    g.bind(1, st.userName);
    if (OraError e = runStmt(g))
      return e;
    Stmt p(s.db(), "DELETE FROM \"OCIW32$SYS_PRIVS\" WHERE GRANTEE = ?1");
    p.bind(1, st.userName);
    if (OraError e = runStmt(p))
      return e;
    Stmt u(s.db(), "DELETE FROM \"OCIW32$USERS\" WHERE NAME = ?1");
    u.bind(1, st.userName);
    if (OraError e = runStmt(u))
      return e;
  }
  return tx.commit();
}

// Finds the object by owner, name and the type the statement names, so DROP TABLE on a view
// reports a missing table. Users and indexes have their own paths and leave first, which is why
// the switch gives them no type.
OraError dropObject(Session& s, const sql::Statement& st) {
  if (st.dropKind == sql::DropKind::User)
    return dropUser(s, st);
  if (st.dropKind == sql::DropKind::Index)
    return dropIndex(s, st);
  std::string owner =
      st.dropKind == sql::DropKind::PublicSynonym ? "PUBLIC" : ownerOr(st.object.owner, s.user());
  const char* type = "TABLE";
  switch (st.dropKind) {
    case sql::DropKind::Table:
      type = "TABLE";
      break;
    case sql::DropKind::View:
      type = "VIEW";
      break;
    case sql::DropKind::Synonym:
    case sql::DropKind::PublicSynonym:
      type = "SYNONYM";
      break;
    case sql::DropKind::Procedure:
      type = "PROCEDURE";
      break;
    case sql::DropKind::Package:
      type = "PACKAGE";
      break;
    case sql::DropKind::PackageBody:
      type = "PACKAGE BODY";
      break;
    case sql::DropKind::Function:
      type = "FUNCTION";
      break;
    case sql::DropKind::Trigger:
      type = "TRIGGER";
      break;
    case sql::DropKind::Sequence:
      type = "SEQUENCE";
      break;
    case sql::DropKind::User:
    case sql::DropKind::Index:
      break;
  }
  bool mayDrop = owner == s.user() || s.isDba(s.user());
  // Comes after the DBA rule and overrides it: objects of SYS can be dropped by SYS alone.
  if (owner == "SYS" && s.user() != "SYS")
    mayDrop = false;
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  auto row = s.store().findObject(owner, st.object.name, type);
  if (!row) {
    // Each type has its own error for a missing object. Comparing seven characters takes in both
    // PACKAGE and PACKAGE BODY.
    bool code = std::strcmp(type, "PROCEDURE") == 0 || std::strncmp(type, "PACKAGE", 7) == 0 ||
                std::strcmp(type, "FUNCTION") == 0;
    if (std::strcmp(type, "TRIGGER") == 0) {
      return OraError(4080, "ORA-04080: trigger '" + st.object.name + "' does not exist");
    }
    if (std::strcmp(type, "SYNONYM") == 0) {
      return st.dropKind == sql::DropKind::PublicSynonym
                 ? OraError(1432, "ORA-01432: public synonym to be dropped does not exist")
                 : OraError(1434, "ORA-01434: private synonym to be dropped does not exist");
    }
    if (std::strcmp(type, "SEQUENCE") == 0)
      return OraError(2289);
    return code ? errorWithDetail(kObjectNotFound, owner + "." + st.object.name)
                : OraError(kTableNotFound);
  }
  // Checked after the lookup, so a missing object is reported as missing whoever asks.
  if (!mayDrop)
    return privilegeError();
  if (row->type == "TABLE") {
    // Passes on the statement's own CASCADE choice. The later call in dropPhysical passes true, so
    // this is the point where a drop without CASCADE can still be refused.
    if (OraError e = beforeDropTable(s, *row, st.cascade))
      return e;
  }
  if (OraError e = dropObjectRow(s, *row))
    return e;
  // A package takes its body with it, as the body is a separate row that would otherwise be left
  // without its package. DROP PACKAGE BODY removes the body and leaves the package.
  if (std::strcmp(type, "PACKAGE") == 0) {
    if (auto body = s.store().findObject(owner, st.object.name, "PACKAGE BODY")) {
      if (OraError e = dropObjectRow(s, *body))
        return e;
    }
  }
  return tx.commit();
}

}  // namespace

DdlTransaction::DdlTransaction(Session& s) : s_(s), scope_(s) {}

// Commits the session's open work first, as Oracle does before DDL, and because SQLite has no
// nested BEGIN. That work therefore stays committed even if the DDL itself then fails.
OraError DdlTransaction::begin() {
  if (OraError e = s_.commit())
    return e;
  // IMMEDIATE takes the write lock at once, not at the first write, so what a handler reads after
  // this, such as whether a name is free, still holds when it writes.
  if (OraError e = execSql(s_.db(), "BEGIN IMMEDIATE"))
    return e;
  // Set only once BEGIN has succeeded, so the destructor does not roll back a transaction that was
  // not started.
  open_ = true;
  return {};
}

OraError DdlTransaction::commit() {
  open_ = false;
  return execSql(s_.db(), "COMMIT");
}

// Runs on each early return of a handler, which is why the handlers can return an error without
// cleaning up. The result of ROLLBACK is dropped, since a destructor has no way to answer it.
DdlTransaction::~DdlTransaction() {
  if (open_)
    execSql(s_.db(), "ROLLBACK");
}

std::string ownerOr(const std::string& owner, const std::string& fallback) {
  return owner.empty() ? fallback : owner;
}

// Decides whether the session's user may create in a schema. In his own he needs the matching
// privilege, kind "VIEW" asking for CREATE VIEW, and a null kind asks for none. In another's he
// must be a DBA and the owner must exist.
OraError mayCreateIn(Session& session, const std::string& owner, const char* kind) {
  if (owner == session.user()) {
    if (kind == nullptr)
      return {};
    return requireSystemPrivilege(session, std::string("CREATE ") + kind);
  }
  // Tested before the DBA rule, so not even a DBA creates here in these two; SYS working in its
  // own schema has already passed above.
  if (owner == "SYS" || owner == "PUBLIC")
    return OraError(kInsufficientPrivileges);
  if (session.isDba(session.user())) {
    if (!session.store().userExists(owner))
      return errorWithDetail(kUserNotFound, owner);
    return {};
  }
  return OraError(kInsufficientPrivileges);
}

// Looks for the name under the owner whatever the object's type, so a view cannot take the name of
// a table or synonym in the same schema.
bool nameTaken(Session& session, const std::string& owner, const std::string& name) {
  return !session.store().findObjects(owner, name).empty();
}

// Session settings, transaction control and PL/SQL calls and blocks answer false although
// executeStatement runs them too. A new DDL kind has to be added here, in functionCode and in
// executeStatement, as the defaults would quietly treat it as something else.
bool isDdl(sql::StatementKind kind) {
  switch (kind) {
    case StatementKind::CreateTable:
    case StatementKind::CreateView:
    case StatementKind::CreateSynonym:
    case StatementKind::CreateUser:
    case StatementKind::Grant:
    case StatementKind::CreatePackage:
    case StatementKind::CreatePackageBody:
    case StatementKind::CreateProcedure:
    case StatementKind::CreateFunction:
    case StatementKind::CreateTrigger:
    case StatementKind::AlterTrigger:
    case StatementKind::Drop:
    case StatementKind::CreateIndex:
    case StatementKind::CreateSequence:
    case StatementKind::AlterTable:
    case StatementKind::Comment:
    case StatementKind::Revoke:
    case StatementKind::AlterUser:
    case StatementKind::Truncate:
    case StatementKind::Analyze:
      return true;
    default:
      return false;
  }
}

// The SQL function code the cursor area's `ft` holds, from the OCI's table of them.
uint16_t functionCode(const sql::Statement& st) {
  switch (st.kind) {
    case StatementKind::CreateTable:
      return 1;
    case StatementKind::Insert:
      return 3;
    case StatementKind::Select:
      return 4;
    case StatementKind::Update:
      return 5;
    case StatementKind::Delete:
      return 9;
    case StatementKind::CreateView:
      return 10;
    case StatementKind::CreateSequence:
      return 13;
    case StatementKind::CreateUser:
      return 19;
    case StatementKind::CreateIndex:
      return 20;
    case StatementKind::CreateProcedure:
      return 24;
    case StatementKind::AlterTable:
      return 26;
    case StatementKind::Grant:
      return 28;
    case StatementKind::Revoke:
      return 29;
    case StatementKind::CreateSynonym:
      return 30;
    case StatementKind::PlsqlCall:
    case StatementKind::PlsqlBlock:
      return 34;
    case StatementKind::Comment:
      return 38;
    case StatementKind::AlterSessionDateFormat:
      return 52;
    case StatementKind::AlterUser:
      return 53;
    case StatementKind::Commit:
      return 54;
    case StatementKind::Rollback:
      return 55;
    case StatementKind::Savepoint:
      return 56;
    case StatementKind::CreateTrigger:
      return 59;
    case StatementKind::AlterTrigger:
      return 60;
    case StatementKind::Analyze:
      return st.analyzeIndex ? 63 : 62;
    case StatementKind::Truncate:
      return 85;
    case StatementKind::CreateFunction:
      return 91;
    case StatementKind::CreatePackage:
      return 94;
    case StatementKind::CreatePackageBody:
      return 97;
    case StatementKind::Drop:
      // A drop is one statement kind, but its code depends on what is dropped; private and public
      // synonyms share one code.
      switch (st.dropKind) {
        case sql::DropKind::View:
          return 7;
        case sql::DropKind::Table:
          return 8;
        case sql::DropKind::User:
          return 11;
        case sql::DropKind::Sequence:
          return 16;
        case sql::DropKind::Index:
          return 21;
        case sql::DropKind::Synonym:
        case sql::DropKind::PublicSynonym:
          return 31;
        case sql::DropKind::Trigger:
          return 61;
        case sql::DropKind::Procedure:
          return 68;
        case sql::DropKind::Function:
          return 93;
        case sql::DropKind::Package:
          return 96;
        case sql::DropKind::PackageBody:
          return 99;
      }
      return 0;
  }
  return 0;
}

// Reads length bytes at value as the external type says and binds them at the 1-based SQLite
// index. Numbers go through memcpy because the program's buffer may not be aligned for them.
OraError bindValue(sqlite3_stmt* stmt, int index, int32_t ftype, const uint8_t* value,
                   int32_t length) {
  switch (ftype) {
    case OCI7_EXT_INTEGER: {
      int64_t v = 0;
      // The width chooses the type so that the sign carries over: the two bytes of -2 become the
      // 64-bit -2, not 65534. Lengths other than 1, 2 and 4 read eight bytes, so the buffer must
      // hold that many.
      if (length == 1) {
        int8_t x;
        std::memcpy(&x, value, 1);
        v = x;
      } else if (length == 2) {
        int16_t x;
        std::memcpy(&x, value, 2);
        v = x;
      } else if (length == 4) {
        int32_t x;
        std::memcpy(&x, value, 4);
        v = x;
      } else {
        std::memcpy(&v, value, 8);
      }
      sqlite3_bind_int64(stmt, index, v);
      return {};
    }
    case OCI7_EXT_UNSIGNED: {
      uint64_t v = 0;
      if (length == 1) {
        v = value[0];
      } else if (length == 2) {
        uint16_t x;
        std::memcpy(&x, value, 2);
        v = x;
      } else if (length == 4) {
        uint32_t x;
        std::memcpy(&x, value, 4);
        v = x;
      } else {
        std::memcpy(&v, value, 8);
      }
      // SQLite's integers are signed 64-bit; a larger value would turn negative in the cast below.
      if (v > static_cast<uint64_t>(INT64_MAX))
        return OraError(kIntegerOverflow);
      sqlite3_bind_int64(stmt, index, static_cast<int64_t>(v));
      return {};
    }
    case OCI7_EXT_FLOAT: {
      double v;
      if (length == 4) {
        float f;
        std::memcpy(&f, value, 4);
        v = f;
      } else {
        std::memcpy(&v, value, 8);
      }
      sqlite3_bind_double(stmt, index, v);
      return {};
    }
    case OCI7_TYPE_ROWID: {
      // The binary ROWID (the layout of the cursor area's rid): its block and row make the
      // ROWID's text, as rid names the row.
      ub4 block;
      ub2 row;
      // Subtracting rid's own offset gives the field's place within rid, since value points to a
      // bare ROWID and not to a whole cursor area.
      std::memcpy(&block, value + (offsetof(Cda_Def, rid.block) - offsetof(Cda_Def, rid)),
                  sizeof block);
      std::memcpy(&row, value + (offsetof(Cda_Def, rid.row) - offsetof(Cda_Def, rid)), sizeof row);
      char text[32];
      // Block 26 and row 3 become "0000001A.0003.0001"; the last part is fixed at 1.
      std::snprintf(text, sizeof text, "%08X.%04X.%04X", static_cast<unsigned>(block),
                    static_cast<unsigned>(row), 1u);
      sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
      return {};
    }
    case OCI7_EXT_STRING:
    case OCI7_EXT_CHARZ: {
      // A negative length means the text runs to its terminator. Otherwise length is an upper
      // bound and an earlier terminator still ends the text: "abc" in a 6-byte buffer binds three
      // characters.
      size_t n = length < 0
                     ? std::strlen(reinterpret_cast<const char*>(value))
                     : strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
      // In Oracle an empty string is null, so no characters bind NULL and not an empty SQLite
      // text.
      if (n == 0) {
        sqlite3_bind_null(stmt, index);
      } else {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the program may reuse
        // its buffer afterwards.
        sqlite3_bind_text(stmt, index, reinterpret_cast<const char*>(value), static_cast<int>(n),
                          SQLITE_TRANSIENT);
      }
      return {};
    }
    default: {
      // Here the length alone sets the end: no terminator is looked for and trailing blanks are
      // kept. A negative length counts as zero and binds NULL.
      size_t n = length < 0 ? 0 : static_cast<size_t>(length);
      if (n == 0) {
        sqlite3_bind_null(stmt, index);
      } else {
        sqlite3_bind_text(stmt, index, reinterpret_cast<const char*>(value), static_cast<int>(n),
                          SQLITE_TRANSIENT);
      }
      return {};
    }
  }
}

// Sends each statement kind to its handler. The binds go on to PL/SQL blocks and calls alone; the
// other handlers take what they need from the parsed statement.
OraError executeStatement(Session& session, Cursor& cursor, const sql::Statement& st,
                          const std::vector<Bind>& binds) {
  switch (st.kind) {
    case StatementKind::CreateTable:
      return createTable(session, st);
    case StatementKind::CreateView:
      return createView(session, st);
    case StatementKind::CreateSynonym:
      return createSynonym(session, st);
    case StatementKind::CreateUser:
      return createUser(session, st);
    case StatementKind::Grant:
      return grant(session, st);
    case StatementKind::Drop:
      return dropObject(session, st);
    case StatementKind::CreateIndex:
      return createIndex(session, st);
    case StatementKind::CreateSequence:
      return createSequence(session, st);
    case StatementKind::AlterTable:
      return alterTable(session, st);
    case StatementKind::Comment:
      return commentOn(session, st);
    case StatementKind::Revoke:
      return revoke(session, st);
    case StatementKind::AlterUser:
      return alterUser(session, st);
    case StatementKind::Truncate:
      return truncateTable(session, st);
    case StatementKind::Analyze:
      return analyze(session, st);
    case StatementKind::CreatePackage:
    case StatementKind::CreatePackageBody:
    case StatementKind::CreateProcedure:
    case StatementKind::CreateFunction:
      return createStoredCode(session, st);
    case StatementKind::CreateTrigger:
      return plsql::createTrigger(session, st);
    case StatementKind::AlterTrigger:
      return plsql::alterTrigger(session, st);
    case StatementKind::PlsqlBlock:
      return plsql::runAnonymousBlock(session, cursor, st.text, binds);
    case StatementKind::AlterSessionDateFormat:
      if (st.dateFormat.empty())
        return {};  // the language only: the one this server has
      // Tested before it is stored, so a bad format gives ORA-01821 and the session keeps the one
      // it had.
      if (!sql::isValidDateFormat(st.dateFormat))
        return OraError(1821);
      session.context().nlsDateFormat = st.dateFormat;
      return {};
    case StatementKind::Commit:
      return session.commit();
    case StatementKind::Rollback:
      // With a savepoint's name the rollback goes back to that point; without one the whole
      // transaction is undone.
      if (!st.savepoint.empty())
        return session.rollbackToSavepoint(st.savepoint);
      return session.rollback();
    case StatementKind::Savepoint:
      return session.setSavepoint(st.savepoint);
    case StatementKind::PlsqlCall:
      return runCall(session, cursor, st, binds);
    // SELECT, INSERT, UPDATE and DELETE have no case here, so a caller must run them another way;
    // passed in, they end with this error.
    default:
      return OraError(kInvalidSqlStatement);
  }
}

}  // namespace ociw32
