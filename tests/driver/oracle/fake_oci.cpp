/*
 * The scripted OCI: per cursor area the result set it parsed and the columns defined on it;
 * rows are copied into the defined buffers with Oracle's conventions (text cut with 1406,
 * NULL with indicator -1 and 1405, rows-processed counting every row delivered so far).
 */
#include "fake_oci.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

namespace fake_oci {
namespace {

// Plays a scripted database behind the OCI entry points. Every entry point passes through enter(),
// which logs the call, notes it when it was not expected and decides whether a scripted failure
// replaces the normal behaviour. Rows flow from the results queue into a cursor at parse, and from
// there through deliver() and store() into the buffers that odefin registered. Everything lives in
// one State object, so tests must script results and failures before the driver makes the calls.
// For rows to arrive, a cursor has to be parsed first and defined after that, since a parse
// replaces the cursor's state.
struct Define {
  ub1* buffer;
  sword length;
  sword type;
  sb2* indicators;
  ub2* lengths;
  ub2* codes;
};

// Kept per cursor address. Closing a cursor does not remove the entry; the next successful parse
// on the same address replaces it whole.
struct CursorState {
  std::vector<Row> rows;
  // Index of the next row to deliver. It doubles as the running row total that deliver() reports
  // in rpc.
  std::size_t next = 0;
  // Keyed by the 1-based column position, so defining a position again replaces the earlier
  // define.
  std::map<int, Define> defines;
  // SIZE_MAX is at or above any row count, so oflng finds no row until one has been delivered.
  std::size_t lastRow = SIZE_MAX;  // the row delivered last: oflng reads its values
};

struct State {
  std::array<bool, static_cast<int>(Fn::count)> expect{};
  std::array<int, static_cast<int>(Fn::count)> counts{};
  std::vector<Call> calls;
  std::vector<std::string> unexpected;
  std::deque<std::vector<Row>> results;
  // Per function, return codes used up one per call, in the order they were queued.
  std::map<int, std::deque<uint16_t>> failures;
  std::map<int, std::vector<std::pair<unsigned, uint16_t>>> failuresAt;  // calls to go, code
  std::map<const void*, CursorState> cursors;
  std::map<std::string, std::vector<Argument>> procedures;
  // These defaults come back with every reset(), so a test that wants other credentials must call
  // acceptLogon() after it.
  std::string connect = "scott";
  std::string password = "tiger";
};

State& state() {
  static State s;
  return s;
}

// Indexed by the numeric value of Fn, so the order here must follow the enum exactly.
const char* const names[] = {"orlon",  "ologof", "oopen",  "oclose", "oparse", "odefin",
                             "odescr", "oexec",  "oexfet", "ofen",   "ofetch", "oflng",
                             "ocan",   "oerhms", "obndra", "odessp"};

// Records the call; true when a scripted failure applies (rc already set on the area).
bool enter(Fn fn, Cda_Def* area, Call call = {}) {
  // The log, the counter and the expectation check come before any failure is chosen, so a call
  // that is scripted to fail is still counted and visible to the test.
  State& s = state();
  int index = static_cast<int>(fn);
  call.fn = fn;
  call.area = area;
  s.calls.push_back(call);
  ++s.counts[index];
  // An unexpected call is only noted, not refused; it goes on to run as usual.
  if (!s.expect[index])
    s.unexpected.push_back(names[index]);
  bool failAt = false;
  uint16_t rcAt = 0;
  // Every pending countdown moves on each call, even after one has hit zero. With entries at 1 and
  // 3, this call fails and the second entry drops to 2. Spent entries stay at 0 and are skipped.
  // If two run out on the same call, the later entry's code wins.
  for (auto& [togo, rc] : s.failuresAt[index]) {
    if (togo > 0 && --togo == 0) {
      failAt = true;
      rcAt = rc;
    }
  }
  // A countdown failure returns before the failNext() queue is looked at, so a queued code is kept
  // for a later call.
  if (failAt) {
    if (area != nullptr)
      area->rc = rcAt;
    return true;
  }
  // A queued code of 0 also counts as a scripted failure: the caller skips its normal work and
  // returns 0, which lets a test pass over one call and fail the next.
  auto found = s.failures.find(index);
  if (found != s.failures.end() && !found->second.empty()) {
    uint16_t rc = found->second.front();
    found->second.pop_front();
    if (area != nullptr)
      area->rc = rc;
    return true;
  }
  if (area != nullptr)
    area->rc = 0;
  return false;
}

// Converts one text value into row `slot` of a column's array, where elements lie d.length bytes
// apart.
void store(const Define& d, std::size_t slot, const std::optional<std::string>& value) {
  ub1* target = d.buffer + slot * static_cast<std::size_t>(d.length);
  // For NULL only the indicator and the return code are written; the buffer keeps what it held
  // before.
  if (!value) {
    if (d.indicators)
      d.indicators[slot] = -1;
    if (d.codes)
      d.codes[slot] = OCI7_RC_NULL;
    return;
  }
  if (d.indicators)
    d.indicators[slot] = 0;
  ub2 code = 0;
  switch (d.type) {
    case OCI7_EXT_INTEGER:
      if (d.length == 2) {
        int16_t v = static_cast<int16_t>(std::atoi(value->c_str()));
        std::memcpy(target, &v, 2);
      } else {
        int32_t v = std::atoi(value->c_str());
        std::memcpy(target, &v, 4);
      }
      break;
    case OCI7_EXT_UNSIGNED: {
      uint32_t v = static_cast<uint32_t>(std::strtoul(value->c_str(), nullptr, 10));
      std::memcpy(target, &v, 4);
      break;
    }
    case OCI7_EXT_FLOAT: {
      double v = std::strtod(value->c_str(), nullptr);
      std::memcpy(target, &v, 8);
      break;
    }
    case OCI7_EXT_STRING: {
      // One byte is reserved for the terminator. With length 5 the room is 4, so "abcdefg" is
      // stored as "abcd" plus the zero byte and the code becomes 1406.
      std::size_t room = d.length > 0 ? static_cast<std::size_t>(d.length) - 1 : 0;
      std::size_t n = value->size();
      if (n > room) {
        n = room;
        code = OCI7_RC_TRUNCATED;
      }
      if (d.length > 0) {
        std::memcpy(target, value->data(), n);
        target[n] = 0;
      }
      break;
    }
    default: {  // LONG, LONG RAW: raw bytes
      std::size_t n = value->size();
      if (n > static_cast<std::size_t>(d.length)) {
        n = static_cast<std::size_t>(d.length);
        code = OCI7_RC_TRUNCATED;
        // As Oracle: the indicator tells the full length, -2 when it does not fit.
        if (d.indicators)
          d.indicators[slot] = value->size() > 32767 ? -2 : static_cast<sb2>(value->size());
      }
      std::memcpy(target, value->data(), n);
      if (d.lengths)
        *d.lengths = static_cast<ub2>(n);
      break;
    }
  }
  if (d.codes)
    d.codes[slot] = code;
}

// Delivers up to `wanted` rows; rc 1403 when fewer were left.
sword deliver(Cda_Def* area, std::size_t wanted) {
  // A cursor that was never parsed gets an empty state here and so reports no data at once.
  CursorState& c = state().cursors[area];
  std::size_t slot = 0;
  // With 5 rows and batches of 3, the first call fills slots 0 to 2 and returns 0 with rpc 3. The
  // second fills slots 0 and 1 and returns 1403 with rpc 5, so the caller must take the difference
  // to learn the size of the last batch.
  while (slot < wanted && c.next < c.rows.size()) {
    const Row& row = c.rows[c.next];
    for (auto& [position, define] : c.defines) {
      std::size_t column = static_cast<std::size_t>(position) - 1;
      // A row shorter than the defined columns reads as NULL in the columns it lacks.
      store(define, slot, column < row.size() ? row[column] : std::nullopt);
    }
    c.lastRow = c.next;
    ++slot;
    ++c.next;
  }
  area->rpc = static_cast<ub4>(c.next);
  // When the last batch is exactly full the result is still 0; only the following call, which
  // delivers nothing, reports 1403.
  if (slot < wanted) {
    area->rc = OCI7_RC_NO_DATA;
    return OCI7_RC_NO_DATA;
  }
  return 0;
}

// Hands back the code enter() left on the area. Without an area there is nowhere to read it from,
// so 1 stands for failure.
sword failed(Cda_Def* area) {
  return area != nullptr ? area->rc : 1;
}

}  // namespace

void reset() {
  state() = State();
}
// Countdowns set by failCall() keep running from where they were, because they do not depend on
// the counts cleared here.
void clearCalls() {
  state().calls.clear();
  state().counts.fill(0);
  state().unexpected.clear();
}
void setExpect(Fn fn) {
  state().expect[static_cast<int>(fn)] = true;
}
// Zeroes the count too, so a later check of the same function sees only calls made after this one.
// The logged calls stay available through callsOf().
void clearExpect(Fn fn) {
  state().expect[static_cast<int>(fn)] = false;
  state().counts[static_cast<int>(fn)] = 0;
}
bool expected(Fn fn) {
  return state().expect[static_cast<int>(fn)];
}
int callCount(Fn fn) {
  return state().counts[static_cast<int>(fn)];
}
const std::vector<Call>& calls() {
  return state().calls;
}
// Returns copies, so the list stays valid while further calls are logged or cleared, unlike the
// reference from calls().
std::vector<Call> callsOf(Fn fn) {
  std::vector<Call> out;
  for (const Call& c : state().calls)
    if (c.fn == fn)
      out.push_back(c);
  return out;
}
const std::vector<std::string>& unexpected() {
  return state().unexpected;
}
const char* name(Fn fn) {
  return names[static_cast<int>(fn)];
}
void queueResult(std::vector<Row> rows) {
  state().results.push_back(std::move(rows));
}
void failNext(Fn fn, uint16_t rc) {
  state().failures[static_cast<int>(fn)].push_back(rc);
}
void failCall(Fn fn, unsigned nth, uint16_t rc) {
  state().failuresAt[static_cast<int>(fn)].push_back({nth, rc});
}
void describeProcedure(const std::string& name, std::vector<Argument> arguments) {
  state().procedures[name] = std::move(arguments);
}
void acceptLogon(const std::string& connect, const std::string& password) {
  state().connect = connect;
  state().password = password;
}

}  // namespace fake_oci

using fake_oci::Call;
using fake_oci::enter;
using fake_oci::Fn;

extern "C" {

sword orlon(Lda_Def* lda, ub1*, text* uid, sword, text* pswd, sword, sword) {
  Call call{};
  call.text = uid ? reinterpret_cast<const char*>(uid) : "";
  if (enter(Fn::orlon, lda, call))
    return fake_oci::failed(lda);
  const char* password = pswd ? reinterpret_cast<const char*>(pswd) : "";
  // enter() has set rc to 0 by now, so a refusal must write 1017 on the area as well as return it.
  if (call.text != fake_oci::state().connect || password != fake_oci::state().password) {
    lda->rc = 1017;
    return 1017;
  }
  return 0;
}

sword ologof(Lda_Def* lda) {
  return enter(Fn::ologof, lda) ? fake_oci::failed(lda) : 0;
}

sword oopen(Cda_Def* cursor, Lda_Def*, text*, sword, sword, text*, sword) {
  return enter(Fn::oopen, cursor) ? fake_oci::failed(cursor) : 0;
}

sword oclose(Cda_Def* cursor) {
  return enter(Fn::oclose, cursor) ? fake_oci::failed(cursor) : 0;
}

sword oparse(Cda_Def* cursor, text* sql, sb4, sword defer, ub4) {
  Call call{};
  call.text = sql ? reinterpret_cast<const char*>(sql) : "";
  call.number = defer;
  if (enter(Fn::oparse, cursor, call))
    return fake_oci::failed(cursor);
  auto& s = fake_oci::state();
  fake_oci::CursorState fresh;
  // Only a parse that was not scripted to fail takes a result set. With the queue empty the
  // statement simply has no rows, which suits statements such as ALTER SESSION.
  if (!s.results.empty()) {
    fresh.rows = std::move(s.results.front());
    s.results.pop_front();
  }
  s.cursors[cursor] = std::move(fresh);
  return 0;
}

sword odefin(Cda_Def* cursor, sword pos, ub1* buf, sword bufl, sword ftype, sword, sb2* indp, text*,
             sword, sword, ub2* rlen, ub2* rcode) {
  Call call{};
  call.number = pos;
  call.length = bufl;
  call.type = ftype;
  call.hasLength = rlen != nullptr;
  if (enter(Fn::odefin, cursor, call))
    return fake_oci::failed(cursor);
  // Keeps the caller's pointers, not copies, so the buffers must outlive every later fetch on this
  // cursor.
  fake_oci::state().cursors[cursor].defines[pos] = {buf, bufl, ftype, indp, rlen, rcode};
  return 0;
}

sword odescr(Cda_Def* cursor, sword, sb4*, sb2*, sb1*, sb4*, sb4*, sb2*, sb2*, sb2*) {
  if (enter(Fn::odescr, cursor))
    return fake_oci::failed(cursor);
  // Answers "no such column" for any position, so a describe loop ends at its first step.
  cursor->rc = OCI7_RC_END_OF_COLUMNS;
  return OCI7_RC_END_OF_COLUMNS;
}

sword oexec(Cda_Def* cursor) {
  if (enter(Fn::oexec, cursor))
    return fake_oci::failed(cursor);
  // Rewinds without delivering: executing again replays the rows taken at parse, and the fetch
  // calls then start from the first one.
  fake_oci::state().cursors[cursor].next = 0;
  cursor->rpc = 0;
  return 0;
}

sword oexfet(Cda_Def* cursor, ub4 nrows, sword, sword) {
  Call call{};
  call.number = static_cast<long>(nrows);
  if (enter(Fn::oexfet, cursor, call))
    return fake_oci::failed(cursor);
  // Unlike ofen, this starts again at the first row on each call, and rpc starts over with it.
  fake_oci::state().cursors[cursor].next = 0;
  return fake_oci::deliver(cursor, nrows);
}

sword ofen(Cda_Def* cursor, sword nrows) {
  Call call{};
  call.number = nrows;
  if (enter(Fn::ofen, cursor, call))
    return fake_oci::failed(cursor);
  return fake_oci::deliver(cursor, static_cast<std::size_t>(nrows));
}

sword ofetch(Cda_Def* cursor) {
  if (enter(Fn::ofetch, cursor))
    return fake_oci::failed(cursor);
  return fake_oci::deliver(cursor, 1);
}

sword oflng(Cda_Def* cursor, sword pos, ub1* buf, sb4 bufl, sword dtype, ub4* retl, sb4 offset) {
  Call call{};
  call.number = offset;
  call.length = bufl;
  call.type = dtype;
  // Cleared before enter(), so a failed call or one that finds no value leaves a length of 0.
  if (retl)
    *retl = 0;
  if (enter(Fn::oflng, cursor, call))
    return fake_oci::failed(cursor);
  // The piece of the last delivered row's value of column pos from offset on.
  fake_oci::CursorState& c = fake_oci::state().cursors[cursor];
  if (c.lastRow >= c.rows.size())
    return 0;
  const fake_oci::Row& row = c.rows[c.lastRow];
  std::size_t column = static_cast<std::size_t>(pos) - 1;
  if (column >= row.size() || !row[column] || offset < 0 || bufl < 0)
    return 0;
  const std::string& value = *row[column];
  std::size_t from = static_cast<std::size_t>(offset);
  // A 10-byte value read at offset 8 yields 2 bytes, and at offset 12 yields none. A caller
  // reading piece by piece can stop at the first piece shorter than its buffer.
  std::size_t n = from < value.size() ? value.size() - from : 0;
  if (n > static_cast<std::size_t>(bufl))
    n = static_cast<std::size_t>(bufl);
  if (n != 0)
    std::memcpy(buf, value.data() + from, n);
  if (retl)
    *retl = static_cast<ub4>(n);
  return 0;
}

sword ocan(Cda_Def* cursor) {
  return enter(Fn::ocan, cursor) ? fake_oci::failed(cursor) : 0;
}

sword oerhms(Lda_Def* lda, sb2 rcode, text* buf, sword bufsiz) {
  // The logon area's own return code is left alone, as Oracle does.
  enter(Fn::oerhms, nullptr, Call{Fn::oerhms, lda, "", rcode, bufsiz, 0, false});
  // enter() was given no area, to keep it from touching rc, and so logged a null one; the real
  // area is filled in afterwards.
  fake_oci::state().calls.back().area = lda;
  if (buf == nullptr || bufsiz <= 0)
    return 0;
  char message[64];
  // Ends in a newline, as the real library's messages do.
  std::snprintf(message, sizeof message, "ORA-%05d: fake message\n", static_cast<int>(rcode));
  // Cuts the message to bufsiz - 1 characters, and the value returned is the length after the cut.
  // Code 942 reads "ORA-00942: fake message".
  std::snprintf(reinterpret_cast<char*>(buf), static_cast<std::size_t>(bufsiz), "%s", message);
  return static_cast<sword>(std::strlen(reinterpret_cast<char*>(buf)));
}

sword obndra(Cda_Def* cursor, text*, sword, ub1*, sword, sword, sword, sb2*, ub2*, ub2*, ub4, ub4*,
             text*, sword, sword) {
  return enter(Fn::obndra, cursor) ? fake_oci::failed(cursor) : 0;
}

sword odessp(Lda_Def* lda, text* objnam, size_t, ub1*, size_t, ub1*, size_t, ub2*, ub2* pos,
             ub2* level, text**, ub2*, ub2* dtype, ub1*, ub1* mode, ub4*, sb2*, sb2*, ub1*, ub4*,
             ub4* arrsiz) {
  Call call{};
  call.text = objnam ? reinterpret_cast<const char*>(objnam) : "";
  if (enter(Fn::odessp, lda, call))
    return fake_oci::failed(lda);
  const auto& procedures = fake_oci::state().procedures;
  auto found = procedures.find(call.text);
  // arrsiz is capacity on entry and the number of arguments filled on return. Without it the room
  // is 0 and none of the arrays is touched.
  std::size_t room = arrsiz ? *arrsiz : 0;
  std::size_t n = 0;
  if (found != procedures.end()) {
    for (const auto& argument : found->second) {
      // Arguments beyond the capacity are dropped and the call still succeeds.
      if (n == room)
        break;
      pos[n] = static_cast<ub2>(n + 1);
      level[n] = argument.level;
      mode[n] = argument.mode;
      dtype[n] = argument.dataType;
      ++n;
    }
  }
  if (arrsiz)
    *arrsiz = static_cast<ub4>(n);
  return 0;
}

}  // extern "C"
