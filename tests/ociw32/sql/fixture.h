// A small catalogue and database for the front end's tests: SCOTT's EMP, DEPT and SALGRADE,
// an object of SALES reached through synonyms, and a view.
#ifndef TESTS_OCIW32_SQL_FIXTURE_H
#define TESTS_OCIW32_SQL_FIXTURE_H

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "frontend.h"

namespace ociw32::sql::testing {

class TestCatalogue : public Catalogue {
 public:
  TestCatalogue();
  bool findObject(std::string_view user, std::string_view owner, std::string_view name,
                  CatalogueObject& out) override;

  void add(CatalogueObject object);
  std::map<std::string, CatalogueObject> objects;      // "OWNER.NAME"
  std::map<std::string, std::string> privateSynonyms;  // "OWNER.NAME" -> "OWNER.NAME"
  std::map<std::string, std::string> publicSynonyms;   // "NAME" -> "OWNER.NAME"
};

// An in-memory database with the catalogue's tables and their rows, our SQL functions
// registered, and helpers that compile Oracle text and run it.
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // Compiles and runs; rows come back as text ("NULL" for NULL, numbers in SQLite's form,
  // dates formatted with the session's format). Answers the error ("" on success).
  std::string query(const std::string& oracle, std::vector<std::vector<std::string>>& rows,
                    const std::vector<std::string>& binds = {});
  std::string run(const std::string& oracle, const std::vector<std::string>& binds = {});

  TestCatalogue catalogue;
  SessionContext context;
  sqlite3* db = nullptr;
};

}  // namespace ociw32::sql::testing

#endif
