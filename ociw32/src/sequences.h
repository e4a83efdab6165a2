// Sequences: CREATE / DROP SEQUENCE and the NEXTVAL / CURRVAL values the emitted SQL asks for
// through ociw32_nextval(id) and ociw32_currval(id), functions of the session's connection.
//
// The next value lives in OCIW32$SEQUENCES and is advanced in the session's own connection, so
// it is part of the session's transaction: a ROLLBACK gives back the numbers taken since the
// last COMMIT (Oracle never does; with one writer at a time the numbers stay unique among
// committed rows). CURRVAL is kept per session, as in Oracle.
#ifndef OCIW32_SRC_SEQUENCES_H
#define OCIW32_SRC_SEQUENCES_H

#include <sqlite3.h>

#include "../sql/frontend.h"
#include "ora_error.h"

namespace ociw32 {

class Session;

OraError createSequence(Session& session, const sql::Statement& st);

// Registers ociw32_nextval and ociw32_currval on the session's connection.
int registerSequenceFunctions(sqlite3* db, Session* session);

}  // namespace ociw32

#endif
