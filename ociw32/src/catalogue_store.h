// The physical catalogue: the SQLite tables in which the stand-in keeps what Oracle keeps in its
// data dictionary (objects, columns, synonyms, users, grants, source, procedure arguments,
// settings). Every user object OWNER.NAME with rows lives in the SQLite table "OWNER.NAME".
// All statements here are the stand-in's own; user SQL never reaches these tables except
// through the SYS dictionary views.
#ifndef OCIW32_SRC_CATALOGUE_STORE_H
#define OCIW32_SRC_CATALOGUE_STORE_H

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ora_error.h"
#include "password_hash.h"
#include "../sql/storage.h"

namespace ociw32 {

struct ColumnDef {
  std::string name;
  sql::OraType type;        // code, size, precision and scale as odescr reports them
  std::string defaultText;  // Oracle text of the DEFAULT expression, empty for none
};

struct ObjectRow {
  int64_t id = 0;
  std::string owner;
  std::string name;
  std::string type;      // TABLE, VIEW, SYNONYM, PROCEDURE, PACKAGE, PACKAGE BODY, SEQUENCE,
                         // INDEX, TRIGGER
  std::string physical;  // SQLite table or view name, empty for objects without rows
};

struct ArgumentRow {
  std::string procedureName;  // empty for a stand-alone procedure
  int32_t overload = 0;
  int32_t sequence = 0;
  int32_t position = 0;
  int32_t level = 0;
  std::string name;
  int16_t typeCode = 0;
  bool defaulted = false;
  int32_t mode = 0;  // 0 IN, 1 OUT, 2 IN OUT
  int32_t length = 0;
  int16_t precision = 0;
  int16_t scale = 0;
  int32_t radix = 0;
};

// The current date and time in the DATE storage of the stand-in (Julian Day Number * 86400
// plus the seconds of the day), local time as SYSDATE gives it.
int64_t nowDateValue();

class CatalogueStore {
 public:
  explicit CatalogueStore(sqlite3* db) : db_(db) {}

  // Tables and indexes of the catalogue in a new database.
  OraError createSchema();
  // The tables added in the second format, where they are missing.
  OraError addSchemaTables();

  OraError setSetting(const std::string& name, const std::string& value);
  std::string setting(const std::string& name);
  // The iterations of new password hashes: the setting PASSWORD_HASH_ITERATIONS, or
  // defaultIterations() when it is absent or not a count within the floor and the ceiling.
  uint32_t hashIterations();

  // Objects in Oracle's shared namespace of one owner (a PACKAGE BODY shares its name with its
  // PACKAGE and is looked up by type; indexes and triggers have namespaces of their own).
  std::vector<ObjectRow> findObjects(const std::string& owner, const std::string& name);
  std::optional<ObjectRow> findObject(const std::string& owner, const std::string& name,
                                      const std::string& type);
  std::optional<ObjectRow> objectById(int64_t id);
  // Every object of one owner, PACKAGE BODY rows too.
  std::vector<ObjectRow> objectsOf(const std::string& owner);
  bool physicalNameUsed(const std::string& physical);

  OraError insertObject(ObjectRow& row);  // fills row.id
  OraError touchObject(int64_t id);       // LAST_DDL_TIME
  OraError deleteObject(int64_t id);      // the object's rows in every catalogue table

  OraError insertColumns(int64_t id, const std::vector<ColumnDef>& columns);
  std::vector<ColumnDef> columns(int64_t id);

  OraError insertSynonym(int64_t id, const std::string& tableOwner, const std::string& tableName);
  bool synonymTarget(int64_t id, std::string& tableOwner, std::string& tableName);

  OraError insertUser(const std::string& name, const PasswordHash& hash);
  bool userExists(const std::string& name);
  bool userHash(const std::string& name, PasswordHash& hash);
  OraError updateUserHash(const std::string& name, const PasswordHash& hash);

  OraError insertGrant(int64_t id, const std::string& grantee, const std::string& privilege,
                       const std::string& grantor);
  OraError deleteGrant(int64_t id, const std::string& grantee, const std::string& privilege);
  // True when user or PUBLIC holds privilege on the object.
  bool hasGrant(int64_t id, const std::string& user, const std::string& privilege);

  // Keeps source text line by line, each line with its newline (the last one too).
  OraError insertSource(int64_t id, const std::string& text);
  std::string source(int64_t id);

  OraError insertArguments(int64_t id, const std::vector<ArgumentRow>& args);
  std::vector<ArgumentRow> arguments(int64_t id, const std::string& procedureName);

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_;
};

}  // namespace ociw32

#endif
