// The SQL text builder's cost against the size of the request: every text is measured once
// and written once, so doubling the tables doubles the time. Each table has 50 described
// fields of which every tenth is selected, a link to the table before it and one condition;
// the fitted complexity printed at the end should read N (linear), and the time per table of
// 400 tables against that of 100 tables should stay near 1.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "interface/driver_api.h"
#include "interface/driver_state.h"
#include "query/query_builder.h"
#include "handle/read_state.h"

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
  Request(int tableCount, int fieldsPerTable, int selectEvery) {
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
        if (f % selectEvery == 0) {
          field.inRecord = 1;
          field.recordOffset = static_cast<uint16_t>(4 * (f / selectEvery));
          ++table.info.recordFieldCount;
        }
        table.fields.push_back(field);
      }
      table.info.tableName = table.alias.data();
      table.info.fieldCount = static_cast<uint16_t>(fieldsPerTable);
      table.info.fields = table.fields.data();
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
    xo::ReadState* state = nullptr;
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

// Every table is described with 50 fields; a tenth of them are chosen, so that the select
// list of 400 tables stays within the 16-bit length of a clause.
constexpr int FieldsPerTable = 50;
constexpr int SelectEvery = 10;

void BuildStatement(benchmark::State& state) {
  static DriverTexts texts;
  Request request(static_cast<int>(state.range(0)), FieldsPerTable, SelectEvery);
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
BENCHMARK(BuildStatement)->Arg(100)->Arg(200)->Arg(400)->Complexity(benchmark::oN);

// Time per table of the largest request against the smallest: 1 for a linear builder, 4 for
// one whose cost grows with the square of the tables.
class ScalingReporter : public benchmark::ConsoleReporter {
 public:
  ScalingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        perTable_[r.run_name.args].push_back(r.GetAdjustedCPUTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double small = median("100") / 100, large = median("400") / 400;
    if (small <= 0 || large <= 0)
      return;
    double ratio = large / small;
    std::printf("builder, time per table at 400 tables / at 100 tables: %.2f (linear: 1)\n", ratio);
    if (const char* file = std::getenv("XO_BENCH_SUMMARY")) {
      std::FILE* out = std::fopen(file, "a");
      if (out != nullptr) {
        std::fprintf(out,
                     "builder, 50 fields a table: time per table at 400 / at 100 tables|%.2f|"
                     "<= 1.50 (linear)|%s|build/native/bin/query_builder_bench\n",
                     ratio, ratio <= 1.5 ? "yes" : "no");
        std::fclose(out);
      }
    }
  }

 private:
  double median(const std::string& args) {
    auto it = perTable_.find(args);
    if (it == perTable_.end() || it->second.empty())
      return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> perTable_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ScalingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
