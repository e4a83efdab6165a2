// Stored procedures and packages: keeping them (source, arguments), describing their
// arguments for odessp, and running the PL/SQL call block, whose OPEN ... FOR statements leave
// result sets open in the cursor areas bound to its cursor variables.
#ifndef OCIW32_PROCEDURES_PROCEDURES_H
#define OCIW32_PROCEDURES_PROCEDURES_H

#include <string>
#include <vector>

#include "../sql/frontend.h"
#include "../src/catalogue_store.h"
#include "../src/cursor.h"
#include "../src/ora_error.h"

namespace ociw32 {

class Session;

// CREATE [OR REPLACE] PROCEDURE, PACKAGE and PACKAGE BODY.
OraError createStoredCode(Session& session, const sql::Statement& statement);

// Runs "BEGIN name(args); END;" on `cursor` with its binds.
OraError runCall(Session& session, Cursor& cursor, const sql::Statement& statement,
                 const std::vector<Bind>& binds);

// The arguments of a procedure named "NAME", "PKG.NAME", "OWNER.NAME" or "OWNER.PKG.NAME",
// in odessp's order (a procedure without arguments has one entry of datatype 0).
OraError describeProcedure(Session& session, const std::string& name,
                           std::vector<ArgumentRow>& out);

}  // namespace ociw32

#endif
