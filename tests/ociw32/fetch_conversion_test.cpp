// Fetched values: the cursor writes the usual pairs of column and define itself (integers,
// doubles, texts, dates as text in the session's form) and leaves everything else to its full
// conversion. Over wide tables of values of every storage class, written into the database
// file directly, each pair must deliver the same bytes, indicators, lengths, codes, errors and
// row counts as the full conversion. A date the file holds outside the calendar fails the
// fetch with ORA-01841.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "oci_helpers.h"

using namespace ociw32_test;
using ociw32::testing::TestDatabase;

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kFirstJdn = 366;      // 1 January 4712 BC
constexpr int64_t kLastJdn = 5373484;   // 31 December 9999
constexpr int64_t kJdn2000 = 2451545;   // 1 January 2000
constexpr int64_t kJdn1582 = 2299161;   // 15 October 1582, the first Gregorian day
constexpr int64_t kJdnYear1 = 1721424;  // 1 January of year 1

// A value as the file holds it.
struct Stored {
  int type;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  int64_t i = 0;
  double d = 0;
  std::string s;
};
Stored integer(int64_t v) {
  return {SQLITE_INTEGER, v, 0, {}};
}
Stored real(double v) {
  return {SQLITE_FLOAT, 0, v, {}};
}
Stored text(std::string v) {
  return {SQLITE_TEXT, 0, 0, std::move(v)};
}
Stored blob(std::string v) {
  return {SQLITE_BLOB, 0, 0, std::move(v)};
}
Stored null() {
  return {SQLITE_NULL, 0, 0, {}};
}

void bind(sqlite3_stmt* st, int index, const Stored& v) {
  switch (v.type) {
    case SQLITE_INTEGER:
      sqlite3_bind_int64(st, index, v.i);
      break;
    case SQLITE_FLOAT:
      sqlite3_bind_double(st, index, v.d);
      break;
    case SQLITE_TEXT:
      sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case SQLITE_BLOB:
      sqlite3_bind_blob(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_null(st, index);
      break;
  }
}

// Values for the NUMBER column: the ends of every integer slot, fractions, huge reals, texts
// that are numbers and texts that are not, raw bytes, NULLs.
std::vector<Stored> numbers() {
  std::vector<Stored> v;
  for (int64_t x : {int64_t{0},
                    int64_t{1},
                    int64_t{-1},
                    int64_t{127},
                    int64_t{128},
                    int64_t{-128},
                    int64_t{-129},
                    int64_t{255},
                    int64_t{256},
                    int64_t{32767},
                    int64_t{32768},
                    int64_t{-32768},
                    int64_t{-32769},
                    int64_t{65535},
                    int64_t{65536},
                    int64_t{2147483647},
                    int64_t{2147483648},
                    int64_t{-2147483647} - 1,
                    int64_t{-2147483647} - 2,
                    int64_t{4294967295},
                    int64_t{4294967296},
                    std::numeric_limits<int64_t>::max(),
                    std::numeric_limits<int64_t>::min(),
                    int64_t{123456789}}) {
    v.push_back(integer(x));
  }
  for (double x : {0.25, -0.25, 0.5, -1.5, 12.75, 32767.9, -32768.9, 2147483647.5, 1e10, -1e10,
                   9.3e18, -9.3e18, 1e300, -1e300, 1.0 / 3, 123456.78}) {
    v.push_back(real(x));
  }
  for (const char* t : {"12", "-7", " 40000 ", "1.5", "1e3", "abc", ""})
    v.push_back(text(t));
  v.push_back(blob("\x01\x02"));
  v.push_back(null());
  return v;
}

// Values for the VARCHAR2(40) column: every length up to past the defines' room, numbers
// (kept as text by the column's affinity), raw bytes, NULLs.
std::vector<Stored> texts() {
  std::vector<Stored> v;
  for (size_t n = 0; n <= 44; ++n) {
    std::string s;
    for (size_t k = 0; k < n; ++k)
      s += static_cast<char>('a' + (k * 7 + n) % 26);
    v.push_back(text(s));
  }
  v.push_back(integer(42));
  v.push_back(real(-2.5));
  v.push_back(blob(std::string("\x00\xff\x10", 3)));
  v.push_back(null());
  return v;
}

// Values for the DATE column: runs of days in order across month, year and century ends,
// leap days, the change of calendar and the ends of the range; jumps back and forth; BC
// years; reals; NULLs; and a few values outside the calendar.
std::vector<Stored> dates() {
  std::vector<Stored> v;
  auto run = [&](int64_t jdn, int days) {
    for (int k = 0; k < days; ++k)
      v.push_back(integer((jdn + k) * kDay + (k * 3607) % kDay));
  };
  run(kJdn2000 - 70, 140);     // 1999 into 2000, 29 February 2000
  run(kJdn2000 + 36500, 120);  // 2099 into 2100: no 29 February
  run(kJdn2000 + 8700, 800);   // months of every length, common and leap years
  run(kJdn1582 - 15, 30);      // across the change of calendar
  run(kJdnYear1 - 4, 8);       // from BC into year 1
  run(kLastJdn - 5, 6);        // up to 31 December 9999
  run(kFirstJdn, 3);           // the first days
  for (int k = 0; k < 40; ++k) {
    v.push_back(integer((kJdn2000 + (k % 2 == 0 ? k * 97 : -k * 31)) * kDay + k));
  }
  for (int64_t secs :
       {int64_t{0}, int64_t{1}, int64_t{59}, int64_t{3599}, int64_t{43200}, int64_t{86399}}) {
    v.push_back(integer(kJdn2000 * kDay + secs));
    v.push_back(integer(kJdn2000 * kDay + secs));  // the same value again
  }
  v.push_back(integer(kLastJdn * kDay + kDay - 1));
  v.push_back(integer(kFirstJdn * kDay));
  v.push_back(real(static_cast<double>(kJdn2000 * kDay) + 0.4));
  v.push_back(real(static_cast<double>(kJdn2000 * kDay) + 3600.6));
  v.push_back(text("2000/01/01 00:00:00"));
  v.push_back(null());
  // Outside the calendar: each fails its fetch, the rows after it are fetched on.
  v.push_back(integer(-1));
  v.push_back(integer((kLastJdn + 1) * kDay));
  v.push_back(real(1e300));
  return v;
}

// One define of a comparison: the select-list position, the external type and length, and
// which of indicator, length and code arrays are given.
struct DefineCase {
  int position;
  sword ftype;
  sword bufl;
  bool withInd = true;
  bool withLength = true;
  bool withCode = true;
};

// All that a fetch left behind, call by call.
struct Trace {
  std::vector<sword> codes;
  std::vector<ub4> rowCounts;
  std::vector<std::vector<ub1>> snapshots;
};

constexpr int kArray = 13;  // odd, so batches end anywhere in the tables

class FetchConversionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TestDatabase();
    ASSERT_EQ(db_->error(), "");
    ASSERT_EQ(db_->runAsSystem(
                  "CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(db_->run("SCOTT", "tiger",
                       "CREATE TABLE V (ID NUMBER(9), N NUMBER, T VARCHAR2(40), D DATE);"),
              "");
    // Every value of each column meets values of the others; written around the server.
    const std::vector<Stored> n = numbers(), t = texts(), d = dates();
    const size_t rows = d.size() * 3;
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(db_->path().c_str(), &file), SQLITE_OK);
    sqlite3_exec(file, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file, "INSERT INTO \"SCOTT.V\" VALUES (?1, ?2, ?3, ?4)", -1, &ins,
                                 nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(file);
    for (size_t r = 0; r < rows; ++r) {
      sqlite3_bind_int64(ins, 1, static_cast<int64_t>(r));
      bind(ins, 2, n[r % n.size()]);
      bind(ins, 3, t[(r * 5) % t.size()]);
      bind(ins, 4, d[r % d.size()]);
      ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE) << sqlite3_errmsg(file);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    ASSERT_EQ(sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(file);
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void TearDown() override { ociw32_fault_reset(); }

  // Fetches the query with the defines through to its end, kArray rows a call, both ways.
  Trace fetchAll(const std::string& dateFormat, const std::string& select,
                 const std::vector<DefineCase>& defines, bool general) {
    ociw32_fault_general_conversion(general ? 1 : 0);
    Trace trace;
    Conn c(db_->connectText("SCOTT"), "tiger");
    EXPECT_TRUE(c.ok);
    if (!c.ok)
      return trace;
    EXPECT_EQ(c.exec("ALTER SESSION SET NLS_DATE_FORMAT='" + dateFormat + "'"), 0);
    struct Buffers {
      std::vector<ub1> values;
      std::vector<sb2> ind;
      std::vector<ub2> rlen, rcode;
    };
    std::vector<Buffers> buffers(defines.size());
    EXPECT_EQ(oparse(&c.cda, T(select), -1, 0, 2), 0) << c.message(c.cda.rc);
    for (size_t k = 0; k < defines.size(); ++k) {
      const DefineCase& dc = defines[k];
      Buffers& b = buffers[k];
      b.values.assign(static_cast<size_t>(dc.bufl) * kArray, 0xAB);
      b.ind.assign(kArray, 0x5A5A);
      b.rlen.assign(kArray, 0xA5A5);
      b.rcode.assign(kArray, 0x7777);
      EXPECT_EQ(
          odefin(&c.cda, dc.position, b.values.data(), dc.bufl, dc.ftype, -1,
                 dc.withInd ? b.ind.data() : nullptr, nullptr, -1, -1,
                 dc.withLength ? b.rlen.data() : nullptr, dc.withCode ? b.rcode.data() : nullptr),
          0)
          << c.message(c.cda.rc);
    }
    sword code = oexfet(&c.cda, kArray, 0, 0);
    for (int call = 0; call < 100000; ++call) {  // each call takes at least one row
      trace.codes.push_back(code);
      trace.rowCounts.push_back(c.cda.rpc);
      std::vector<ub1> snap;
      for (const Buffers& b : buffers) {
        snap.insert(snap.end(), b.values.begin(), b.values.end());
        const auto* ind = reinterpret_cast<const ub1*>(b.ind.data());
        snap.insert(snap.end(), ind, ind + b.ind.size() * sizeof(sb2));
        const auto* rlen = reinterpret_cast<const ub1*>(b.rlen.data());
        snap.insert(snap.end(), rlen, rlen + b.rlen.size() * sizeof(ub2));
        const auto* rcode = reinterpret_cast<const ub1*>(b.rcode.data());
        snap.insert(snap.end(), rcode, rcode + b.rcode.size() * sizeof(ub2));
      }
      trace.snapshots.push_back(std::move(snap));
      if (code == 1403)
        break;
      code = ofen(&c.cda, kArray);
    }
    ociw32_fault_general_conversion(0);
    return trace;
  }

  void expectSameBothWays(const std::string& dateFormat, const std::string& select,
                          const std::vector<DefineCase>& defines) {
    const Trace fast = fetchAll(dateFormat, select, defines, false);
    const Trace general = fetchAll(dateFormat, select, defines, true);
    ASSERT_FALSE(fast.codes.empty());
    EXPECT_EQ(fast.codes.back(), 1403);
    ASSERT_EQ(fast.codes, general.codes);
    ASSERT_EQ(fast.rowCounts, general.rowCounts);
    ASSERT_EQ(fast.snapshots.size(), general.snapshots.size());
    for (size_t call = 0; call < fast.snapshots.size(); ++call) {
      ASSERT_EQ(fast.snapshots[call], general.snapshots[call])
          << "buffers after fetch call " << call << " (code " << fast.codes[call] << ")";
    }
  }

  static TestDatabase* db_;
};

TestDatabase* FetchConversionTest::db_ = nullptr;

TEST_F(FetchConversionTest, NumbersAsIntegersAndDoublesAsTheFullConversionGivesThem) {
  const std::string select = "SELECT ID, N FROM V ORDER BY ID";
  const DefineCase cases[] = {
      {2, 3, 2},
      {2, 3, 4},
      {2, 3, 8},
      {2, 3, 1},
      {2, 68, 4},
      {2, 4, 8},
      {2, 4, 4},
      {2, 5, 41},
      {2, 3, 4, false, false, false},
      {2, 4, 8, true, false, false},
      {2, 3, 2, false, true, true},
  };
  for (const DefineCase& dc : cases) {
    SCOPED_TRACE("N as type " + std::to_string(dc.ftype) + "/" + std::to_string(dc.bufl) +
                 (dc.withInd ? "" : " without indicators"));
    expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 4}, dc});
  }
}

TEST_F(FetchConversionTest, TextsAsTheFullConversionGivesThem) {
  const std::string select = "SELECT ID, T FROM V ORDER BY ID";
  // Room for every value, exactly for some, too little for many; the other text forms.
  for (sword bufl : {41, 45, 31, 30, 1, 2, 12}) {
    SCOPED_TRACE("T as a string of " + std::to_string(bufl));
    expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 5, bufl}});
  }
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 1, 40}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 96, 30}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 5, 20, false, true, true}});
  // Without lengths, and with a buffer wider than a length can say.
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 5, 31, true, false, false}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 5, 12, false, false, true}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 8}, {2, 5, 70000}});
}

TEST_F(FetchConversionTest, DatesAsTextInEverySessionFormatAsTheFullConversionGivesThem) {
  const std::string select = "SELECT ID, D FROM V ORDER BY ID";
  // The usual form with room and without; other numeric forms; a form with names, which is
  // the full formatter's only.
  const char* formats[] = {"YYYY/MM/DD HH24:MI:SS", "yyyy/mm/dd hh24:mi:ss", "DD-MM-YYYY HH24:MI",
                           "YY.MM.DD", "DD MON YYYY HH24:MI:SS"};
  for (const char* format : formats) {
    for (sword bufl : {23, 20, 19, 64, 9}) {
      SCOPED_TRACE(std::string(format) + ", a string of " + std::to_string(bufl));
      expectSameBothWays(format, select, {{1, 3, 4}, {2, 5, bufl}});
    }
  }
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 4}, {2, 5, 23, false, false, false}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 4}, {2, 1, 30}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", select, {{1, 3, 4}, {2, 3, 4}});
}

TEST_F(FetchConversionTest, RowsOfEveryKindTogether) {
  // The driver's defines for a row: a failure in one column leaves the columns before it in
  // that row written, and the rows before it whole.
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", "SELECT ID, N, T, D FROM V ORDER BY ID",
                     {{1, 3, 4}, {2, 3, 2}, {3, 5, 31}, {4, 5, 23}});
  expectSameBothWays("YYYY/MM/DD HH24:MI:SS", "SELECT D, T, N, ID FROM V ORDER BY ID",
                     {{1, 5, 23}, {2, 5, 31, false, true, true}, {3, 4, 8}, {4, 3, 8}});
  // Columns left undefined are skipped.
  expectSameBothWays("DD-MM-YYYY", "SELECT ID, N, T, D FROM V ORDER BY ID",
                     {{2, 4, 8}, {4, 5, 23}});
}

// ---- dates outside the calendar ----------------------------------------------------------

class OutOfCalendarDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.error(), "");
    ASSERT_EQ(db_.runAsSystem(
                  "CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(db_.run("SCOTT", "tiger", "CREATE TABLE H (ID NUMBER(9), D DATE);"), "");
  }
  void TearDown() override { ociw32_fault_reset(); }

  void write(int64_t id, const Stored& value) {
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(db_.path().c_str(), &file), SQLITE_OK);
    sqlite3_stmt* ins = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(file, "INSERT INTO \"SCOTT.H\" VALUES (?1, ?2)", -1, &ins, nullptr),
        SQLITE_OK);
    sqlite3_bind_int64(ins, 1, id);
    bind(ins, 2, value);
    EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_finalize(ins);
    sqlite3_close(file);
  }

  TestDatabase db_;
};

TEST_F(OutOfCalendarDateTest, FetchFailsWithOra01841AndGoesOnWithTheNextRow) {
  const Stored outside[] = {
      integer(-1),
      integer(0),
      integer(kFirstJdn * kDay - 1),
      integer((kLastJdn + 1) * kDay),
      integer(std::numeric_limits<int64_t>::max()),
      integer(std::numeric_limits<int64_t>::min()),
      real(1e300),
      real(-1e300),
      real(9.3e18),
      real(static_cast<double>((kLastJdn + 1) * kDay)),
      real(std::numeric_limits<double>::infinity()),
  };
  size_t id = 0;
  for (const Stored& v : outside) {
    write(static_cast<int64_t>(2 * id), v);
    write(static_cast<int64_t>(2 * id + 1),
          integer(kJdn2000 * kDay + static_cast<int64_t>(id)));  // a good date after each
    ++id;
  }
  for (bool general : {false, true}) {
    for (const char* format : {"YYYY/MM/DD HH24:MI:SS", "DD-MM-YYYY", "DD MON YYYY"}) {
      SCOPED_TRACE(std::string(format) + (general ? ", full conversion" : ""));
      ociw32_fault_general_conversion(general ? 1 : 0);
      Conn c(db_.connectText("SCOTT"), "tiger");
      ASSERT_TRUE(c.ok);
      ASSERT_EQ(c.exec(std::string("ALTER SESSION SET NLS_DATE_FORMAT='") + format + "'"), 0);
      ASSERT_EQ(oparse(&c.cda, T("SELECT D FROM H ORDER BY ID"), -1, 0, 2), 0);
      char buf[40];
      sb2 ind = 0;
      ASSERT_EQ(odefin(&c.cda, 1, reinterpret_cast<ub1*>(buf), sizeof buf, 5, -1, &ind, nullptr, -1,
                       -1, nullptr, nullptr),
                0);
      ASSERT_EQ(oexec(&c.cda), 0);
      for (size_t k = 0; k < id; ++k) {
        EXPECT_EQ(ofen(&c.cda, 1), 1841) << "value " << k;
        EXPECT_EQ(c.message(c.cda.rc),
                  "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
        EXPECT_EQ(c.cda.rpc, k);
        EXPECT_EQ(ofen(&c.cda, 1), 0) << "the good date after value " << k;
        EXPECT_EQ(c.cda.rpc, k + 1);
      }
      EXPECT_EQ(ofen(&c.cda, 1), 1403);
    }
  }
}

TEST_F(OutOfCalendarDateTest, TheEndsOfTheCalendarAndRealsWithinItAreDates) {
  write(1, integer(kFirstJdn * kDay));
  write(2, integer((kLastJdn + 1) * kDay - 1));
  write(3, real(static_cast<double>(kJdn2000 * kDay + 45296) + 0.4));  // to the second
  write(4, real(static_cast<double>(kJdn2000 * kDay + 45296) + 0.6));
  Conn c(db_.connectText("SCOTT"), "tiger");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.exec("ALTER SESSION SET NLS_DATE_FORMAT='SYYYY/MM/DD HH24:MI:SS'"), 0);
  ASSERT_EQ(oparse(&c.cda, T("SELECT D FROM H ORDER BY ID"), -1, 0, 2), 0);
  char buf[4][40];
  sb2 ind[4];
  ASSERT_EQ(odefin(&c.cda, 1, reinterpret_cast<ub1*>(buf), 40, 5, -1, ind, nullptr, -1, -1, nullptr,
                   nullptr),
            0);
  ASSERT_EQ(oexfet(&c.cda, 4, 0, 0), 0) << c.message(c.cda.rc);
  ASSERT_EQ(c.cda.rpc, 4u);
  EXPECT_STREQ(buf[0], "-4712/01/01 00:00:00");
  EXPECT_STREQ(buf[1], " 9999/12/31 23:59:59");
  EXPECT_STREQ(buf[2], " 2000/01/01 12:34:56");
  EXPECT_STREQ(buf[3], " 2000/01/01 12:34:57");
}

}  // namespace
