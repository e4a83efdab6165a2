// The sixteen OCI functions of the stand-in called in any order with any arguments, on areas
// that are logged on or open, closed, never opened (zeroed or random bytes), stale (closed and
// opened again, with the old bytes copied back) and foreign (a copy of a live area at another
// address, or a logon area passed as a cursor and the reverse). Every call answers an Oracle
// code: 0, or a code written into the area (return code and its negated version 2 form) whose
// message from oerhms is "ORA-nnnnn..." with that number; nothing crashes, nothing is written
// outside the buffers given, and at the end of the input everything is released (libFuzzer's
// and the sanitizers' leak check).
//
// Input: a sequence of calls, each a byte choosing the function and a few bytes choosing its
// areas, statement, buffers and numbers.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "oci7.h"
#include "test_database.h"

namespace {

ociw32::testing::TestDatabase* database = nullptr;
std::string writerConnect, readerConnect;

// Statements on the small schema: the writer owns T and may write; the reader may only
// select from T.
const char* const kStatements[] = {
    "SELECT N, S, D, L FROM T ORDER BY N",
    "SELECT N, S FROM T WHERE N > :1",
    "SELECT COUNT(*), MAX(D) FROM T",
    "SELECT ROWID, N FROM WRITER.T",
    "INSERT INTO T (N, S, D) VALUES (:1, :2, SYSDATE)",
    "UPDATE T SET S = :S WHERE N = :N",
    "DELETE FROM T WHERE N > 100",
    "COMMIT",
    "ROLLBACK",
    "SELECT L FROM T WHERE N = 1",
    "BEGIN P(:A, :B); END;",
    "SELECT * FROM USER_TABLES",
    "SELECT TABLE_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = 'WRITER'",
    "LOCK TABLE T IN EXCLUSIVE MODE NOWAIT",
    "SELECT N FROM T FOR UPDATE",
    "SELECT N FROM NO_SUCH_TABLE",
};
constexpr size_t kStatementCount = sizeof kStatements / sizeof kStatements[0];
// The statements that write or lock.
constexpr bool kWrites[kStatementCount] = {false, false, false, false, true,  true, true, true,
                                           true,  false, true,  false, false, true, true, false};
const char* const kObjects[] = {"P", "WRITER.P", "NO_SUCH", "T", "PKG.F", ""};

constexpr int kRows = 16;       // the most rows one array call fetches
constexpr int kSlotBytes = 64;  // one row's room in a buffer
struct Buffer {
  ub1 bytes[kRows * kSlotBytes];
  sb2 indicators[kRows];
  ub2 lengths[kRows];
  ub2 codes[kRows];
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t small(int32_t limit) { return static_cast<int32_t>(byte()) % limit; }
  // Mostly sensible numbers, sometimes the edges of their type.
  int32_t number() {
    switch (byte() % 8) {
      case 0:
        return -1;
      case 1:
        return 0;
      case 2:
        return 0x7fffffff;
      case 3:
        return -0x7fffffff - 1;
      default:
        return small(40);
    }
  }
  std::string text() {
    size_t n = byte() % 48;
    std::string s;
    while (n-- > 0 && more())
      s.push_back(static_cast<char>(byte()));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The bytes a stale or foreign area may differ in: from byte 16 on.
constexpr size_t kLibraryBytes = sizeof(Cda_Def) - 16;

struct Areas {
  static constexpr int kLogons = 2, kCursors = 4;
  Lda_Def logons[kLogons]{};
  ub1 hdas[kLogons][OCI7_HDA_SIZE]{};
  Cda_Def cursors[kCursors]{};
  int cursorLogon[kCursors] = {-1, -1, -1, -1};  // which logon opened it; the reader writes nothing
  Cda_Def kept[kCursors + kLogons]{};            // bytes of an earlier state, for stale areas
  Cda_Def foreign{};                             // somewhere else: copies and random bytes
  Buffer buffers[3];
  char texts[3][64];
  bool attaching = false;      // orlon and oopen: no live area of the other kind, no stale one
  Cda_Def* restore = nullptr;  // the area given stale bytes for this call
  ub1 restoreBytes[kLibraryBytes];
};

// An area's bytes from 16 on: the reserved fields, the ROWID and the library's own.
ub1* libraryBytes(Cda_Def* area) {
  return reinterpret_cast<ub1*>(area) + (sizeof(Cda_Def) - kLibraryBytes);
}

text* T(const char* s) {
  return reinterpret_cast<text*>(const_cast<char*>(s));
}

// The area a call works on: mostly one of ours, sometimes a foreign one.
Cda_Def* pickArea(Areas& a, Reader& in, bool logon) {
  const int k = in.small(16);
  // A call that attaches a session or cursor to its area must get an area that holds none
  // (or its own kind's, which the harness releases first): attaching over a live area of the
  // other kind loses that one, as with any OCI library.
  if (k < 11 || (a.attaching && (k == 11 || k == 14)))
    return logon ? &a.logons[k % Areas::kLogons] : &a.cursors[k % Areas::kCursors];
  switch (k) {
    case 11:  // the other kind of area
      return logon ? &a.cursors[in.small(Areas::kCursors)] : &a.logons[in.small(Areas::kLogons)];
    case 12:  // a copy of a live area at another address
      a.foreign = logon ? a.logons[in.small(Areas::kLogons)] : a.cursors[in.small(Areas::kCursors)];
      return &a.foreign;
    case 13:  // random bytes
      for (size_t i = 0; i < kLibraryBytes; ++i)
        libraryBytes(&a.foreign)[i] = in.byte();
      return &a.foreign;
    case 14: {  // stale: an earlier state of one of ours, for this call only
      int i = in.small(Areas::kCursors + Areas::kLogons);
      Cda_Def* area = i < Areas::kCursors ? &a.cursors[i] : &a.logons[i - Areas::kCursors];
      if (logon != (i >= Areas::kCursors) || a.restore != nullptr)
        return area;
      // The caller still holds the live area: its bytes come back after the call.
      a.restore = area;
      std::memcpy(a.restoreBytes, libraryBytes(area), kLibraryBytes);
      std::memcpy(libraryBytes(area), libraryBytes(&a.kept[i]), kLibraryBytes);
      return area;
    }
    default:
      return nullptr;
  }
}

void keep(Areas& a) {
  for (int i = 0; i < Areas::kCursors; ++i)
    a.kept[i] = a.cursors[i];
  for (int i = 0; i < Areas::kLogons; ++i)
    a.kept[Areas::kCursors + i] = a.logons[i];
}

int logonIndex(Areas& a, const Cda_Def* area) {
  for (int i = 0; i < Areas::kLogons; ++i)
    if (area == &a.logons[i])
      return i;
  return -1;
}
int cursorIndex(Areas& a, const Cda_Def* area) {
  for (int i = 0; i < Areas::kCursors; ++i)
    if (area == &a.cursors[i])
      return i;
  return -1;
}

// The answer of a call on `area`: 0, or an Oracle code in the area with its message.
void checkAnswer(const char* call, sword rc, const Cda_Def* area, const Cda_Def& before) {
  XO_FUZZ_CHECK(rc >= 0 && rc <= 65535, "%s answered %d", call, rc);
  if (area == nullptr) {
    XO_FUZZ_CHECK(rc != 0, "%s on no area answered 0", call);
  } else {
    XO_FUZZ_CHECK(area->rc == rc, "%s answered %d, the area holds %u", call, rc, area->rc);
    XO_FUZZ_CHECK(area->v2_rc == -rc, "%s: version 2 code %d for %d", call, area->v2_rc, rc);
    (void)before;
  }
  if (rc == 0)
    return;
  char message[512];
  std::memset(message, 'x', sizeof message);
  sword length =
      oerhms(nullptr, static_cast<sb2>(rc), T(message), static_cast<sword>(sizeof message));
  XO_FUZZ_CHECK(
      length >= 0 && length < static_cast<sword>(sizeof message) && message[length] == '\0',
      "%s: oerhms answered %d", call, length);
  char expected[16];
  std::snprintf(expected, sizeof expected, "ORA-%05d", rc);
  XO_FUZZ_CHECK(std::strncmp(message, expected, std::strlen(expected)) == 0,
                "%s answered %d with the message '%s'", call, rc, message);
}

void runCall(Areas& a, Reader& in) {
  const int function = in.small(16);
  Buffer& buffer = a.buffers[in.small(3)];
  char* textBuffer = a.texts[in.small(3)];
  switch (function) {
    case 0: {  // orlon
      a.attaching = true;
      Cda_Def* area = pickArea(a, in, true);
      // The first logon area is the writer's, any other the reader's; a wrong password
      // sometimes.
      int i = logonIndex(a, area);
      const bool wrong = in.small(3) == 0;
      const std::string& connect = i == 0 ? writerConnect : readerConnect;
      const char* password = wrong ? "wrong" : i == 0 ? "writer-pw" : "reader-pw";
      // A second logon on an area still logged on would lose the first: ours are logged off first.
      if (i >= 0) {
        ologof(area);
        for (int c = 0; c < Areas::kCursors; ++c)
          if (a.cursorLogon[c] == i)
            a.cursorLogon[c] = -1;
      }
      Cda_Def before = area ? *area : Cda_Def{};
      ub1* hda = i >= 0 ? a.hdas[i] : a.hdas[1];
      sword rc =
          orlon(area, in.small(4) == 0 ? nullptr : hda, T(connect.c_str()), -1, T(password), -1, 0);
      checkAnswer("orlon", rc, area, before);
      if (rc == 0 && i < 0)
        ologof(area);  // a foreign area: nothing of ours keeps it
      break;
    }
    case 1: {  // ologof
      Cda_Def* area = pickArea(a, in, true);
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = ologof(area);
      checkAnswer("ologof", rc, area, before);
      break;
    }
    case 2: {  // oopen
      a.attaching = true;
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def* logon = pickArea(a, in, true);
      int c = cursorIndex(a, area);
      if (c >= 0)
        oclose(area);  // an open cursor opened again would lose its statement
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = oopen(area, logon, nullptr, -1, in.number(), nullptr, -1);
      checkAnswer("oopen", rc, area, before);
      if (c >= 0)
        a.cursorLogon[c] = rc == 0 ? logonIndex(a, logon) : -1;
      else if (rc == 0)
        oclose(area);  // a foreign area: nothing of ours keeps it
      break;
    }
    case 3: {  // oclose
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = oclose(area);
      checkAnswer("oclose", rc, area, before);
      break;
    }
    case 4: {  // oparse
      Cda_Def* area = pickArea(a, in, false);
      int c = cursorIndex(a, area);
      int k = in.small(static_cast<int>(kStatementCount) + 1);
      // Only the writer's session locks anything (so no session waits for another's lock);
      // only the reader's gets free text, whose writes its grants refuse.
      const bool writer = c >= 0 && a.cursorLogon[c] == 0;
      if (writer && k == static_cast<int>(kStatementCount))
        k = in.small(static_cast<int>(kStatementCount));
      if (!writer && k < static_cast<int>(kStatementCount) && kWrites[k])
        k = kStatementCount;
      std::string statement = k < static_cast<int>(kStatementCount) ? kStatements[k] : in.text();
      Cda_Def before = area ? *area : Cda_Def{};
      const int length = in.small(4) == 0 ? in.number() : -1;
      sb4 sqlLength = length > static_cast<int>(statement.size()) ? -1 : length;
      sword rc = oparse(area, T(statement.c_str()), sqlLength, in.small(2), in.small(4));
      checkAnswer("oparse", rc, area, before);
      break;
    }
    case 5: {  // odefin
      Cda_Def* area = pickArea(a, in, false);
      const int types[] = {OCI7_EXT_VARCHAR2,
                           OCI7_EXT_NUMBER,
                           OCI7_EXT_INTEGER,
                           OCI7_EXT_FLOAT,
                           OCI7_EXT_STRING,
                           OCI7_EXT_LONG,
                           OCI7_EXT_LONGRAW,
                           OCI7_EXT_UNSIGNED,
                           12,
                           96,
                           7,
                           0};
      Cda_Def before = area ? *area : Cda_Def{};
      const int length = in.small(kSlotBytes + 1);
      sword rc =
          odefin(area, in.small(7) - 1, in.small(8) == 0 ? nullptr : buffer.bytes, length,
                 types[in.small(12)], in.number(), in.small(3) == 0 ? nullptr : buffer.indicators,
                 nullptr, -1, -1, in.small(3) == 0 ? nullptr : buffer.lengths,
                 in.small(3) == 0 ? nullptr : buffer.codes);
      checkAnswer("odefin", rc, area, before);
      break;
    }
    case 6: {  // odescr
      Cda_Def* area = pickArea(a, in, false);
      sb4 dbsize = 0, nameLength = in.small(3) == 0 ? in.number() : 63, dsize = 0;
      sb2 dbtype = 0, precision = 0, scale = 0, nullok = 0;
      if (nameLength > 63)
        nameLength = 63;
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = odescr(area, in.small(7) - 1, in.small(4) ? &dbsize : nullptr,
                        in.small(4) ? &dbtype : nullptr,
                        in.small(4) ? reinterpret_cast<sb1*>(textBuffer) : nullptr,
                        in.small(4) ? &nameLength : nullptr, in.small(4) ? &dsize : nullptr,
                        in.small(4) ? &precision : nullptr, in.small(4) ? &scale : nullptr,
                        in.small(4) ? &nullok : nullptr);
      checkAnswer("odescr", rc, area, before);
      break;
    }
    case 7: {  // oexec
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      checkAnswer("oexec", oexec(area), area, before);
      break;
    }
    case 8: {  // oexfet
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = oexfet(area, static_cast<ub4>(in.small(kRows)), in.small(2), in.small(2));
      checkAnswer("oexfet", rc, area, before);
      break;
    }
    case 9: {  // ofen
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      const int rows = in.small(4) == 0 ? in.number() : in.small(kRows + 1);
      checkAnswer("ofen", ofen(area, rows > kRows ? kRows : rows), area, before);
      break;
    }
    case 10: {  // ofetch
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      checkAnswer("ofetch", ofetch(area), area, before);
      break;
    }
    case 11: {  // oflng
      Cda_Def* area = pickArea(a, in, false);
      ub4 returned = 0;
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc =
          oflng(area, in.small(7) - 1, in.small(8) == 0 ? nullptr : buffer.bytes,
                in.small(kRows * kSlotBytes + 1), in.small(2) ? OCI7_EXT_LONG : OCI7_EXT_LONGRAW,
                in.small(4) ? &returned : nullptr, in.small(4) == 0 ? in.number() : in.small(64));
      checkAnswer("oflng", rc, area, before);
      break;
    }
    case 12: {  // ocan
      Cda_Def* area = pickArea(a, in, false);
      Cda_Def before = area ? *area : Cda_Def{};
      checkAnswer("ocan", ocan(area), area, before);
      break;
    }
    case 13: {  // oerhms on any area, with any code and room
      Cda_Def* area = pickArea(a, in, in.small(2));
      const int room = in.small(64);
      char message[64 + 8];
      std::memset(message, 'x', sizeof message);
      sword length = oerhms(area, static_cast<sb2>(in.byte() | in.byte() << 8), T(message), room);
      if (room > 0) {
        XO_FUZZ_CHECK(length >= 0 && length < room && message[length] == '\0',
                      "oerhms with room %d answered %d", room, length);
      }
      for (size_t i = static_cast<size_t>(room); i < sizeof message; ++i)
        XO_FUZZ_CHECK(message[i] == 'x', "oerhms with room %d wrote byte %zu", room, i);
      break;
    }
    case 14: {  // obndra
      Cda_Def* area = pickArea(a, in, false);
      const char* const names[] = {":1", ":2", ":S", ":N", ":A", ":B", ":X", "1", ""};
      const int types[] = {OCI7_EXT_VARCHAR2,
                           OCI7_EXT_NUMBER,
                           OCI7_EXT_INTEGER,
                           OCI7_EXT_FLOAT,
                           OCI7_EXT_STRING,
                           OCI7_EXT_LONG,
                           OCI7_EXT_CURSOR,
                           12,
                           0};
      const int type = types[in.small(9)];
      // A number's bytes, a text, or for a cursor variable one of our areas.
      ub1* value = buffer.bytes;
      int length = in.small(kSlotBytes + 1);
      if (type == OCI7_EXT_CURSOR) {
        value = reinterpret_cast<ub1*>(pickArea(a, in, false));
        length = sizeof(Cda_Def);
      } else {
        for (int i = 0; i < length; ++i)
          buffer.bytes[i] = in.byte();
      }
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = obndra(area, T(names[in.small(9)]), -1, value, length, type, -1,
                        in.small(3) == 0 ? buffer.indicators : nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, -1, -1);
      checkAnswer("obndra", rc, area, before);
      break;
    }
    case 15: {  // odessp
      Cda_Def* area = pickArea(a, in, true);
      constexpr int kArgs = 8;
      ub2 overload[kArgs], position[kArgs], level[kArgs], nameLength[kArgs], type[kArgs];
      text* names[kArgs];
      ub1 defaulted[kArgs], mode[kArgs], radix[kArgs];
      ub4 size[kArgs], spare[kArgs];
      sb2 precision[kArgs], scale[kArgs];
      ub4 count = static_cast<ub4>(in.small(kArgs + 1));
      const char* object = kObjects[in.small(6)];
      Cda_Def before = area ? *area : Cda_Def{};
      sword rc = odessp(area, T(object), std::strlen(object), nullptr, 0, nullptr, 0, overload,
                        position, level, names, nameLength, type, defaulted, mode, size, precision,
                        scale, radix, spare, &count);
      checkAnswer("odessp", rc, area, before);
      XO_FUZZ_CHECK(rc != 0 || count <= kArgs, "odessp: %u arguments in room for %d", count, kArgs);
      break;
    }
  }
  if (a.restore != nullptr) {
    std::memcpy(libraryBytes(a.restore), a.restoreBytes, sizeof a.restoreBytes);
    a.restore = nullptr;
  }
  a.attaching = false;
  if (in.small(8) == 0)
    keep(a);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  database = new ociw32::testing::TestDatabase();
  if (!database->error().empty()) {
    std::fprintf(stderr, "oci_sequence: no database: %s\n", database->error().c_str());
    std::abort();
  }
  std::string error = database->runAsSystem(
      "CREATE USER WRITER IDENTIFIED BY \"writer-pw\";\n"
      "GRANT CONNECT, RESOURCE TO WRITER;\n"
      "CREATE USER READER IDENTIFIED BY \"reader-pw\";\n"
      "GRANT CONNECT, RESOURCE TO READER;\n");
  if (error.empty())
    error = database->run(
        "WRITER", "writer-pw",
        "CREATE TABLE T (N NUMBER(9) PRIMARY KEY, S VARCHAR2(20), D DATE, L LONG);\n"
        "INSERT INTO T VALUES (1, 'one', SYSDATE, 'a long text');\n"
        "INSERT INTO T VALUES (2, NULL, NULL, NULL);\n"
        "INSERT INTO T VALUES (3, 'three', TO_DATE('1999/12/31', 'YYYY/MM/DD'), 'x');\n"
        "CREATE PROCEDURE P (A IN NUMBER, B OUT VARCHAR2) IS BEGIN NULL; END;\n"
        "/\n"
        "GRANT SELECT ON T TO READER;\n"
        "COMMIT;\n");
  if (!error.empty()) {
    std::fprintf(stderr, "oci_sequence: schema: %s\n", error.c_str());
    std::abort();
  }
  std::atexit([] { delete database; });
  writerConnect = database->connectText("WRITER");
  readerConnect = database->connectText("READER");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Areas areas;
  Reader in(data, size);
  for (int calls = 0; in.more() && calls < 64; ++calls)
    runCall(areas, in);
  // Everything released; the writer's changes undone so that every input starts alike.
  for (Cda_Def& cursor : areas.cursors)
    oclose(&cursor);
  Lda_Def& writer = areas.logons[0];
  Cda_Def reset{};
  if (oopen(&reset, &writer, nullptr, -1, -1, nullptr, -1) == 0) {
    for (const char* sql : {"ROLLBACK", "DELETE FROM T WHERE N > 3", "COMMIT"})
      if (oparse(&reset, T(sql), -1, 0, 2) == 0)
        oexec(&reset);
    oclose(&reset);
  }
  for (Lda_Def& logon : areas.logons)
    ologof(&logon);
  return 0;
}
