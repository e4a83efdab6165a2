// System privileges and the roles CONNECT, RESOURCE and DBA (OCIW32$SYS_PRIVS), and the GRANT
// and REVOKE statements that give and take them, object privileges included.
//
// A user holds a system privilege when it was granted to him or to PUBLIC, directly or through
// a role; SYS and SYSTEM hold all of them, as does whoever holds DBA. Roles are the three
// Oracle 7 predefined ones, with the privileges Oracle 7 gives them.
#ifndef OCIW32_SRC_PRIVILEGES_H
#define OCIW32_SRC_PRIVILEGES_H

#include <optional>
#include <string>

#include "../sql/frontend.h"
#include "catalogue_store.h"
#include "ora_error.h"

namespace ociw32 {

class Session;

bool hasSystemPrivilege(CatalogueStore& store, const std::string& user,
                        const std::string& privilege);

// ORA-01031 unless the session user holds the privilege.
OraError requireSystemPrivilege(Session& session, const std::string& privilege);

// GRANT without ON (system privileges, roles) and REVOKE of either kind.
OraError grantSystemPrivileges(Session& session, const sql::Statement& st);
OraError revoke(Session& session, const sql::Statement& st);

// An object privilege as the catalogue keeps it: "SELECT", "INSERT", ... "ALL".
const char* objectPrivilegeName(sql::Privilege p);

// The object a GRANT or REVOKE ... ON names: the owner's (the session user's when none is
// written, then PUBLIC's synonym), followed through synonyms.
std::optional<ObjectRow> privilegeTarget(Session& session, const sql::QualifiedName& n);

}  // namespace ociw32

#endif
