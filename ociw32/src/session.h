// A logged-on session: one SQLite connection on the service's database file, the session's
// user, its NLS settings, its transaction and the rights its statements run with.
//
// Rights are enforced by SQLite's authorizer on the physical tables: before a statement of the
// user is prepared, the catalogue records for every table and view the statement resolved what
// the effective user may do with it; the authorizer then allows reads, inserts, updates and
// deletes only on those tables, and nothing else (no catalogue table, no pragma, no DDL).
// The stand-in's own statements run in "internal" mode, which the authorizer lets through.
#ifndef OCIW32_SRC_SESSION_H
#define OCIW32_SRC_SESSION_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../sql/frontend.h"
#include "catalogue_store.h"
#include "ora_error.h"

namespace ociw32 {

class Cursor;
class Session;

struct TableAccess {
  bool select = false;
  bool insert = false;
  bool update = false;
  bool remove = false;
  bool view = false;  // the object is a view (its tables are read with its owner's rights)
};

// The rights a statement was compiled with, by physical table. A prepared statement keeps its
// own map: SQLite may prepare a statement again (after a schema change) when it next runs, and
// the authorizer must then judge it by the same rights.
using AccessMap = std::unordered_map<std::string, TableAccess>;

// The catalogue the front end resolves names through, for one session.
class SessionCatalogue : public sql::Catalogue {
 public:
  explicit SessionCatalogue(Session& session) : session_(session) {}
  bool findObject(std::string_view user, std::string_view owner, std::string_view name,
                  sql::CatalogueObject& out) override;
  bool findFunction(std::string_view user, std::string_view package,
                    const std::vector<std::string>& name, sql::CatalogueFunction& out) override;
  bool findSequence(std::string_view user, std::string_view owner, std::string_view name,
                    sql::CatalogueObject& out) override;

 private:
  Session& session_;
};

class Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the service's database and checks the password.
  static OraError logon(const std::string& connectText, const std::string& password,
                        std::unique_ptr<Session>& out);

  sqlite3* db() const { return db_; }
  CatalogueStore& store() { return store_; }
  SessionCatalogue& catalogue() { return catalogue_; }
  sql::SessionContext& context() { return context_; }
  const std::string& user() const { return context_.user; }

  // The user whose rights statements run with: the session user, or a procedure's owner while
  // its queries are compiled.
  const std::string& effectiveUser() const { return effectiveUser_; }
  void setEffectiveUser(const std::string& user) { effectiveUser_ = user; }
  // SYS, SYSTEM, or a user who holds the DBA role.
  bool isDba(const std::string& user);

  // CURRVAL of the sequences this session has taken NEXTVAL from, by object id.
  std::unordered_map<int64_t, int64_t>& sequenceValues() { return sequenceValues_; }

  // Rights of the effective user on an object (owner, DBA, or grants to the user or PUBLIC).
  TableAccess accessOf(const ObjectRow& object, const std::string& user);
  bool mayExecute(const ObjectRow& object, const std::string& user);

  // Starts the rights of the next statement to compile; the catalogue adds to them.
  void clearAccess() { building_ = std::make_shared<AccessMap>(); }
  // The rights a statement of the same shape was compiled with, for one prepared from it
  // without compiling.
  void restoreAccess(const AccessMap& rights) { building_ = std::make_shared<AccessMap>(rights); }
  void noteAccess(const std::string& physical, const TableAccess& a) { (*building_)[physical] = a; }

  // Prepares user SQL under the authorizer with the rights gathered since clearAccess; the
  // statement's rights come back in `rights`.
  OraError prepareUserSql(const std::string& sqliteText, sqlite3_stmt** out,
                          std::shared_ptr<const AccessMap>* rights = nullptr);
  // While a user statement is prepared or stepped (SQLite may prepare it again then), the
  // authorizer judges by its rights; the stand-in's own statements are not judged.
  class UserSqlScope {
   public:
    UserSqlScope(Session& s, const AccessMap* rights)
        : s_(s), wasActive_(s.active_), wasJudging_(s.judging_) {
      s_.active_ = rights;
      s_.judging_ = true;
    }
    ~UserSqlScope() {
      s_.active_ = wasActive_;
      s_.judging_ = wasJudging_;
    }

   private:
    Session& s_;
    const AccessMap* wasActive_;
    bool wasJudging_;
  };

  // Inside a user statement's step (a stored function that SQL calls): the stand-in's own
  // reads are not judged by that statement's rights; the function's statements have scopes
  // of their own.
  class StepCallbackScope {
   public:
    explicit StepCallbackScope(Session& s) : s_(s), wasActive_(s.active_), wasJudging_(s.judging_) {
      s_.active_ = nullptr;
      s_.judging_ = false;
    }
    ~StepCallbackScope() {
      s_.active_ = wasActive_;
      s_.judging_ = wasJudging_;
    }

   private:
    Session& s_;
    const AccessMap* wasActive_;
    bool wasJudging_;
  };

  // A user statement run inside the stand-in's own work (the query of CREATE TABLE ... AS
  // SELECT): the authorizer judges it again for as long as the scope lasts.
  class JudgedScope {
   public:
    explicit JudgedScope(Session& s) : s_(s), was_(s.internal_) { s_.internal_ = false; }
    ~JudgedScope() { s_.internal_ = was_; }
    JudgedScope(const JudgedScope&) = delete;
    JudgedScope& operator=(const JudgedScope&) = delete;

   private:
    Session& s_;
    bool was_;
  };

  // Runs the stand-in's own statements: the authorizer lets them through.
  class InternalScope {
   public:
    explicit InternalScope(Session& s) : s_(s), was_(s.internal_) { s_.internal_ = true; }
    ~InternalScope() { s_.internal_ = was_; }

   private:
    Session& s_;
    bool was_;
  };

  // The session's transaction: opened by the first DML, ended by COMMIT or ROLLBACK and
  // implicitly committed by DDL.
  OraError beginTransaction();
  OraError commit();
  OraError rollback();
  // SAVEPOINT name opens the transaction if need be and marks its present state; a name used
  // again moves the mark. ROLLBACK TO name undoes the work done since and erases the marks
  // set after it; COMMIT and ROLLBACK erase them all.
  OraError setSavepoint(const std::string& name);
  OraError rollbackToSavepoint(const std::string& name);
  bool inTransaction() const { return inTransaction_; }

  // Maps a failed SQLite step or prepare of user SQL to Oracle's error.
  OraError userSqlFailure(int rc);

  // A dropped session answers 3113 once, then 3114.
  void drop();
  OraError aliveCheck();
  bool dropped() const { return dropState_ != 0; }

  // Messages with details, kept for oerhms.
  void noteError(const OraError& e);
  std::string messageFor(int32_t code) const;

  // What a cursor's kept compiled form (Cursor's shape cache) depends on besides the text:
  // the stamp moves whenever a statement of this session other than a query or DML runs
  // (data definition, grants, ALTER SESSION, blocks), and the data version whenever another
  // connection commits to the database file (PRAGMA data_version; -1 when it cannot be read).
  uint64_t shapeStamp() const { return shapeStamp_; }
  void moveShapeStamp() { ++shapeStamp_; }
  int64_t dataVersion();
  // The data version read in a read transaction that stays open until endDataVersionRead:
  // a statement stepped in between reads the database as it was when the version was read,
  // without a transaction (and its file locks) of its own.
  int64_t beginDataVersionRead();
  void endDataVersionRead();

  // The PL/SQL runtime's own state of the session (plsql/interpreter.cpp): what it keeps of
  // the stored functions SQL calls. Released before the connection closes.
  std::shared_ptr<void>& plsqlState() { return plsqlState_; }

  void addCursor(Cursor* c) { cursors_.push_back(c); }
  void removeCursor(Cursor* c);
  const std::vector<Cursor*>& cursors() const { return cursors_; }

 private:
  Session();
  static int authorize(void* self, int op, const char* a1, const char* a2, const char* db,
                       const char* context);

  sqlite3* db_ = nullptr;
  std::shared_ptr<void> plsqlState_;
  CatalogueStore store_{nullptr};
  SessionCatalogue catalogue_{*this};
  sql::SessionContext context_;
  std::string effectiveUser_;
  std::shared_ptr<AccessMap> building_ = std::make_shared<AccessMap>();
  const AccessMap* active_ = nullptr;
  bool judging_ = false;
  bool internal_ = false;
  int deniedOp_ = 0;
  bool inTransaction_ = false;
  struct SavepointMark {
    std::string name;      // as the user wrote it
    std::string internal;  // the SQLite savepoint behind it
  };
  std::vector<SavepointMark> savepoints_;
  uint64_t savepointCounter_ = 0;
  int dropState_ = 0;  // 0 alive, 1 dropped and not yet reported, 2 reported
  struct Noted {
    int32_t code;
    std::string text;
  };
  std::vector<Noted> noted_;
  std::vector<Cursor*> cursors_;
  std::unordered_map<int64_t, int64_t> sequenceValues_;
  uint64_t shapeStamp_ = 0;
  sqlite3_stmt* dataVersion_ = nullptr;
};

}  // namespace ociw32

#endif
