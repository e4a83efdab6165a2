// Sequences; see sequences.h.
#include "sequences.h"

#include <limits>

#include "executor.h"
#include "privileges.h"
#include "session.h"
#include "sqlite_util.h"

namespace ociw32 {
namespace {

// Hands out sequence numbers through two SQL functions on the session's connection and writes the
// catalogue rows they work from. createSequence stores the start as the next number to give.
// sqlNextval returns that stored number, writes its successor back and notes the returned one in
// the session's map, which sqlCurrval answers from. Both functions report failures to SQLite as
// message text, while createSequence returns an OraError. The Session travels as the functions'
// user data, so it must be alive whenever they run.
void raise(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_error(ctx, text.c_str(), static_cast<int>(text.size()));
}

// The row holds the number to give now, not the last one given, so each call works out the one
// after it. With MAXVALUE 3, step 1 and no CYCLE, the call that returns 3 sets EXHAUSTED, and the
// call after it fails.
void sqlNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  int64_t id = sqlite3_value_int64(argv[0]);
  Session::InternalScope scope(*s);
  Stmt q(s->db(),
         "SELECT S.MIN_VALUE, S.MAX_VALUE, S.INCREMENT_BY, S.CYCLE_FLAG, S.NEXT_VALUE, "
         "S.EXHAUSTED, O.NAME FROM \"OCIW32$SEQUENCES\" S JOIN \"OCIW32$OBJECTS\" O "
         "ON O.OBJ_ID = S.OBJ_ID WHERE S.OBJ_ID = ?1");
  q.bind(1, id);
  if (q.step() != SQLITE_ROW) {
    raise(ctx, sql::makeError(2289).text);
    return;
  }
  // A NULL bound means no limit; the number read for it is used only behind its flag.
  bool hasMin = !q.isNull(0), hasMax = !q.isNull(1);
  int64_t minValue = q.integer(0), maxValue = q.integer(1), increment = q.integer(2);
  bool cycle = q.text(3) == "Y";
  int64_t value = q.integer(4);
  std::string name = q.text(6);
  if (q.integer(5) != 0) {
    raise(ctx, increment > 0 ? sql::makeError(8004, name).text
                             : "ORA-08004: sequence " + name +
                                   ".NEXTVAL goes below MINVALUE and cannot be instantiated");
    return;
  }
  int64_t next = 0;
  // A step that leaves the int64_t range counts as passing the limit, even where no bound is set.
  bool past = __builtin_add_overflow(value, increment, &next);
  if (increment > 0 && hasMax && next > maxValue)
    past = true;
  if (increment < 0 && hasMin && next < minValue)
    past = true;
  bool exhausted = false;
  if (past) {
    if (cycle) {
      // A cycle restarts at the opposite bound, not at the original start: START 3, MINVALUE 1,
      // MAXVALUE 5 and step 2 give 3, 5, 1.
      next = increment > 0 ? (hasMin ? minValue : 1) : (hasMax ? maxValue : -1);
    } else {
      exhausted = true;
      next = value;
    }
  }
  Stmt u(s->db(),
         "UPDATE \"OCIW32$SEQUENCES\" SET NEXT_VALUE = ?2, EXHAUSTED = ?3 WHERE OBJ_ID = ?1");
  u.bind(1, id).bind(2, next).bind(3, static_cast<int64_t>(exhausted ? 1 : 0));
  // A failed update returns before the map is touched, so CURRVAL keeps its earlier answer.
  if (OraError e = runStmt(u)) {
    raise(ctx, messageOf(e));
    return;
  }
  s->sequenceValues()[id] = value;
  sqlite3_result_int64(ctx, value);
}

void sqlCurrval(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  int64_t id = sqlite3_value_int64(argv[0]);
  auto it = s->sequenceValues().find(id);
  if (it == s->sequenceValues().end()) {
    Session::InternalScope scope(*s);
    std::string name = "?";
    if (std::optional<ObjectRow> o = s->store().objectById(id))
      name = o->name;
    raise(ctx, sql::makeError(8002, name).text);
    return;
  }
  sqlite3_result_int64(ctx, it->second);
}

}  // namespace

OraError createSequence(Session& session, const sql::Statement& st) {
  Session& s = session;
  std::string owner = ownerOr(st.object.owner, s.user());
  if (OraError e = mayCreateIn(s, owner, "SEQUENCE"))
    return e;
  const sql::SequenceOptions& o = st.sequence;
  bool ascending = o.increment > 0;
  // Oracle's defaults: ascending from 1 without a maximum, descending from -1 without a minimum.
  bool hasMin = o.hasMin || ascending;
  bool hasMax = o.hasMax || !ascending;
  // For an absent bound this is a mere placeholder: ascending without MAXVALUE leaves maxValue at
  // -1, but hasMax keeps it out of the checks and NULL is stored.
  int64_t minValue = o.hasMin ? o.minValue : 1;
  int64_t maxValue = o.hasMax ? o.maxValue : -1;
  if (hasMin && hasMax && minValue >= maxValue)
    return OraError(4004);
  int64_t start = o.hasStart ? o.start : (ascending ? minValue : maxValue);
  if (hasMin && start < minValue)
    return OraError(4006);
  if (hasMax && start > maxValue)
    return OraError(4008);
  DdlTransaction tx(s);
  if (OraError e = tx.begin())
    return e;
  if (nameTaken(s, owner, st.object.name))
    return OraError(kNameInUse);
  ObjectRow row;
  row.owner = owner;
  row.name = st.object.name;
  row.type = "SEQUENCE";
  // The object row goes in first because its id keys the sequence row.
  if (OraError e = s.store().insertObject(row))
    return e;
  Stmt q(s.db(),
         "INSERT INTO \"OCIW32$SEQUENCES\"(OBJ_ID, MIN_VALUE, MAX_VALUE, INCREMENT_BY, "
         "CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, NEXT_VALUE) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  q.bind(1, row.id);
  if (hasMin) {
    q.bind(2, minValue);
  } else {
    q.bindNull(2);
  }
  if (hasMax) {
    q.bind(3, maxValue);
  } else {
    q.bindNull(3);
  }
  q.bind(4, o.increment).bindText(5, o.cycle ? "Y" : "N").bindText(6, o.order ? "Y" : "N");
  q.bind(7, o.cache).bind(8, start);
  if (OraError e = runStmt(q))
    return e;
  return tx.commit();
}

// Neither function may be flagged SQLITE_DETERMINISTIC: the same id gives changing results, and
// SQLite may evaluate such a call just once per statement.
int registerSequenceFunctions(sqlite3* db, Session* session) {
  int rc = sqlite3_create_function_v2(db, "ociw32_nextval", 1, SQLITE_UTF8, session, sqlNextval,
                                      nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK)
    return rc;
  return sqlite3_create_function_v2(db, "ociw32_currval", 1, SQLITE_UTF8, session, sqlCurrval,
                                    nullptr, nullptr, nullptr);
}

}  // namespace ociw32
