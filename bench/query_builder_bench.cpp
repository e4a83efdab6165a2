// The SQL text builder's cost against the size of the request: every text is measured once
// and written once, so doubling the tables doubles the time. Each table has its selected
// fields, a link to the table before it and one condition; the fitted complexity printed at
// the end should read N (linear).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "query/query_builder.h"
#include "query/read_state.h"

namespace {

// The builder's texts come from the built module's string table.
struct DriverTexts {
  DriverTexts() {
    const char* build = std::getenv("XO_BUILD_DIR");
    if (build == nullptr)
      build = XO_DEFAULT_BUILD_DIR;
#ifdef _WIN32
    std::filesystem::path path = std::filesystem::path(build) / "bin" / "xodrv32.dll";
#else
    std::filesystem::path path = std::filesystem::path(build) / "lib" / "xodrv32.so";
#endif
    module = LoadLibraryA(path.string().c_str());
    xo::driverState().ownModule = module;
    SQLInitPhysicalDatabase(nullptr);
  }
  HMODULE module = nullptr;
};

struct Request {
  Request(int tableCount, int fieldsPerTable) {
    tables.resize(static_cast<std::size_t>(tableCount));
    for (int t = 0; t < tableCount; ++t) {
      Table& table = tables[static_cast<std::size_t>(t)];
      table.name = "SCOTT.T" + std::to_string(t);
      table.alias = "T" + std::to_string(t);
      for (int f = 0; f < fieldsPerTable; ++f) {
        table.columnNames.push_back("C" + std::to_string(f));
      }
      for (int f = 0; f < fieldsPerTable; ++f) {
        FieldInfo field{};
        field.columnName = table.columnNames[static_cast<std::size_t>(f)].data();
        field.fieldType = Int32Field;
        field.fieldLength = 4;
        field.oracleType = 2;
        field.inRecord = 1;
        field.recordOffset = static_cast<uint16_t>(4 * f);
        table.fields.push_back(field);
      }
      table.info.tableName = table.alias.data();
      table.info.fieldCount = static_cast<uint16_t>(fieldsPerTable);
      table.info.fields = table.fields.data();
      table.info.recordFieldCount = static_cast<uint16_t>(fieldsPerTable);
    }
    for (int t = 0; t < tableCount; ++t) {
      Table& table = tables[static_cast<std::size_t>(t)];
      buildTables.push_back(
          xo::BuildTable{table.name.c_str(), &table.info, &table.first, &table.last, &table.state});
      if (t > 0) {
        TableLink link{};
        link.fromTable = &tables[static_cast<std::size_t>(t - 1)].info;
        link.toTable = &table.info;
        link.fieldPairCount = 1;
        link.joinType = 4;
        links.push_back(link);
      }
      SelectionCondition condition{};
      condition.tableAlias = table.alias.data();
      condition.fieldName = table.columnNames[0].data();
      condition.valueType = Int32Field;
      condition.include = 1;
      condition.rangeCount = 1;
      condition.ranges = &range;
      conditions.push_back(condition);
    }
    for (TableLink& link : links)
      linkPointers.push_back(&link);
    for (SelectionCondition& condition : conditions)
      conditionPointers.push_back(&condition);
    request.tables = buildTables.data();
    request.tableCount = static_cast<uint16_t>(buildTables.size());
    request.links = linkPointers.data();
    request.linkCount = static_cast<uint16_t>(linkPointers.size());
    request.conditions = conditionPointers.data();
    request.conditionCount = static_cast<uint16_t>(conditionPointers.size());
  }
  ~Request() {
    for (Table& table : tables)
      xo::Deleter()(table.state);
  }

  struct Table {
    std::string name;
    std::string alias;
    std::deque<std::string> columnNames;
    std::vector<FieldInfo> fields;
    DataFileInfo info{};
    int16_t first = 0;
    int16_t last = 0;
    ReadState* state = nullptr;
  };
  std::deque<Table> tables;
  std::vector<xo::BuildTable> buildTables;
  std::vector<TableLink> links;
  std::vector<TableLink*> linkPointers;
  std::vector<SelectionCondition> conditions;
  std::vector<SelectionCondition*> conditionPointers;
  int32_t low = 10;
  int32_t high = 20;
  SelectionRange range{&low, 1, &high, 1};
  xo::BuildRequest request;
};

// A table's fields are few enough that the largest select list stays within the 16-bit
// length of a clause.
constexpr int FieldsPerTable = 5;

void BuildStatement(benchmark::State& state) {
  static DriverTexts texts;
  Request request(static_cast<int>(state.range(0)), FieldsPerTable);
  for (auto _ : state) {
    xo::BuiltQuery built;
    int32_t result = xo::BuildQuery(request.request, built, nullptr, nullptr);
    if (result != ResultOk) {
      state.SkipWithError("the build failed");
      break;
    }
    benchmark::DoNotOptimize(built.statement.text());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BuildStatement)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
