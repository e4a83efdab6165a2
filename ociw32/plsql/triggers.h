// Triggers: CREATE [OR REPLACE] TRIGGER, ALTER TRIGGER ENABLE | DISABLE, the triggers of a
// table for a statement (dml.cpp fires them), and dropping a table's triggers with it.
#ifndef OCIW32_PLSQL_TRIGGERS_H
#define OCIW32_PLSQL_TRIGGERS_H

#include <memory>
#include <string>
#include <vector>

#include "../sql/frontend.h"
#include "../src/ora_error.h"
#include "interpreter.h"

namespace ociw32 {
class Session;
}

namespace ociw32::plsql {

OraError createTrigger(Session& session, const sql::Statement& statement);
OraError alterTrigger(Session& session, const sql::Statement& statement);
// Inside a DDL transaction: the triggers on a table that is dropped.
OraError dropTriggersOn(Session& session, const std::string& owner, const std::string& table);

struct LoadedTrigger {
  std::shared_ptr<const Unit> unit;
  std::string owner;
};

// The enabled triggers on a table that fire for an event (UPDATE OF: when one of the
// columns is written), in the order they were created.
OraError triggersFor(Session& session, const sql::QualifiedName& table, DmlEvent event,
                     const std::vector<std::string>& writtenColumns,
                     std::vector<LoadedTrigger>& out);

}  // namespace ociw32::plsql

#endif
