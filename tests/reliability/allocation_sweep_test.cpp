// Allocation failures in every export that allocates, on its main paths, against a database
// of the ociw32 stand-in: for N = 1, 2, ... the Nth allocation of the call fails (once, or
// from then on) until a pass injects none. Each pass must give the normal answer or the
// memory answer (2, or Oracle's 1019 from the cursor), leave the outputs as the host expects
// them (null pointers, released records), leak no block and leave no memo file behind.
//
// The passes log on afresh where the cursor keeps something of its last statement until the
// next one or the logoff, so that every block of a pass is accounted for when it ends. At the
// end the test prints how many allocations each path makes and that a fault reached each.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/data_file.h"
#include "reliability_fixture.h"

namespace xo::reliability {
namespace {

using alloc_test::FailMode;

struct SweepRecord {
  std::string path;
  uint64_t points = 0;          // allocations of the pass that injected nothing
  uint64_t transientFaults = 0;  // passes that injected a fault, once
  uint64_t persistentFaults = 0;
};

std::vector<SweepRecord>& records() {
  static std::vector<SweepRecord> table;
  return table;
}

class SweepTable : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("\nAllocation failure sweep: injection points per export path\n");
    std::printf("  %-52s %7s %10s %11s %s\n", "path", "points", "transient", "persistent",
                "all reached");
    for (const SweepRecord& r : records()) {
      const bool all = r.transientFaults == r.points && r.persistentFaults == r.points;
      std::printf("  %-52s %7llu %10llu %11llu %s\n", r.path.c_str(),
                  static_cast<unsigned long long>(r.points),
                  static_cast<unsigned long long>(r.transientFaults),
                  static_cast<unsigned long long>(r.persistentFaults), all ? "yes" : "NO");
    }
    std::fflush(stdout);
  }
};
const auto* const sweepTable = ::testing::AddGlobalTestEnvironment(new SweepTable);

// What a pass tells the sweep: stop() right after the export call ends the injection.
class Probe {
 public:
  void stop() {
    if (stopped_)
      return;
    stopped_ = true;
    injected_ = alloc_test::failureInjected();
    calls_ = alloc_test::callCount();
    alloc_test::reset();
  }
  bool injected() const { return injected_; }
  uint64_t calls() const { return calls_; }

 private:
  bool stopped_ = false;
  bool injected_ = false;
  uint64_t calls_ = 0;
};

class AllocationSweepTest : public ReliabilityTest {
 protected:
  // Runs pass(probe, mode, n) for both modes and N = 1, 2, ... until a pass injects nothing.
  // `prepare` runs before each pass outside the count (a logon, say); `finish` after it,
  // before the leak check (a logoff).
  template <class Prepare, class Pass, class Finish>
  void sweep(const std::string& path, Prepare prepare, Pass pass, Finish finish) {
    SweepRecord record;
    record.path = path;
    for (FailMode mode : {FailMode::Transient, FailMode::Persistent}) {
      for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(path + (mode == FailMode::Transient ? ", transient" : ", persistent") +
                     " failure of allocation " + std::to_string(n));
        const int64_t before = alloc_test::liveBlocks();
        prepare();
        if (::testing::Test::HasFatalFailure())
          return;
        Probe probe;
        alloc_test::failAt(n, mode);
        pass(probe, n);
        probe.stop();
        finish();
        EXPECT_EQ(alloc_test::liveBlocks(), before) << "blocks leaked";
        EXPECT_TRUE(filesLeft().empty()) << "a memo file was left: " << filesLeft()[0];
        if (::testing::Test::HasFailure())
          return;
        if (!probe.injected()) {
          record.points = probe.calls();
          break;
        }
        (mode == FailMode::Transient ? record.transientFaults : record.persistentFaults)++;
        ASSERT_LT(n, 100000u) << "the sweep does not end";
      }
    }
    EXPECT_GT(record.points, 0u) << path << " allocates nothing: not worth a sweep";
    records().push_back(record);
  }

  // The memory answer of an export: 2, or 1 with Oracle's 1019 text when the cursor could not
  // get memory for its requests or bindings.
  void expectMemoryAnswer(int32_t result) {
    if (result == ResultError) {
      EXPECT_EQ(std::string(errorText).rfind("ORA-01019", 0), 0u) << errorText;
    } else {
      EXPECT_EQ(result, ResultNoMemory) << errorText;
    }
  }

  void logOff() {
    closeTables();
    if (session != nullptr)
      SQLLogOffSQLServer(session, nullptr);
    session = nullptr;
  }
};

TEST_F(AllocationSweepTest, Logon) {
  sweep(
      "SQLLogOnSQLServerVer16", [] {},
      [&](Probe& probe, uint64_t) {
        LogonInfo logon = logonInfo();
        char password[] = "tiger";
        session = reinterpret_cast<OraSession*>(0x1);
        int32_t result = SQLLogOnSQLServerVer16(&logon, &session, password, 1, errorText);
        probe.stop();
        if (result == ResultOk) {
          EXPECT_NE(session, nullptr);
          return;
        }
        expectMemoryAnswer(result);
        EXPECT_EQ(session, nullptr) << "no session after a failed logon";
      },
      [&] { logOff(); });
}

TEST_F(AllocationSweepTest, TableList) {
  constexpr uint16_t Capacity = 100;
  char* names[Capacity] = {};
  int16_t kinds[Capacity] = {};
  uint32_t count = 0;
  uint32_t expected = 0;
  FetchOptions options{};
  options.tables = options.views = options.synonyms = options.procedures = 1;
  std::strcpy(options.tableNamePattern, "%");
  std::strcpy(options.creatorPattern, "SCOTT");
  {
    logOn();
    ASSERT_EQ(SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity, &expected,
                                         &options, errorText),
              ResultOk)
        << errorText;
    // EMP, DEPT, NOTES, RICH and the package's two procedures.
    EXPECT_EQ(expected, 6u);
    SQLFreeTableNameList(names, static_cast<int32_t>(expected), nullptr);
    logOff();
  }
  sweep(
      "SQLFetchTableNameListVer19 (tables, view, package)", [&] { logOn(); },
      [&](Probe& probe, uint64_t) {
        count = 0;
        int32_t result = SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity,
                                                    &count, &options, errorText);
        probe.stop();
        if (result == ResultOk) {
          EXPECT_EQ(count, expected);
        } else {
          expectMemoryAnswer(result);
          if (result == ResultNoMemory) {
            for (char* name : names)
              EXPECT_EQ(name, nullptr) << "entries are released on a memory failure";
          }
        }
        SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
      },
      [&] { logOff(); });
}

TEST_F(AllocationSweepTest, OpenAndClose) {
  logOn();
  sweep(
      "SQLOpenDataFileIfRecognizedVer19", [] {},
      [&](Probe& probe, uint64_t) {
        int16_t recognised = 0;
        DataFileHandle* handle = reinterpret_cast<DataFileHandle*>(0x1);
        int32_t result = SQLOpenDataFileIfRecognizedVer19(
            session, &openRequest, "SCOTT.Proc(REPORTS.BY_DEPT)", StoredProcedure, nullptr,
            &recognised, &handle, nullptr);
        probe.stop();
        if (result == ResultOk) {
          ASSERT_NE(handle, nullptr);
          EXPECT_STREQ(handle->name, "SCOTT.Proc(REPORTS.BY_DEPT)");
        } else {
          EXPECT_EQ(result, ResultNoMemory);
          EXPECT_EQ(handle, nullptr);
        }
        SQLCloseDataFile(nullptr, &handle, nullptr);
        EXPECT_EQ(handle, nullptr);
      },
      [] {});
}

// The three modes of a query build: run now (with a memo column, so that stores are made),
// display only, and deferred (statement kept for the lookups of a linked table).
TEST_F(AllocationSweepTest, QueryBuildInEachMode) {
  struct Mode {
    const char* path;
    uint16_t runNow;
    uint16_t displayOnly;
  };
  for (const Mode& mode : {Mode{"SQLBuildAndExecSQLQueryVer20 run", 1, 0},
                           Mode{"SQLBuildAndExecSQLQueryVer20 display", 0, 1},
                           Mode{"SQLBuildAndExecSQLQueryVer20 deferred", 0, 0}}) {
    SCOPED_TRACE(mode.path);
    // What the conditions, links and sort refer to lives across the passes.
    int32_t low = 2444605;
    SelectionRange hired{&low, 1, nullptr, 0};
    char empAlias[] = "EMP", hiredField[] = "HIREDATE", nameField[] = "ENAME";
    SelectionCondition hiredSince{empAlias, hiredField, DateField, 0, 1, 1, &hired};
    char pattern[] = "QUILLON_LIKE*'*";
    SelectionRange named{pattern, 1, pattern, 1};
    SelectionCondition quoted{empAlias, nameField, StringField, 0, 1, 1, &named};
    char sortField[] = "ENAME", sortTable[] = "EMP";
    SortEntry byName{sortField, sortTable, 1};
    SortList sort{&byName, 1};
    uint16_t keyField = 0;
    IndexEntry entry{};
    entry.keyFieldCount = 1;
    entry.keyFields = &keyField;
    DataFileIndexInfo index{};
    index.entryCount = 1;
    index.entries = &entry;
    DataFileIndexInfo* indexInfos[3] = {&index, &index, &index};
    TableLink join{};
    SQLQuery query{};
    sweep(
        mode.path,
        [&] {
          logOn();
          HostTable& emp = openEmp();
          HostTable& dept = openDept();
          openNotes();
          join = link(emp, "DEPTNO", dept, "DEPTNO");
        },
        [&](Probe& probe, uint64_t) {
          Build b;
          b.conditions = {&hiredSince, &quoted};
          b.links = {&join};
          b.sort = &sort;
          b.runNow = mode.runNow;
          b.displayOnly = mode.displayOnly;
          b.indexInfos = indexInfos;
          b.query = &query;
          int32_t result = build(b);
          probe.stop();
          if (result == ResultOk) {
            // SQLQuery is packed: its pointers are read by value.
            const char* selectList = query.selectList;
            const char* fromList = query.fromList;
            if (mode.displayOnly != 0) {
              EXPECT_NE(selectList, nullptr);
              EXPECT_NE(fromList, nullptr);
            }
          } else {
            // Texts of the display form made before the failure stay with the host,
            // which releases them as always.
            expectMemoryAnswer(result);
          }
          SQLFreeSQLQueryVer110(&query, nullptr);
          const char* released = query.selectList;
          EXPECT_EQ(released, nullptr);
        },
        [&] { logOff(); });
  }
}

}  // namespace
}  // namespace xo::reliability
