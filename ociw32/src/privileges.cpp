// System privileges, roles, GRANT and REVOKE; see privileges.h.
#include "privileges.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "catalogue_store.h"
#include "executor.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

// The system privileges of Oracle 7 that GRANT accepts.
constexpr std::string_view kPrivileges[] = {
    "ALTER ANY CLUSTER",
    "ALTER ANY INDEX",
    "ALTER ANY PROCEDURE",
    "ALTER ANY ROLE",
    "ALTER ANY SEQUENCE",
    "ALTER ANY SNAPSHOT",
    "ALTER ANY TABLE",
    "ALTER ANY TRIGGER",
    "ALTER DATABASE",
    "ALTER PROFILE",
    "ALTER RESOURCE COST",
    "ALTER ROLLBACK SEGMENT",
    "ALTER SESSION",
    "ALTER SYSTEM",
    "ALTER TABLESPACE",
    "ALTER USER",
    "ANALYZE ANY",
    "AUDIT ANY",
    "AUDIT SYSTEM",
    "BACKUP ANY TABLE",
    "BECOME USER",
    "COMMENT ANY TABLE",
    "CREATE ANY CLUSTER",
    "CREATE ANY INDEX",
    "CREATE ANY PROCEDURE",
    "CREATE ANY SEQUENCE",
    "CREATE ANY SNAPSHOT",
    "CREATE ANY SYNONYM",
    "CREATE ANY TABLE",
    "CREATE ANY TRIGGER",
    "CREATE ANY VIEW",
    "CREATE CLUSTER",
    "CREATE DATABASE LINK",
    "CREATE PROCEDURE",
    "CREATE PROFILE",
    "CREATE PUBLIC DATABASE LINK",
    "CREATE PUBLIC SYNONYM",
    "CREATE ROLE",
    "CREATE ROLLBACK SEGMENT",
    "CREATE SEQUENCE",
    "CREATE SESSION",
    "CREATE SNAPSHOT",
    "CREATE SYNONYM",
    "CREATE TABLE",
    "CREATE TABLESPACE",
    "CREATE TRIGGER",
    "CREATE USER",
    "CREATE VIEW",
    "DELETE ANY TABLE",
    "DROP ANY CLUSTER",
    "DROP ANY INDEX",
    "DROP ANY PROCEDURE",
    "DROP ANY ROLE",
    "DROP ANY SEQUENCE",
    "DROP ANY SNAPSHOT",
    "DROP ANY SYNONYM",
    "DROP ANY TABLE",
    "DROP ANY TRIGGER",
    "DROP ANY VIEW",
    "DROP PROFILE",
    "DROP PUBLIC DATABASE LINK",
    "DROP PUBLIC SYNONYM",
    "DROP ROLLBACK SEGMENT",
    "DROP TABLESPACE",
    "DROP USER",
    "EXECUTE ANY PROCEDURE",
    "FORCE ANY TRANSACTION",
    "FORCE TRANSACTION",
    "GRANT ANY PRIVILEGE",
    "GRANT ANY ROLE",
    "INSERT ANY TABLE",
    "LOCK ANY TABLE",
    "MANAGE TABLESPACE",
    "READUP",
    "RESTRICTED SESSION",
    "SELECT ANY SEQUENCE",
    "SELECT ANY TABLE",
    "UNLIMITED TABLESPACE",
    "UPDATE ANY TABLE",
    "WRITEDOWN",
    "WRITEUP",
};

// Oracle 7's predefined roles and what they hold (DBA holds everything).
struct Role {
  std::string_view name;
  std::vector<std::string_view> privileges;
};

// Built on first use and kept for the life of the program, so roleNamed may hand out pointers into
// it. DBA's list is empty because hasSystemPrivilege tests that role by name before it searches
// the lists.
const std::vector<Role>& roles() {
  static const std::vector<Role> kRoles = {
      {"CONNECT",
       {"ALTER SESSION", "CREATE CLUSTER", "CREATE DATABASE LINK", "CREATE SEQUENCE",
        "CREATE SESSION", "CREATE SYNONYM", "CREATE TABLE", "CREATE VIEW"}},
      {"RESOURCE",
       {"CREATE CLUSTER", "CREATE PROCEDURE", "CREATE SEQUENCE", "CREATE TABLE", "CREATE TRIGGER"}},
      {"DBA", {}},
  };
  return kRoles;
}

bool isPrivilege(const std::string& p) {
  return std::find(std::begin(kPrivileges), std::end(kPrivileges), p) != std::end(kPrivileges);
}

const Role* roleNamed(const std::string& name) {
  for (const Role& r : roles())
    if (r.name == name)
      return &r;
  return nullptr;
}

// A row for PUBLIC counts for every grantee. Role names are stored in the same PRIVILEGE column as
// system privileges, so this answers for both.
bool granted(CatalogueStore& store, const std::string& grantee, const std::string& what) {
  Stmt q(store.db(),
         "SELECT 1 FROM \"OCIW32$SYS_PRIVS\" WHERE PRIVILEGE = ?2 "
         "AND (GRANTEE = ?1 OR GRANTEE = 'PUBLIC')");
  q.bind(1, grantee).bind(2, what);
  return q.step() == SQLITE_ROW;
}

bool isSecurityAdmin(Session& s) {
  return s.isDba(s.user());
}

// PUBLIC is accepted without a lookup because it stands for all users. The first unknown name ends
// the check, before the callers change any grant.
OraError checkGrantees(Session& s, const sql::Statement& st) {
  for (const std::string& g : st.grantees) {
    if (g != "PUBLIC" && !s.store().userExists(g)) {
      return OraError(1917, "ORA-01917: user or role '" + g + "' does not exist");
    }
  }
  return {};
}

// Takes object privileges back from each grantee in one transaction. The name is resolved through
// synonyms first, so a REVOKE on a synonym acts on the object behind it.
OraError revokeObject(Session& s, const sql::Statement& st) {
  std::optional<ObjectRow> target = privilegeTarget(s, st.object);
  if (!target)
    return OraError(kTableNotFound);
  bool code = target->type == "PROCEDURE" || target->type == "PACKAGE";
  std::vector<std::string> privs;
  for (sql::Privilege p : st.privileges) {
    // ALL is spelled out as the single privileges, because the loop below looks up one grant row
    // per name: EXECUTE for procedures and packages, the four table privileges otherwise.
    if (p == sql::Privilege::All) {
      if (code) {
        privs.push_back("EXECUTE");
      } else {
        for (const char* x : {"SELECT", "INSERT", "UPDATE", "DELETE"})
          privs.push_back(x);
      }
    } else {
      privs.push_back(objectPrivilegeName(p));
    }
  }
  // Holds for the whole statement: once ALL is listed, any missing grant is skipped, not just
  // those that came from ALL.
  bool all = std::find(st.privileges.begin(), st.privileges.end(), sql::Privilege::All) !=
             st.privileges.end();
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (OraError e = checkGrantees(s, st))
    return e;
  // The owner of the resolved object and a DBA may revoke anyone's grant; other users only those
  // they made themselves.
  bool owner = target->owner == s.user() || isSecurityAdmin(s);
  for (const std::string& g : st.grantees) {
    for (const std::string& p : privs) {
      Stmt q(s.db(),
             "SELECT GRANTOR FROM \"OCIW32$GRANTS\" WHERE OBJ_ID = ?1 AND GRANTEE = ?2 "
             "AND PRIVILEGE = ?3");
      q.bind(1, target->id).bind(2, g).bind(3, p);
      // With ALL, a grantee who holds only SELECT loses it and the other three names are passed
      // over. A privilege named singly must exist, or the statement fails with ORA-01927.
      if (q.step() != SQLITE_ROW) {
        if (all)
          continue;  // ALL takes what there is
        return OraError(1927);
      }
      // ALL does not excuse this case: a grant made by somebody else still stops the statement
      // before the commit.
      if (!owner && q.text(0) != s.user())
        return OraError(1927);
      if (OraError e = s.store().deleteGrant(target->id, g, p))
        return e;
    }
  }
  return tx.commit();
}

}  // namespace

// These spellings are compared with the PRIVILEGE column in revokeObject, so a changed one would
// no longer match rows already stored.
const char* objectPrivilegeName(sql::Privilege p) {
  switch (p) {
    case sql::Privilege::Select:
      return "SELECT";
    case sql::Privilege::Insert:
      return "INSERT";
    case sql::Privilege::Update:
      return "UPDATE";
    case sql::Privilege::Delete:
      return "DELETE";
    case sql::Privilege::Execute:
      return "EXECUTE";
    case sql::Privilege::All:
      return "ALL";
  }
  return "";
}

// Finds the object a name stands for by following synonyms; empty when a name along the way is not
// found or the chain is too long.
std::optional<ObjectRow> privilegeTarget(Session& s, const sql::QualifiedName& n) {
  std::string owner = ownerOr(n.owner, s.user());
  std::string name = n.name;
  // The limit ends a circular chain, such as two synonyms that point at each other, after 16
  // lookups.
  for (int depth = 0; depth < 16; ++depth) {
    std::vector<ObjectRow> rows = s.store().findObjects(owner, name);
    // PUBLIC is tried only for the name as the user wrote it without an owner. Later steps use the
    // owner that the synonym gives.
    if (rows.empty() && n.owner.empty() && depth == 0)
      rows = s.store().findObjects("PUBLIC", name);
    if (rows.empty())
      return std::nullopt;
    const ObjectRow& r = rows.front();
    if (r.type != "SYNONYM")
      return r;
    // Owner and name are replaced by the synonym's target, and the next round looks that up.
    if (!s.store().synonymTarget(r.id, owner, name))
      return std::nullopt;
  }
  return std::nullopt;
}

// Tries the cheapest answer first: the two built-in accounts, then a direct grant or DBA, then the
// predefined roles that contain the privilege. For CREATE TABLE, holding either CONNECT or
// RESOURCE is enough.
bool hasSystemPrivilege(CatalogueStore& store, const std::string& user,
                        const std::string& privilege) {
  if (user == "SYS" || user == "SYSTEM")
    return true;
  if (granted(store, user, privilege) || granted(store, user, "DBA"))
    return true;
  for (const Role& r : roles()) {
    if (std::find(r.privileges.begin(), r.privileges.end(), privilege) == r.privileges.end())
      continue;
    if (granted(store, user, std::string(r.name)))
      return true;
  }
  return false;
}

OraError requireSystemPrivilege(Session& session, const std::string& privilege) {
  if (hasSystemPrivilege(session.store(), session.user(), privilege))
    return {};
  return OraError(kInsufficientPrivileges);
}

// Grants system privileges and roles. Every name is checked, along with the user's right to grant
// it, before the transaction begins, so one bad name refuses the whole statement.
OraError grantSystemPrivileges(Session& session, const sql::Statement& st) {
  Session& s = session;
  for (const std::string& p : st.systemPrivileges) {
    // Roles and privileges need different rights, GRANT ANY ROLE and GRANT ANY PRIVILEGE; a DBA
    // needs neither.
    if (roleNamed(p) != nullptr) {
      if (!isSecurityAdmin(s) && !hasSystemPrivilege(s.store(), s.user(), "GRANT ANY ROLE"))
        return OraError(kInsufficientPrivileges);
    } else if (isPrivilege(p)) {
      if (!isSecurityAdmin(s) && !hasSystemPrivilege(s.store(), s.user(), "GRANT ANY PRIVILEGE"))
        return OraError(kInsufficientPrivileges);
    } else if (p.find(' ') == std::string::npos) {
      return OraError(1919, "ORA-01919: role '" + p + "' does not exist");
    } else {
      return OraError(990, "ORA-00990: missing or invalid privilege");
    }
  }
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (OraError e = checkGrantees(s, st))
    return e;
  for (const std::string& g : st.grantees) {
    for (const std::string& p : st.systemPrivileges) {
      // Granting twice is no error: the existing row is kept and its admin option can only rise.
      // YES followed by a plain grant stays YES, and NO followed by a grant with the option
      // becomes YES.
      Stmt q(s.db(),
             "INSERT INTO \"OCIW32$SYS_PRIVS\"(GRANTEE, PRIVILEGE, ADMIN_OPTION) "
             "VALUES(?1, ?2, ?3) ON CONFLICT(GRANTEE, PRIVILEGE) DO UPDATE SET "
             "ADMIN_OPTION = CASE WHEN excluded.ADMIN_OPTION = 'YES' THEN 'YES' "
             "ELSE ADMIN_OPTION END");
      q.bind(1, g).bind(2, p).bindText(3, st.grantOption ? "YES" : "NO");
      if (OraError e = runStmt(q))
        return e;
    }
  }
  return tx.commit();
}

// Handles both forms of REVOKE: a statement with object privileges goes to revokeObject, and the
// rest is treated as system privileges and roles.
OraError revoke(Session& session, const sql::Statement& st) {
  Session& s = session;
  if (!st.privileges.empty())
    return revokeObject(s, st);
  for (const std::string& p : st.systemPrivileges) {
    if (roleNamed(p) == nullptr && !isPrivilege(p)) {
      // Tells the two errors apart by form: an unknown single word is reported as a missing role,
      // an unknown name with a space as an invalid privilege. READUP and its like have no space
      // but were already found in the privilege list.
      if (p.find(' ') == std::string::npos)
        return OraError(1919, "ORA-01919: role '" + p + "' does not exist");
      return OraError(990, "ORA-00990: missing or invalid privilege");
    }
  }
  // Comes after the name check, so a misspelt name is reported even to a user who may not revoke.
  if (!isSecurityAdmin(s))
    return OraError(kInsufficientPrivileges);
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (OraError e = checkGrantees(s, st))
    return e;
  for (const std::string& g : st.grantees) {
    for (const std::string& p : st.systemPrivileges) {
      Stmt q(s.db(), "DELETE FROM \"OCIW32$SYS_PRIVS\" WHERE GRANTEE = ?1 AND PRIVILEGE = ?2");
      q.bind(1, g).bind(2, p);
      if (OraError e = runStmt(q))
        return e;
      // Must directly follow the DELETE, since it gives the row count of the connection's latest
      // change. Zero means the grantee did not hold the privilege himself; a grant to PUBLIC does
      // not count here.
      if (sqlite3_changes(s.db()) == 0) {
        if (roleNamed(p) != nullptr)
          return OraError(1951, "ORA-01951: ROLE '" + p + "' not granted to '" + g + "'");
        return OraError(1952, "ORA-01952: system privileges not granted to '" + g + "'");
      }
    }
  }
  // Reached only when each pair of grantee and privilege was deleted; an error on a later pair
  // returns without committing the earlier deletions.
  return tx.commit();
}

}  // namespace ociw32
