// The cursor area and the calls as an OCI v7 client sees them with Oracle's client library:
// the SQL and OCI function codes, the parse error offset, the ROWID of the last row,
// deferred defines, the bind checks, the binary NUMBER and DATE forms of odefin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oci_helpers.h"

using ociw32_test::Conn;
using ociw32_test::T;

namespace {

class OciBehaviourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<ociw32::testing::TestDatabase>();
    ASSERT_EQ(db_->error(), "");
    ASSERT_EQ(db_->runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\n"
                               "GRANT CONNECT, RESOURCE TO SCOTT;"),
              "");
    ASSERT_EQ(db_->run("SCOTT", "tiger",
                       "CREATE TABLE T (N NUMBER, S VARCHAR2(10), D DATE, L LONG);\n"
                       "INSERT INTO T VALUES (1, 'a', TO_DATE('1998/01/19 13:45:59', "
                       "'YYYY/MM/DD HH24:MI:SS'), 'long');\n"
                       "INSERT INTO T VALUES (2, 'b', NULL, NULL);\nCOMMIT;\n"),
              "");
    ASSERT_EQ(conn_.open(db_->connectText("SCOTT"), "tiger"), 0);
  }
  std::unique_ptr<ociw32::testing::TestDatabase> db_;
  Conn conn_;
};

// fc holds the code of the last OCI call made on the area, failed or not.
TEST_F(OciBehaviourTest, FunctionCodeOfTheLastCall) {
  Cda_Def& c = conn_.cda;
  sword n = 0;
  char s[16];
  ub1 piece[8];
  ub4 got = 0;
  sb4 size = 0, dsize = 0, namel = 8;
  sb2 type = 0, prec = 0, scale = 0, nullok = 0;
  sb1 name[8];
  struct Step {
    const char* call;
    std::function<sword()> run;
    ub1 fc;
  } steps[] = {
      {"oparse", [&] { return oparse(&c, T("select n, l from t order by n"), -1, 0, 2); }, 54},
      {"odescr",
       [&] { return odescr(&c, 1, &size, &type, name, &namel, &dsize, &prec, &scale, &nullok); },
       60},
      {"odefin",
       [&] {
         return odefin(&c, 1, reinterpret_cast<ub1*>(&n), sizeof n, 3, -1, nullptr, nullptr, -1, -1,
                       nullptr, nullptr);
       },
       8},
      {"oexec", [&] { return oexec(&c); }, 4},
      {"ofetch", [&] { return ofetch(&c); }, 12},
      {"oflng", [&] { return oflng(&c, 2, piece, sizeof piece, 8, &got, 0); }, 58},
      {"ofen", [&] { return ofen(&c, 1); }, 12},
      {"oexfet", [&] { return oexfet(&c, 1, 0, 0); }, 56},
      {"ocan", [&] { return ocan(&c); }, 52},
      {"oparse (fails)", [&] { return oparse(&c, T("select from"), -1, 0, 2); }, 54},
      {"oparse", [&] { return oparse(&c, T("select s from t where n = :n"), -1, 0, 2); }, 54},
      {"obndra",
       [&] {
         return obndra(&c, T(":n"), -1, reinterpret_cast<ub1*>(&n), sizeof n, 3, -1, nullptr,
                       nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
       },
       62},
      {"odefin (fails)",
       [&] {
         return odefin(&c, 9, reinterpret_cast<ub1*>(s), sizeof s, 5, -1, nullptr, nullptr, -1, -1,
                       nullptr, nullptr);
       },
       8},
      {"oclose", [&] { return oclose(&c); }, 16},
      {"oopen", [&] { return oopen(&c, &conn_.lda, nullptr, -1, -1, nullptr, -1); }, 14},
  };
  for (const Step& st : steps) {
    st.run();
    EXPECT_EQ(c.fc, st.fc) << st.call;
  }
}

// peo: where in the statement the parser found the error, counted from 0.
TEST_F(OciBehaviourTest, ParseErrorOffset) {
  struct Case {
    const char* sql;
    int code;
    int peo;
  } cases[] = {
      {"select 1 from dual where", 936, 24},     // missing expression at the end
      {"select a,, b from t", 936, 9},           // missing expression before the comma
      {"select 1 from dual )", 933, 19},         // not properly ended
      {"select 'abc from dual", 1756, 7},        // the unclosed quote
      {"select n from t where n = #", 911, 26},  // invalid character
      {"selec 1 from dual", 900, 0},             // no statement at all
      {"select n from t", 0, 0},
      // A name the catalogue does not know: where the name is.
      {"select nosuch from t", 904, 7},
      {"select t.nosuch from t", 904, 7},
      {"select n from t where nosuch = 1", 904, 22},
      {"select n from nosuch", 942, 14},
      {"select n from t, scott.nosuch x", 942, 17},
      {"insert into nosuch values (1)", 942, 12},
      {"update nosuch set n = 1", 942, 7},
      {"delete from nosuch where n = 1", 942, 12},
      {"delete t where nosuch = 1", 904, 15},
  };
  for (const Case& c : cases) {
    conn_.cda.peo = 999;
    EXPECT_EQ(oparse(&conn_.cda, T(c.sql), -1, 0, 2), c.code) << c.sql;
    EXPECT_EQ(conn_.cda.peo, c.peo) << c.sql;
  }
  // Deferred, the offset comes with the call that reports the error.
  ASSERT_EQ(oparse(&conn_.cda, T("select 1 from dual where"), -1, 1, 2), 0);
  EXPECT_EQ(conn_.cda.peo, 0);
  EXPECT_EQ(oexec(&conn_.cda), 936);
  EXPECT_EQ(conn_.cda.peo, 24);
  ASSERT_EQ(oparse(&conn_.cda, T("select nosuch from t"), -1, 1, 2), 0);
  EXPECT_EQ(conn_.cda.peo, 0);
  sb4 size = 0;
  EXPECT_EQ(
      odescr(&conn_.cda, 1, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      904);
  EXPECT_EQ(conn_.cda.peo, 7);
  // A parse that succeeds clears it.
  ASSERT_EQ(oparse(&conn_.cda, T("select n from t"), -1, 0, 2), 0);
  EXPECT_EQ(conn_.cda.peo, 0);
}

// After a deferred parse the define is deferred too: its error, like the parse's, comes with
// the describe or execute.
TEST_F(OciBehaviourTest, DeferredDefines) {
  sword n = 0;
  auto define = [&](sword pos, sword type, sword len) {
    return odefin(&conn_.cda, pos, reinterpret_cast<ub1*>(&n), len, type, -1, nullptr, nullptr, -1,
                  -1, nullptr, nullptr);
  };
  struct Case {
    const char* sql;
    sword pos, type, len;
    const char* call;  // where the error comes
    int code;
  } cases[] = {
      {"select n from t order by n", 1, 3, 4, "oexec", 0},
      {"select n from t order by n", 2, 3, 4, "oexec", 1007},   // no such position
      {"select n from t order by n", 1, 3, 3, "oexfet", 3115},  // no 3-byte integer
      {"select nosuch from t", 1, 3, 4, "oexec", 904},
      {"select nosuch from t", 1, 3, 4, "odescr", 904},
      {"select n from t order by n", 5, 3, 4, "odescr", 1007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " " + c.call);
    ASSERT_EQ(oparse(&conn_.cda, T(c.sql), -1, 1, 2), 0);
    EXPECT_EQ(define(c.pos, c.type, c.len), 0);
    sword rc;
    if (std::string(c.call) == "oexec") {
      rc = oexec(&conn_.cda);
    } else if (std::string(c.call) == "oexfet") {
      rc = oexfet(&conn_.cda, 1, 0, 0);
    } else {
      sb4 size = 0;
      rc = odescr(&conn_.cda, 1, &size, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    }
    EXPECT_EQ(rc, c.code);
    if (c.code == 0) {
      EXPECT_EQ(ofetch(&conn_.cda), 0);
      EXPECT_EQ(n, 1);
    }
  }
  // Without deferral the define answers at once.
  ASSERT_EQ(oparse(&conn_.cda, T("select n from t"), -1, 0, 2), 0);
  EXPECT_EQ(define(2, 3, 4), 1007);
}

TEST_F(OciBehaviourTest, BindChecksAndActualLengths) {
  char text[] = "abcdefgh";
  ub2 alen = 3;
  sword n = 5;
  ub4 count = 1;
  auto bind = [&](const char* name, ub1* value, sword len, sword type, ub2* lengths, ub4 maxsiz,
                  ub4* cursiz) {
    return obndra(&conn_.cda, T(name), -1, value, len, type, -1, nullptr, lengths, nullptr, maxsiz,
                  cursiz, nullptr, -1, -1);
  };
  auto* tv = reinterpret_cast<ub1*>(text);
  auto* nv = reinterpret_cast<ub1*>(&n);
  struct Case {
    const char* sql;
    bool deferred;
    std::function<sword()> bindIt;
    int code;
  } cases[] = {
      {"insert into t (n, s) values (:n, :s)", false,
       [&] { return bind(":s", tv, 8, 1, &alen, 0, nullptr); }, 0},
      {"insert into t (n) values (:n)", false,
       [&] { return bind(":nope", nv, 4, 3, nullptr, 0, nullptr); }, 1036},
      {"insert into t (n) values (:n)", true,
       [&] { return bind(":nope", nv, 4, 3, nullptr, 0, nullptr); }, 1036},
      {"select s from t where n = :1", false,
       [&] { return bind(":2", nv, 4, 3, nullptr, 0, nullptr); }, 1036},
      {"select s from t where n = :1", false,
       [&] { return bind(":1", nv, 4, 3, nullptr, 0, nullptr); }, 0},
      {"insert into t (n) values (:n)", false,
       [&] { return bind(":n", nv, 4, 3, nullptr, 10, &count); }, 1484},
      {"update t set n = :n", false, [&] { return bind(":N", nv, 4, 3, nullptr, 0, &count); },
       1484},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(oparse(&conn_.cda, T(c.sql), -1, c.deferred ? 1 : 0, 2), 0);
    EXPECT_EQ(c.bindIt(), c.code);
  }
  // The first case's value went in with its actual length.
  ASSERT_EQ(oparse(&conn_.cda, T("insert into t (n, s) values (:n, :s)"), -1, 0, 2), 0);
  ASSERT_EQ(bind(":n", nv, 4, 3, nullptr, 0, nullptr), 0);
  ASSERT_EQ(bind(":s", tv, 8, 1, &alen, 0, nullptr), 0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  alen = 5;
  n = 6;
  ASSERT_EQ(oexec(&conn_.cda), 0);  // the lengths are read at execute
  ASSERT_EQ(conn_.exec("commit"), 0);
  std::string error;
  auto rows = db_->query("SCOTT", "tiger", "select n, s from t where n >= 5 order by n", &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "abc");
  EXPECT_EQ(rows[1][1], "abcde");
}

// rid: the ROWID of the last row an INSERT, UPDATE or DELETE processed, the same row
// "select rowid" names (as block.row.file); a statement that processes no row leaves it as it was.
TEST_F(OciBehaviourTest, RowidOfTheLastRowProcessed) {
  auto rowidOf = [&](const char* where) {
    std::string error;
    auto rows =
        db_->query("SCOTT", "tiger", std::string("select rowid from t where ") + where, &error);
    EXPECT_EQ(error, "") << where;
    if (rows.size() != 1 || !rows[0][0] || rows[0][0]->size() != 18)
      return -1LL;
    // block.row.file in hexadecimal
    const std::string& text = *rows[0][0];
    return std::stoll(text.substr(0, 8), nullptr, 16) * 65536 +
           std::stoll(text.substr(9, 4), nullptr, 16);
  };
  auto ridOf = [&](const Cda_Def& c) {
    return static_cast<long long>(c.rid.block) * 65536 + c.rid.row;
  };
  struct Case {
    const char* sql;
    const char* row;  // the row rid names afterwards; nullptr: as before the statement
    bool before;      // the row is looked up before the statement (a DELETE's)
  } cases[] = {
      {"insert into t (n, s) values (3, 'c')", "n = 3", false},
      {"insert into t (n, s) values (4, 'd')", "n = 4", false},
      {"update t set s = 'x' where n = 2", "n = 2", false},
      {"update t set s = 'y' where n = 99", nullptr, false},
      {"delete from t where n = 1", "n = 1", true},
      {"delete from t where n = 99", nullptr, false},
      {"insert into t (n) select n + 10 from t where n = 3", "n = 13", false},
  };
  long long last = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    long long want = last;
    if (c.row != nullptr && c.before)
      want = rowidOf(c.row);
    ASSERT_EQ(conn_.exec(c.sql), 0);
    ASSERT_EQ(conn_.exec("commit"), 0);
    if (c.row != nullptr && !c.before)
      want = rowidOf(c.row);
    if (c.row == nullptr) {
      ASSERT_EQ(oparse(&conn_.cda, T(c.sql), -1, 0, 2), 0);
      conn_.cda.rid.block = 0x1234;
      conn_.cda.rid.row = 7;
      ASSERT_EQ(oexec(&conn_.cda), 0);
      want = 0x1234LL * 65536 + 7;
    } else {
      ASSERT_GT(want, 0);
    }
    EXPECT_EQ(ridOf(conn_.cda), want);
    last = ridOf(conn_.cda);
  }
  // The row rid names is the one a ROWID condition finds, its text made from rid as an
  // Oracle 7 client makes it: block.row.file in hexadecimal.
  ASSERT_EQ(conn_.exec("update t set s = 'z' where n = 4"), 0);
  char rowidText[32];
  std::snprintf(rowidText, sizeof rowidText, "%08X.%04X.%04X",
                static_cast<unsigned>(conn_.cda.rid.block),
                static_cast<unsigned>(conn_.cda.rid.row), 1u);
  const std::string byRowid = std::string("update t set s = 'w' where rowid = '") + rowidText + "'";
  ASSERT_EQ(conn_.exec(byRowid), 0);
  EXPECT_EQ(conn_.cda.rpc, 1u);
  ASSERT_EQ(conn_.exec("commit"), 0);
  std::string error;
  auto rows = db_->query("SCOTT", "tiger", "select s from t where n = 4", &error);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "w");
}

// A fetch is in sequence only after an execute of the query with its current binds, and
// until the end of its rows was reported (ORA-01002 "fetch out of sequence" otherwise).
TEST_F(OciBehaviourTest, FetchesInAndOutOfSequence) {
  Cda_Def& c = conn_.cda;
  sword n = 0, key = 1;
  struct Step {
    const char* call;
    int code;
  } steps[] = {
      {"fetch", 1002},  // parsed, not executed
      {"exec", 0},     {"fetch", 0},    {"fetch", 1403}, {"fetch", 1002}, {"exec", 0},
      {"fetch", 0},    {"bind", 0},     {"fetch", 1002}, {"exec", 0},     {"fetch", 0},
      {"cancel", 0},   {"fetch", 1002}, {"exfet", 0},    {"fetch", 1403}, {"fetch", 1002},
  };
  ASSERT_EQ(oparse(&c, T("select n from t where n = :k"), -1, 0, 2), 0);
  ASSERT_EQ(odefin(&c, 1, reinterpret_cast<ub1*>(&n), sizeof n, 3, -1, nullptr, nullptr, -1, -1,
                   nullptr, nullptr),
            0);
  auto bind = [&] {
    return obndra(&c, T(":k"), -1, reinterpret_cast<ub1*>(&key), sizeof key, 3, -1, nullptr,
                  nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
  };
  ASSERT_EQ(bind(), 0);
  int at = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(std::to_string(at++) + " " + st.call);
    const std::string call = st.call;
    sword rc = call == "fetch"    ? ofetch(&c)
               : call == "exec"   ? oexec(&c)
               : call == "exfet"  ? oexfet(&c, 1, 0, 0)
               : call == "cancel" ? ocan(&c)
                                  : bind();
    EXPECT_EQ(rc, st.code);
  }
}

// ft: Oracle's SQL command function code of the statement parsed.
TEST_F(OciBehaviourTest, SqlFunctionCodeOfTheStatement) {
  struct Case {
    const char* sql;
    int ft;
  } cases[] = {
      {"create table ft_t (a number)", 1},
      {"insert into ft_t values (1)", 3},
      {"select a from ft_t", 4},
      {"update ft_t set a = 2", 5},
      {"delete from ft_t", 9},
      {"create view ft_v as select a from ft_t", 10},
      {"create sequence ft_s", 13},
      {"create index ft_i on ft_t (a)", 20},
      {"create procedure ft_p is begin null; end;", 24},
      {"alter table ft_t add (b number)", 26},
      {"grant select on ft_t to system", 28},
      {"revoke select on ft_t from system", 29},
      {"create synonym ft_syn for ft_t", 30},
      {"begin ft_p; end;", 34},
      {"comment on table ft_t is 'x'", 38},
      {"alter session set nls_date_format = 'YYYY/MM/DD'", 52},
      {"commit", 54},
      {"rollback", 55},
      {"truncate table ft_t", 85},
      {"drop view ft_v", 7},
      {"drop table ft_t", 8},
      {"drop sequence ft_s", 16},
      {"drop synonym ft_syn", 31},
      {"drop procedure ft_p", 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(conn_.exec(c.sql), 0) << conn_.message(conn_.cda.rc);
    EXPECT_EQ(conn_.cda.ft, c.ft);
  }
}

std::vector<int> bytesOf(const ub1* p, size_t n) {
  return std::vector<int>(p, p + n);
}

// External type 2: Oracle's NUMBER, an exponent byte and base-100 digits.
TEST_F(OciBehaviourTest, NumbersInOraclesInternalForm) {
  struct Case {
    const char* value;
    std::vector<int> bytes;
  } cases[] = {
      {"0", {0x80}},
      {"1", {0xC1, 0x02}},
      {"-1", {0x3E, 0x64, 0x66}},
      {"100", {0xC2, 0x02}},
      {"0.5", {0xC0, 0x33}},
      {"123.45", {0xC2, 0x02, 0x18, 0x2E}},
      {"-123.45", {0x3D, 0x64, 0x4E, 0x38, 0x66}},
      {"0.0001", {0xBF, 0x02}},
      {"0.1", {0xC0, 0x0B}},
      {"12345678901234567890123456789012345678",
       {0xD3, 0x0D, 0x23, 0x39, 0x4F, 0x5B, 0x0D, 0x23, 0x39, 0x4F,
        0x5B, 0x0D, 0x23, 0x39, 0x4F, 0x5B, 0x0D, 0x23, 0x39, 0x4F}},
      {"-12345678901234567890123456789012345678",
       {0x2C, 0x59, 0x43, 0x2D, 0x17, 0x0B, 0x59, 0x43, 0x2D, 0x17, 0x0B,
        0x59, 0x43, 0x2D, 0x17, 0x0B, 0x59, 0x43, 0x2D, 0x17, 0x66}},

      {"1000000", {0xC4, 0x02}},
      {"99", {0xC1, 0x64}},
      {"-99", {0x3E, 0x02, 0x66}},
      {"12345678901234", {0xC7, 0x0D, 0x23, 0x39, 0x4F, 0x5B, 0x0D, 0x23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string sql = std::string("select ") + c.value + " from dual";
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 0, 2), 0);
    ub1 buf[22];
    std::memset(buf, 0xEE, sizeof buf);
    ub2 rlen = 0, rcode = 99;
    sb2 ind = 99;
    ASSERT_EQ(odefin(&conn_.cda, 1, buf, sizeof buf, 2, -1, &ind, nullptr, -1, -1, &rlen, &rcode),
              0);
    ASSERT_EQ(oexfet(&conn_.cda, 1, 0, 0), 0);
    EXPECT_EQ(bytesOf(buf, rlen), c.bytes);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(rcode, 0);
  }
  // Too small a buffer: cut, with the full length in the indicator; a NULL; a text.
  ASSERT_EQ(oparse(&conn_.cda, T("select 123.45, null, 'x' from dual"), -1, 0, 2), 0);
  ub1 small[2], other[22];
  ub2 rlen[2] = {0, 0}, rcode[2] = {0, 0};
  sb2 ind[2] = {0, 0};
  ASSERT_EQ(odefin(&conn_.cda, 1, small, sizeof small, 2, -1, &ind[0], nullptr, -1, -1, &rlen[0],
                   &rcode[0]),
            0);
  ASSERT_EQ(odefin(&conn_.cda, 2, other, sizeof other, 2, -1, &ind[1], nullptr, -1, -1, &rlen[1],
                   &rcode[1]),
            0);
  ASSERT_EQ(oexfet(&conn_.cda, 1, 0, 0), 0);
  EXPECT_EQ(rcode[0], 1406);
  EXPECT_EQ(ind[0], 4);
  EXPECT_EQ(rlen[0], 2);
  EXPECT_EQ(ind[1], -1);
  ASSERT_EQ(oparse(&conn_.cda, T("select 'x' from dual"), -1, 0, 2), 0);
  ASSERT_EQ(
      odefin(&conn_.cda, 1, other, sizeof other, 2, -1, nullptr, nullptr, -1, -1, nullptr, nullptr),
      0);
  EXPECT_EQ(oexfet(&conn_.cda, 1, 0, 0), 1722);
}

// External type 12: the 7-byte DATE.
TEST_F(OciBehaviourTest, DatesInOraclesInternalForm) {
  struct Case {
    const char* value;
    std::vector<int> bytes;
  } cases[] = {
      {"1998/01/19 13:45:59", {119, 198, 1, 19, 14, 46, 60}},
      {"2000/01/01 00:00:00", {120, 100, 1, 1, 1, 1, 1}},
      {"1899/12/31 23:59:59", {118, 199, 12, 31, 24, 60, 60}},
      {"0001/01/01 00:00:00", {100, 101, 1, 1, 1, 1, 1}},
      {"9999/12/31 23:59:59", {199, 199, 12, 31, 24, 60, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string sql =
        std::string("select to_date('") + c.value + "', 'YYYY/MM/DD HH24:MI:SS') from dual";
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 0, 2), 0);
    ub1 buf[7];
    ub2 rlen = 0;
    ASSERT_EQ(
        odefin(&conn_.cda, 1, buf, sizeof buf, 12, -1, nullptr, nullptr, -1, -1, &rlen, nullptr),
        0);
    ASSERT_EQ(oexfet(&conn_.cda, 1, 0, 0), 0);
    EXPECT_EQ(bytesOf(buf, rlen), c.bytes);
  }
  ub1 buf[7];
  ASSERT_EQ(oparse(&conn_.cda, T("select d from t order by n"), -1, 0, 2), 0);
  EXPECT_EQ(odefin(&conn_.cda, 1, buf, 6, 12, -1, nullptr, nullptr, -1, -1, nullptr, nullptr),
            3115);  // no room for the seven bytes
  ASSERT_EQ(oparse(&conn_.cda, T("select n from t"), -1, 0, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, buf, 7, 12, -1, nullptr, nullptr, -1, -1, nullptr, nullptr), 0);
  EXPECT_EQ(oexfet(&conn_.cda, 1, 0, 0), 932);  // a NUMBER is no DATE
}

}  // namespace

// CHAR (96) and CHARZ (97) binds: a value of fixed length and one ending at its terminator,
// both compared with CHAR columns and text literals blank-padded, where VARCHAR2 (1) and
// STRING (5) values compare as they are.
TEST_F(OciBehaviourTest, CharAndCharzBinds) {
  ASSERT_EQ(conn_.exec("create table c (k char(5), v varchar2(10))"), 0);
  ASSERT_EQ(conn_.exec("insert into c values ('ABC', 'x')"), 0);
  ASSERT_EQ(conn_.exec("insert into c values ('ABCDE', 'y')"), 0);
  ASSERT_EQ(conn_.exec("insert into c values ('AB C', 'z')"), 0);
  ASSERT_EQ(conn_.exec("commit"), 0);
  struct Case {
    const char* sql;
    sword type;
    std::string value;  // all of it bound, progvl its size
    int rows;
  } cases[] = {
      {"select count(*) from c where k = :b", 1, "ABC", 0},
      {"select count(*) from c where k = :b", 1, "ABC  ", 1},
      {"select count(*) from c where k = :b", 96, "ABC", 1},
      {"select count(*) from c where k = :b", 96, "ABC      ", 1},
      {"select count(*) from c where k = :b", 96, "ABCDE", 1},
      {"select count(*) from c where k = :b", 96, "AB", 0},
      {"select count(*) from c where k = :b", 96, "AB C", 1},
      {"select count(*) from c where k = :b", 96, "", 0},  // NULL
      {"select count(*) from c where k = :b", 97, std::string("ABC\0", 4), 1},
      {"select count(*) from c where k = :b", 97, std::string("ABC\0DE", 6), 1},
      {"select count(*) from c where k = :b", 97, std::string("\0", 1), 0},  // NULL
      {"select count(*) from c where k = :b", 5, std::string("ABC\0", 4), 0},
      {"select count(*) from c where k < :b", 96, "ABCD", 2},
      {"select count(*) from c where v = :b", 96, "x", 1},
      {"select count(*) from c where v = :b", 96, "x  ", 0},  // VARCHAR2 column: as it is
      {"select count(*) from c where :b = 'ABC'", 96, "ABC  ", 3},
      {"select count(*) from c where :b = 'ABC'", 1, "ABC  ", 0},
      {"select count(*) from c where k in (:b, 'AB C')", 97, std::string("ABC\0", 4), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " type " + std::to_string(c.type) + " '" + c.value + "'");
    std::string value = c.value;
    sword count = -1;
    ASSERT_EQ(oparse(&conn_.cda, T(c.sql), -1, 0, 2), 0);
    ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(&count), sizeof count, 3, -1, nullptr,
                     nullptr, -1, -1, nullptr, nullptr),
              0);
    ASSERT_EQ(obndra(&conn_.cda, T(":b"), -1, reinterpret_cast<ub1*>(value.data()),
                     static_cast<sword>(value.size()), c.type, -1, nullptr, nullptr, nullptr, 0,
                     nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(oexec(&conn_.cda), 0);
    ASSERT_EQ(ofetch(&conn_.cda), 0);
    EXPECT_EQ(count, c.rows);
  }

  // The same statement bound again with another type compares by the new one.
  char key[] = "ABC";
  sword count = -1;
  auto bindKey = [&](sword type) {
    return obndra(&conn_.cda, T(":b"), -1, reinterpret_cast<ub1*>(key), 3, type, -1, nullptr,
                  nullptr, nullptr, 0, nullptr, nullptr, -1, -1);
  };
  ASSERT_EQ(oparse(&conn_.cda, T("select count(*) from c where k = :b"), -1, 0, 2), 0);
  ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(&count), sizeof count, 3, -1, nullptr,
                   nullptr, -1, -1, nullptr, nullptr),
            0);
  for (sword type : {96, 1, 96}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(bindKey(type), 0);
    ASSERT_EQ(oexec(&conn_.cda), 0);
    ASSERT_EQ(ofetch(&conn_.cda), 0);
    EXPECT_EQ(count, type == 96 ? 1 : 0);
  }

  // DML: a CHAR value keeps its blanks in a VARCHAR2 column, a CHARZ one ends at its
  // terminator; both find CHAR keys blank-padded.
  char spaced[] = "hi  ";
  char z[] = "yo\0zz";
  ASSERT_EQ(oparse(&conn_.cda, T("update c set v = :v where k = :k"), -1, 0, 2), 0);
  ASSERT_EQ(obndra(&conn_.cda, T(":v"), -1, reinterpret_cast<ub1*>(spaced), 4, 96, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&conn_.cda, T(":k"), -1, reinterpret_cast<ub1*>(key), 3, 96, -1, nullptr,
                   nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  EXPECT_EQ(conn_.cda.rpc, 1u);
  ASSERT_EQ(oparse(&conn_.cda, T("insert into c (k, v) values (:k, :v)"), -1, 0, 2), 0);
  ASSERT_EQ(obndra(&conn_.cda, T(":k"), -1, reinterpret_cast<ub1*>(z), 5, 97, -1, nullptr, nullptr,
                   nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(obndra(&conn_.cda, T(":v"), -1, reinterpret_cast<ub1*>(z), 5, 97, -1, nullptr, nullptr,
                   nullptr, 0, nullptr, nullptr, -1, -1),
            0);
  ASSERT_EQ(oexec(&conn_.cda), 0);
  ASSERT_EQ(conn_.exec("commit"), 0);
  std::string error;
  auto rows =
      db_->query("SCOTT", "tiger",
                 "select k, v, length(v) from c where v in ('hi  ', 'yo') order by v", &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "ABC  ");
  EXPECT_EQ(rows[0][2], "4");
  EXPECT_EQ(rows[1][0], "yo   ");
  EXPECT_EQ(rows[1][2], "2");
}

// CHAR and CHARZ host variables of a PL/SQL block: IN values typed CHAR (blank-padded
// comparison), OUT values blank-padded to the buffer (CHARZ before its terminator); a value
// longer than the variable is ORA-06502 as for any PL/SQL variable of that length.
TEST_F(OciBehaviourTest, CharAndCharzInPlsql) {
  ASSERT_EQ(conn_.exec("create table c (k char(5), v varchar2(10))"), 0);
  ASSERT_EQ(conn_.exec("insert into c values ('ABC', 'x')"), 0);
  ASSERT_EQ(conn_.exec("create procedure up (a in varchar2, b out varchar2) is begin "
                       "b := upper(a) || '.'; end;"),
            0);
  ASSERT_EQ(conn_.exec("commit"), 0);
  struct Case {
    const char* block;
    sword inType;
    std::string in;  // all of it bound to :i
    sword outType;
    int outSize;      // the buffer bound to :o
    int code;         // of oexec
    std::string out;  // the buffer afterwards (all of it)
    sb2 indicator;
  } cases[] = {
      {"begin :o := :i; end;", 1, "ab", 97, 6, 0, std::string("ab   \0", 6), 0},
      {"begin :o := :i; end;", 1, "ab", 96, 6, 0, "ab    ", 0},
      {"begin :o := :i; end;", 1, "ab", 1, 6, 0, "ab####", 0},
      {"begin :o := :i; end;", 1, "ab", 5, 6, 0, std::string("ab\0###", 6), 0},
      {"begin :o := :i; end;", 1, "abcdef", 97, 6, 6502, "######", 0},
      {"begin :o := :i; end;", 1, "abcde", 97, 6, 0, std::string("abcde\0", 6), 0},
      {"begin :o := :i; end;", 1, "abcdefg", 96, 6, 6502, "######", 0},
      {"begin :o := substr(:i, 1, 0); end;", 1, "ab", 97, 6, 0, std::string("\0#####", 6), -1},
      {"begin if :i = 'ab' then :o := 'Y'; else :o := 'N'; end if; end;", 96, "ab  ", 97, 2, 0,
       std::string("Y\0", 2), 0},
      {"begin if :i = 'ab' then :o := 'Y'; else :o := 'N'; end if; end;", 97,
       std::string("ab \0", 4), 97, 2, 0, std::string("Y\0", 2), 0},
      {"begin if :i = 'ab' then :o := 'Y'; else :o := 'N'; end if; end;", 1, "ab  ", 97, 2, 0,
       std::string("N\0", 2), 0},
      {"begin select v into :o from c where k = :i; end;", 96, "ABC", 97, 4, 0,
       std::string("x  \0", 4), 0},
      {"begin up(:i, :o); end;", 97, std::string("ab\0", 3), 1, 8, 0, "AB.#####", 0},
      {"begin up(:i, :o); end;", 97, std::string("ab\0", 3), 97, 8, 0, std::string("AB.    \0", 8),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " in " + std::to_string(c.inType) + " out " +
                 std::to_string(c.outType) + " size " + std::to_string(c.outSize));
    std::string in = c.in;
    std::string out(static_cast<size_t>(c.outSize), '#');
    sb2 indicator = 7;
    ASSERT_EQ(oparse(&conn_.cda, T(c.block), -1, 0, 2), 0);
    ASSERT_EQ(obndra(&conn_.cda, T(":i"), -1, reinterpret_cast<ub1*>(in.data()),
                     static_cast<sword>(in.size()), c.inType, -1, nullptr, nullptr, nullptr, 0,
                     nullptr, nullptr, -1, -1),
              0);
    ASSERT_EQ(obndra(&conn_.cda, T(":o"), -1, reinterpret_cast<ub1*>(out.data()), c.outSize,
                     c.outType, -1, &indicator, nullptr, nullptr, 0, nullptr, nullptr, -1, -1),
              0);
    EXPECT_EQ(oexec(&conn_.cda), c.code);
    EXPECT_EQ(out, c.out);
    if (c.code == 0) {
      EXPECT_EQ(indicator, c.indicator);
    }
  }
}

// Fetches into CHAR (96), CHARZ (97) and STRING (5): blank-padded to the buffer, CHARZ and
// STRING terminated; a value that does not fit is cut with 1406 and its full length.
TEST_F(OciBehaviourTest, CharAndCharzDefines) {
  struct Case {
    const char* value;  // nullptr: NULL
    sword type;
    int size;
    std::string buffer;  // all of it afterwards ('#' untouched)
    ub2 rcode;
    sb2 indicator;
  } cases[] = {
      {"abc", 97, 6, std::string("abc  \0", 6), 0, 0},
      {"abcde", 97, 6, std::string("abcde\0", 6), 0, 0},
      {"abcdef", 97, 6, std::string("abcde\0", 6), 1406, 6},
      {"abc", 96, 6, "abc   ", 0, 0},
      {"abcdef", 96, 6, "abcdef", 0, 0},
      {"abcdefg", 96, 6, "abcdef", 1406, 7},
      {"abc", 5, 6, std::string("abc\0##", 6), 0, 0},
      {nullptr, 97, 4, "", 1405, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value ? c.value : "NULL") + " type " + std::to_string(c.type));
    std::string sql = c.value ? std::string("select '") + c.value + "' from dual"
                              : std::string("select null from dual");
    std::string buffer(static_cast<size_t>(c.size), '#');
    sb2 indicator = 7;
    ub2 rcode = 7;
    ASSERT_EQ(oparse(&conn_.cda, T(sql), -1, 0, 2), 0);
    ASSERT_EQ(odefin(&conn_.cda, 1, reinterpret_cast<ub1*>(buffer.data()), c.size, c.type, -1,
                     &indicator, nullptr, -1, -1, nullptr, &rcode),
              0);
    ASSERT_EQ(oexec(&conn_.cda), 0);
    EXPECT_EQ(ofetch(&conn_.cda), 0);
    EXPECT_EQ(rcode, c.rcode);
    EXPECT_EQ(indicator, c.indicator);
    if (c.value != nullptr) {
      EXPECT_EQ(buffer, c.buffer);
    }
  }
}

// A binary ROWID (external type 11, laid out as the cursor area's rid) names the row rid
// named; shorter than rid, or to a PL/SQL block, it is refused (ORA-03115).
TEST_F(OciBehaviourTest, BinaryRowidBinds) {
  Cda_Def& c = conn_.cda;
  ASSERT_EQ(conn_.exec("insert into t (n, s) values (7, 'g')"), 0);
  auto rowid = c.rid;
  ASSERT_EQ(conn_.exec("update t set s = 'h' where n = 1"), 0);
  auto* rv = reinterpret_cast<ub1*>(&rowid);
  auto bind = [&](const char* sql, sword len) {
    if (oparse(&c, T(sql), -1, 0, 2) != 0)
      return static_cast<sword>(c.rc);
    return obndra(&c, T(":r"), -1, rv, len, 11, -1, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                  -1, -1);
  };
  ASSERT_EQ(bind("update t set s = 'r' where rowid = :r", sizeof rowid), 0);
  ASSERT_EQ(oexec(&c), 0);
  EXPECT_EQ(c.rpc, 1u);
  EXPECT_EQ(bind("update t set s = 'r' where rowid = :r", 8), 3115);
  EXPECT_EQ(bind("begin delete from t where rowid = :r; end;", sizeof rowid), 3115);
  ASSERT_EQ(conn_.exec("commit"), 0);
  std::string error;
  auto rows = db_->query("SCOTT", "tiger", "select n from t where s = 'r'", &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "7");
}

// odefin of a binary ROWID gives the row's rid as an INSERT of it leaves rid; a text that is
// no ROWID is ORA-01410; the buffer must hold rid (ORA-03115).
TEST_F(OciBehaviourTest, BinaryRowidDefines) {
  Cda_Def& c = conn_.cda;
  ASSERT_EQ(conn_.exec("insert into t (n, s) values (8, 'i')"), 0);
  auto inserted = c.rid;
  struct Case {
    const char* sql;
    sword size;
    int defineCode;
    int fetchCode;
  } cases[] = {
      {"select rowid from t where n = 8", sizeof inserted, 0, 0},
      {"select 'nonsense' from dual", sizeof inserted, 0, 1410},
      {"select rowid from t where n = 8", 8, 3115, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    decltype(Cda_Def::rid) fetched{};
    ASSERT_EQ(oparse(&c, T(k.sql), -1, 0, 2), 0);
    ASSERT_EQ(odefin(&c, 1, reinterpret_cast<ub1*>(&fetched), k.size, 11, -1, nullptr, nullptr, -1,
                     -1, nullptr, nullptr),
              k.defineCode);
    if (k.defineCode != 0)
      continue;
    ASSERT_EQ(oexec(&c), 0);
    ASSERT_EQ(ofetch(&c), k.fetchCode);
    if (k.fetchCode != 0)
      continue;
    EXPECT_EQ(std::memcmp(&fetched, &inserted, sizeof fetched), 0);
    EXPECT_EQ(fetched.rd.table_block, inserted.rd.table_block);
    EXPECT_EQ(fetched.block, inserted.block);
    EXPECT_EQ(fetched.row, inserted.row);
  }
}
