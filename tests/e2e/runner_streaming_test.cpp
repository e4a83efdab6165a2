// qlnhost's report run through the loaded driver when its output fails part-way (a full disk, a
// closed pipe): reading stops there, the records written before are whole and in order, and
// the writer knows how many.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "report_engine.h"
#include "test_database.h"
#include "test_env.h"

namespace xo::runner {
namespace {

// Four hundred rows go in, the driver is loaded and logged on, and the report runs into a sink
// that refuses its fourth chunk. The text kept is then compared with one rebuilt from the writer's
// own record count, so a torn, missing, reordered or miscounted record shows up as a difference.
TEST(RunnerStreaming, AnOutputFailureMidReportLeavesWholeRecordsOnly) {
  ociw32::testing::TestDatabase db;
  ASSERT_EQ(db.error(), "");
  ASSERT_EQ(
      db.runAsSystem("CREATE USER SCOTT IDENTIFIED BY tiger;\nGRANT CONNECT, RESOURCE TO SCOTT;"),
      "");
  std::string script = "CREATE TABLE T (N NUMBER(9), NAME VARCHAR2(30));\n";
  for (int i = 1; i <= 400; ++i)
    script +=
        "INSERT INTO T VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "');\n";
  ASSERT_EQ(db.run("SCOTT", "tiger", script + "COMMIT;\n"), "");

  xo::test::TempDir windows;
  xo::test::ScopedEnv windir("WINDIR", windows.str());
  xo::test::ScopedEnv password("XO_STREAMING_PASSWORD", std::string("tiger"));
  RunFailure failure;
  auto driver = DriverSession::open(
      (std::filesystem::path(std::getenv("XO_BUILD_DIR")) / "lib" / "xodrv32.so").string(),
      failure);
  ASSERT_TRUE(driver) << failure.message;
  // The connection carries the name of the environment variable that holds the password, so that
  // variable must be set before the logon.
  Connection connection{db.path(), "", "SCOTT", "XO_STREAMING_PASSWORD", true};
  ASSERT_TRUE(driver->logon(connection, nullptr, failure)) << failure.message;
  DefinitionError error;
  auto report = parseDefinition(
      R"J({"tables": [{"name": "SCOTT.T", "fields": ["N", "NAME"]}], "sort": ["N"]})J", error);
  ASSERT_TRUE(report) << error.text();

  std::string text;
  int chunks = 0;
  RecordWriter out(
      OutputFormat::Csv,
      [&](const char* data, size_t size) {
        // The refused call is counted too but adds nothing to the text: chunks 1 to 3 are kept,
        // and chunk 4 fails the run.
        if (++chunks > 3)
          return false;
        text.append(data, size);
        return true;
      },
      256);
  RunOutcome outcome;
  EXPECT_FALSE(runReport(*driver, *report, nullptr, {}, out, outcome, failure));
  EXPECT_EQ(failure.exitCode, 1);
  EXPECT_EQ(failure.message, "cannot write the output");
  EXPECT_EQ(chunks, 4) << "no record is read after the output failed";

  // These bounds rule out the trivial outcomes, nothing written or the whole table written before
  // the failure.
  EXPECT_GT(out.recordsWritten(), 0u);
  EXPECT_LT(out.recordsWritten(), 400u);
  // With two records written this gives "N,NAME\r\n1,name 1\r\n2,name 2\r\n". Counting a record
  // from the refused chunk would make it longer than the text.
  std::string expected = "N,NAME\r\n";
  for (uint64_t i = 1; i <= out.recordsWritten(); ++i)
    expected += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace xo::runner
