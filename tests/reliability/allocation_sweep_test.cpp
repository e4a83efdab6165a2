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

#include "handle/data_file_handle.h"
#include "reliability_fixture.h"
#include "scripted_user.h"

namespace xo::reliability {
namespace {

using alloc_test::FailMode;

struct SweepRecord {
  std::string path;
  uint64_t points = 0;           // allocations of the pass that injected nothing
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
    std::printf("  %-58s %7s %10s %11s %s\n", "path", "points", "transient", "persistent",
                "all reached");
    for (const SweepRecord& r : records()) {
      const bool all = r.transientFaults == r.points && r.persistentFaults == r.points;
      std::printf("  %-58s %7llu %10llu %11llu %s\n", r.path.c_str(),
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

// Describing a table and a procedure: the record or a null pointer, never a part of one.
TEST_F(AllocationSweepTest, DescribeTableAndProcedure) {
  struct Object {
    const char* path;
    const char* name;
    int16_t kind;
    uint16_t fields;
  };
  for (const Object& object :
       {Object{"SQLFetchDataFileInfo table", "SCOTT.EMP", Table, 5},
        Object{"SQLFetchDataFileInfo procedure", "SCOTT.Proc(REPORTS.ALL_OF_THEM)", StoredProcedure,
               2},
        // With an argument, so the values are prompted for: memory that runs out as OK
        // converts them is the memory answer, not an invalid value or a Cancel.
        Object{"SQLFetchDataFileInfo procedure with prompt", "SCOTT.Proc(REPORTS.BY_DEPT)",
               StoredProcedure, 3}}) {
    DataFileHandle* handle = nullptr;
    sweep(
        object.path,
        [&] {
          logOn();
          int16_t recognised = 0;
          ASSERT_EQ(
              SQLOpenDataFileIfRecognizedVer19(session, &openRequest, object.name, object.kind,
                                               nullptr, &recognised, &handle, nullptr),
              ResultOk);
        },
        [&](Probe& probe, uint64_t) {
          xo::test::ScriptedUser user;
          user.onDialog("Stored Procedure Input Parameters").ok();
          DataFileInfo* info = reinterpret_cast<DataFileInfo*>(0x1);
          int32_t result = SQLFetchDataFileInfo(handle, nullptr, &info, errorText);
          probe.stop();
          if (result == ResultOk) {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->fieldCount, object.fields);
          } else {
            expectMemoryAnswer(result);
            EXPECT_EQ(info, nullptr) << "a failed description leaves no record";
          }
          SQLFreeDataFileInfo(&info, nullptr);
        },
        [&] {
          SQLCloseDataFile(nullptr, &handle, nullptr);
          logOff();
        });
  }
}

TEST_F(AllocationSweepTest, IndexInfo) {
  DataFileHandle* handle = nullptr;
  DataFileInfo* info = nullptr;
  sweep(
      "SQLFetchDataFileIndexInfo",
      [&] {
        logOn();
        int16_t recognised = 0;
        ASSERT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &openRequest, "SCOTT.EMP", Table,
                                                   nullptr, &recognised, &handle, nullptr),
                  ResultOk);
        ASSERT_EQ(SQLFetchDataFileInfo(handle, nullptr, &info, errorText), ResultOk) << errorText;
      },
      [&](Probe& probe, uint64_t) {
        DataFileIndexInfo* index = nullptr;
        int32_t result = SQLFetchDataFileIndexInfo(handle, info, &index, nullptr);
        probe.stop();
        if (result == ResultOk) {
          ASSERT_NE(index, nullptr);
          EXPECT_EQ(index->entryCount, info->fieldCount);
        } else {
          // The entries made so far stay with the host, which releases the record.
          EXPECT_EQ(result, ResultNoMemory);
        }
        // This one release leaves the host's pointer as it was.
        SQLFreeDataFileIndexInfo(&index, nullptr);
      },
      [&] {
        SQLFreeDataFileInfo(&info, nullptr);
        SQLCloseDataFile(nullptr, &handle, nullptr);
        logOff();
      });
}

// Reading a table with a memo column to its end and fetching every memo text.
TEST_F(AllocationSweepTest, ReadsWithMemoValuesAndMemoFetch) {
  sweep(
      "SQLReadNextRecurringRecord, SQLFetchPersistentMemoField",
      [&] {
        logOn();
        openNotes();
        Build b;
        ASSERT_EQ(build(b), ResultOk) << errorText;
      },
      [&](Probe& probe, uint64_t) {
        DataFileHandle* handle = tables[0].handle;
        std::vector<std::string> texts;
        for (int row = 0; row < 10; ++row) {
          uint8_t record[64] = {};
          int16_t nulls[4] = {};
          int16_t delivered = -1;
          int32_t recurring = -1;
          EXPECT_EQ(SQLReadNextRecurringRecord(session, handle, record, nulls, nullptr, nullptr,
                                               &delivered, &recurring, errorText),
                    ResultOk);
          if (delivered == 0)
            break;
          MemoReference reference;
          std::memcpy(&reference, record + 4, sizeof reference);
          char* text = reinterpret_cast<char*>(0x1);
          int32_t result = SQLFetchPersistentMemoField(handle, &reference, &text, nullptr);
          if (result == ResultOk) {
            texts.push_back(text != nullptr ? text : "(none)");
          } else {
            EXPECT_EQ(result, ResultNoMemory);
            EXPECT_EQ(text, nullptr);
            texts.push_back("(no memory)");
          }
          SQLFreePersistentMemoField(nullptr, &text, nullptr);
        }
        probe.stop();
        ASSERT_EQ(texts.size(), 2u) << "every record is read";
        EXPECT_TRUE(texts[0] == "a long text" || texts[0] == "(no memory)") << texts[0];
        EXPECT_EQ(texts[1], "(none)") << "a NULL memo value has no text";
      },
      [&] { logOff(); });
}

// A deferred build of DEPT keyed on DEPTNO, made once, then in every pass the lookups of two
// key values, the first of which binds the statement's columns. Each gives its record with
// every value or the memory answer (2) with no record, never a record without its values;
// after each pass, with memory back, the next lookup of the same build delivers the right
// record: a failure while the columns are bound must not cost later lookups their values.
TEST_F(AllocationSweepTest, Lookup) {
  uint16_t keyField = 0;
  IndexEntry entry{};
  entry.keyFieldCount = 1;
  entry.keyFields = &keyField;
  DataFileIndexInfo index{};
  index.entryCount = 1;
  index.entries = &entry;
  DataFileIndexInfo* indexInfos[1] = {&index};
  struct Key {
    int32_t deptno;
    const char* dname;
    const char* loc;
  };
  // One lookup; ResultOk with the key's record checked, or the call's answer.
  auto lookUp = [&](const Key& key) {
    SCOPED_TRACE("key " + std::to_string(key.deptno));
    int32_t deptno = key.deptno;
    uint8_t record[64] = {};
    int16_t nulls[4] = {};  // the reader sets the flags of absent values only
    int16_t delivered = -1;
    int32_t result = SQLLookupMatchingRecurringRecord(session, tables[0].handle, &deptno, nullptr,
                                                      2 /* NUMBER */, 1, record, nulls, nullptr,
                                                      nullptr, &delivered, errorText);
    if (result != ResultOk) {
      EXPECT_EQ(delivered, 0) << result << " " << errorText;
      return result;
    }
    EXPECT_EQ(delivered, 1);
    int32_t got = 0;
    std::memcpy(&got, record, sizeof got);
    EXPECT_EQ(got, key.deptno);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 4), key.dname);
    EXPECT_STREQ(reinterpret_cast<char*>(record + 19), key.loc);
    for (int16_t flag : {nulls[0], nulls[1], nulls[2]})
      EXPECT_EQ(flag, 0) << "no value of the record is missing";
    return result;
  };
  const Key research{20, "RESEARCH", "DALLAS"};
  const Key accounting{10, "ACCOUNTING", "NEW YORK"};
  logOn();
  openDept();
  Build b;
  b.runNow = 0;
  b.indexInfos = indexInfos;
  ASSERT_EQ(build(b), ResultOk) << errorText;
  ASSERT_EQ(lookUp(accounting), ResultOk);
  // Before each pass another statement on the session replaces the lookup's bindings, so that
  // the pass's first lookup binds the columns again: each pass starts and ends with the
  // lookup's bindings in place.
  auto otherStatement = [&] {
    constexpr uint16_t Capacity = 4;
    char* names[Capacity] = {};
    int16_t kinds[Capacity] = {};
    uint32_t count = 0;
    FetchOptions options{};
    options.tables = 1;
    std::strcpy(options.tableNamePattern, "DEPT");
    ASSERT_EQ(SQLFetchTableNameListVer19(session, nullptr, names, kinds, Capacity, &count, &options,
                                         errorText),
              ResultOk)
        << errorText;
    SQLFreeTableNameList(names, static_cast<int32_t>(count), nullptr);
  };
  sweep(
      "SQLLookupMatchingRecurringRecord (two keys)", otherStatement,
      [&](Probe& probe, uint64_t) {
        for (const Key& key : {research, accounting}) {
          int32_t result = lookUp(key);
          if (result != ResultOk) {
            EXPECT_EQ(result, ResultNoMemory) << errorText;
          }
        }
        probe.stop();
      },
      [&] { EXPECT_EQ(lookUp(research), ResultOk) << "memory is back: " << errorText; });
  logOff();
}

// A procedure as the data source: the run, then its records.
TEST_F(AllocationSweepTest, ProcedureRun) {
  DataFileInfo* described = nullptr;
  ParamList* parameters = nullptr;
  sweep(
      "SQLBuildAndExecSQLQueryVer20 procedure",
      [&] {
        logOn();
        HostTable& table = tables.emplace_back();
        table.name = "SCOTT.Proc(REPORTS.ALL_OF_THEM)";
        int16_t recognised = 0;
        ASSERT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &openRequest, table.name.c_str(),
                                                   StoredProcedure, nullptr, &recognised,
                                                   &table.handle, nullptr),
                  ResultOk);
        ASSERT_EQ(SQLFetchDataFileInfo(table.handle, nullptr, &described, errorText), ResultOk)
            << errorText;
        table.fields.assign(described->fields, described->fields + described->fieldCount);
        uint16_t offset = 0;
        for (FieldInfo& field : table.fields) {
          field.inRecord = 1;
          field.recordOffset = offset;
          offset = static_cast<uint16_t>(offset + field.fieldLength);
        }
        table.info = *described;
        table.info.fields = table.fields.data();
        table.info.recordFieldCount = table.info.fieldCount;
        ASSERT_EQ(SQLFetchTableParamInfo(table.handle, &parameters, nullptr), ResultOk);
      },
      [&](Probe& probe, uint64_t) {
        Build b;
        b.parameterLists = &parameters;
        int32_t result = build(b);
        int rows = 0;
        if (result == ResultOk) {
          for (;;) {
            uint8_t record[256] = {};
            int16_t nulls[8] = {};
            int16_t delivered = 0;
            SQLReadFlatRecord(session, tables[0].handle, record, nulls, nullptr, nullptr,
                              &delivered, errorText);
            if (delivered == 0)
              break;
            ++rows;
          }
        }
        probe.stop();
        if (result == ResultOk) {
          EXPECT_EQ(rows, 5);
        } else {
          EXPECT_EQ(result, ResultNoMemory) << errorText;
        }
      },
      [&] {
        SQLFreeTableParamInfo(&parameters, nullptr);
        SQLFreeDataFileInfo(&described, nullptr);
        logOff();
      });
}

// The host's copy of a described procedure's parameters: a whole copy or a null list.
TEST_F(AllocationSweepTest, ParameterCopy) {
  DataFileHandle* handle = nullptr;
  sweep(
      "SQLFetchTableParamInfo, SQLPromptForTableParams",
      [&] {
        logOn();
        int16_t recognised = 0;
        ASSERT_EQ(SQLOpenDataFileIfRecognizedVer19(session, &openRequest,
                                                   "SCOTT.Proc(REPORTS.BY_DEPT)", StoredProcedure,
                                                   nullptr, &recognised, &handle, nullptr),
                  ResultOk);
        xo::test::ScriptedUser user;
        user.onDialog("Stored Procedure Input Parameters").ok();
        DataFileInfo* info = nullptr;
        ASSERT_EQ(SQLFetchDataFileInfo(handle, nullptr, &info, errorText), ResultOk) << errorText;
        SQLFreeDataFileInfo(&info, nullptr);
        ASSERT_GT(handle->parameters.count, 0u);
      },
      [&](Probe& probe, uint64_t) {
        ParamList* list = reinterpret_cast<ParamList*>(0x1);
        int32_t result = SQLFetchTableParamInfo(handle, &list, nullptr);
        // The prompt edits a copy of its own, handed over on OK.
        ParamList* edited = reinterpret_cast<ParamList*>(0x1);
        int32_t prompted = ResultNoMemory;
        if (result == ResultOk) {
          xo::test::ScriptedUser user;
          user.onDialog("Stored Procedure Input Parameters").ok();
          prompted = SQLPromptForTableParams(list, &edited, nullptr);
        }
        probe.stop();
        if (result == ResultOk) {
          if (prompted == ResultOk) {
            ASSERT_NE(edited, nullptr);
            EXPECT_EQ(edited->count, list->count);
          } else {
            EXPECT_EQ(prompted, ResultNoMemory);
            EXPECT_EQ(edited, nullptr);
          }
          SQLFreeTableParamInfo(&edited, nullptr);
        }
        if (result == ResultOk) {
          ASSERT_NE(list, nullptr);
          EXPECT_EQ(list->count, handle->parameters.count);
        } else {
          EXPECT_EQ(result, ResultNoMemory);
          EXPECT_EQ(list, nullptr);
        }
        SQLFreeTableParamInfo(&list, nullptr);
      },
      [&] {
        SQLCloseDataFile(nullptr, &handle, nullptr);
        logOff();
      });
}

}  // namespace
}  // namespace xo::reliability
