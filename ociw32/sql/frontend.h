// The SQL front end of ociw32: Oracle 7 statement text in, a checked plan out.
//
// parseStatement() reads one statement (SQL or the anonymous PL/SQL call block) and tells what
// it is; compileStatement() resolves its names through the session's Catalogue and gives the
// SQLite text to run for queries and DML, together with the result columns as odescr describes
// them and the bind placeholders in the order the SQLite parameters are numbered.
// DDL comes back parsed (types, names, source text); the runtime carries it out.
//
// Every failure is an SqlError with Oracle's code and its "ORA-nnnnn: text" message; no input,
// however long or malformed, makes these functions crash or throw (std::bad_alloc aside).
#ifndef OCIW32_SQL_FRONTEND_H
#define OCIW32_SQL_FRONTEND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage.h"

struct sqlite3;

namespace ociw32::sql {

// ---- errors --------------------------------------------------------------------------------

struct SqlError {
  int32_t code = 0;     // Oracle's error number, 0 for none
  std::string text;     // "ORA-00942: table or view does not exist"
  int32_t offset = -1;  // where in the statement text a parse error is, from 0; -1 not known
  explicit operator bool() const { return code != 0; }
};

// Oracle's message for a code, without the "ORA-nnnnn: " head; nullptr for a code it has none for.
const char* messageText(int32_t code);

// "ORA-nnnnn: message" for a code, or Oracle's "Message nnnn not found" form for one without a
// message; what oerhms gives.
std::string standardText(int32_t code);

// The error with Oracle's standard text for the code; `detail` fills a "%s" where the message
// has one (ORA-01400, ORA-06550 ...) and is otherwise ignored.
SqlError makeError(int32_t code, std::string_view detail = {});

// Reads "ORA-nnnnn: ..." (as SQLite reports an error raised by our SQL functions) back into an
// error; answers false when the text has no such prefix.
bool errorFromMessage(std::string_view message, SqlError& out);

// ---- the session -------------------------------------------------------------------------

// One per session, owned by the runtime; the SQL functions registered on a connection read it
// at execution time, so changing nlsDateFormat takes effect for statements already compiled.
struct SessionContext {
  std::string user;                         // the session user (upper case), e.g. "SCOTT"
  int64_t userId = 0;                       // that user's number (UID, ALL_USERS.USER_ID)
  std::string nlsDateFormat = "DD-MON-YY";  // set by ALTER SESSION SET NLS_DATE_FORMAT
  // SYSDATE as a stored DATE value; null: the machine's local time.
  std::function<int64_t()> clock;
};

// SYSDATE for a context (its clock, or local time).
int64_t currentDate(const SessionContext& context);

// Registers the SQL functions the emitted text calls (ora_like, ora_to_date, ...). The context
// must outlive the connection. Answers SQLITE_OK or SQLite's error code.
int registerFunctions(sqlite3* db, SessionContext* context);

// ---- the catalogue the runtime implements --------------------------------------------------

enum class ObjectKind { Table, View, Synonym, Procedure, Package, PackageBody, Sequence, Other };

struct CatalogueColumn {
  std::string name;  // Oracle name, e.g. "ENAME"
  OraType type;
};

struct CatalogueObject {
  std::string owner;  // final object after synonyms, e.g. "SCOTT"
  std::string name;   // e.g. "EMP"
  ObjectKind kind = ObjectKind::Table;
  std::string physical;                  // SQLite table or view name, unquoted, e.g. "SCOTT.EMP"
  std::vector<CatalogueColumn> columns;  // in column order (tables and views)
};

// One declaration of a stored function; a package may declare several of one name.
struct FunctionOverload {
  std::vector<OraType> argumentTypes;  // code 0: a type the catalogue did not resolve (any)
  size_t minArguments = 0;             // the arguments without a default
  OraType returnType;
  // PRAGMA RESTRICT_REFERENCES (name, WNDS ...) follows it in its package: SQL may call it.
  bool writesNoDatabase = false;
  size_t index = 0;  // what ora_plsql_function names it by
};

// A stored function SQL may call.
struct CatalogueFunction {
  std::string qualifiedName;  // "OWNER.NAME" or "OWNER.PACKAGE.NAME"
  bool packaged = false;
  std::vector<FunctionOverload> overloads;
};

class Catalogue {
 public:
  virtual ~Catalogue() = default;
  // The object `name` denotes for `user`: with `owner` empty, the user's own object, then a
  // private synonym, then a public synonym; with an owner, that owner's object (or synonym).
  // Synonyms are followed to the table or view. Answers false when there is none or the user
  // may not see it (the front end reports ORA-00942). Names arrive as Oracle spells them
  // (unquoted names already folded to upper case).
  virtual bool findObject(std::string_view user, std::string_view owner, std::string_view name,
                          CatalogueObject& out) = 0;
  // A stored function `user` may call from SQL, named as written (1 to 3 parts, folded):
  // FUNCTION, PACKAGE.FUNCTION, OWNER.FUNCTION or OWNER.PACKAGE.FUNCTION; in the code of
  // `package` (of `user`; may be empty) also its own functions by their name alone, private
  // ones too. The front end chooses the overload and emits
  // ora_plsql_function('<qualifiedName>', <its index>, <1 in a PL/SQL expression, else 0>,
  // arguments...) for it; none by default.
  virtual bool findFunction(std::string_view user, std::string_view package,
                            const std::vector<std::string>& name, CatalogueFunction& out) {
    (void)user;
    (void)package;
    (void)name;
    (void)out;
    return false;
  }
  // The sequence `name` denotes for `user` (own, then private and public synonyms), when the
  // user may select from it; `out.physical` is then the sequence's object number as text.
  virtual bool findSequence(std::string_view user, std::string_view owner, std::string_view name,
                            CatalogueObject& out) {
    (void)user;
    (void)owner;
    (void)name;
    (void)out;
    return false;
  }
};

// ---- parsed statements ---------------------------------------------------------------------

enum class StatementKind {
  Select,
  Insert,
  Update,
  Delete,
  Commit,
  Rollback,
  CreateTable,
  CreateView,
  CreateSynonym,
  CreateUser,
  Grant,
  CreatePackage,
  CreatePackageBody,
  CreateProcedure,
  Drop,
  AlterSessionDateFormat,
  PlsqlCall,
  PlsqlBlock,      // an anonymous block: DECLARE ... BEGIN ... END; the runtime parses `text`
  CreateFunction,  // CREATE [OR REPLACE] FUNCTION: `procedures` holds the one function
  CreateTrigger,   // CREATE [OR REPLACE] TRIGGER: `object` and `sourceLines`; the runtime
                   // reads the rest from the source
  AlterTrigger,    // ALTER TRIGGER name ENABLE | DISABLE: `object`, `enable`
  CreateIndex,
  CreateSequence,
  AlterTable,
  Comment,
  Revoke,
  AlterUser,  // ALTER USER name: `userName`, `password` when IDENTIFIED BY is given
  Truncate,   // TRUNCATE TABLE name: `object`
  Analyze,    // ANALYZE TABLE | INDEX name ...: `object`, `analyzeIndex` (no statistics kept)
  Savepoint,  // SAVEPOINT name: `savepoint`
};

// A qualified name as written: owner may be empty. `part3` only for pkg.proc with owner.
struct QualifiedName {
  std::string owner;
  std::string name;
};

struct ColumnDefinition {
  std::string name;
  OraType type;  // nullable false when NOT NULL or PRIMARY KEY was given
  bool primaryKey = false;
  std::string defaultText;  // DEFAULT expression as written, empty when none
  std::string defaultSql;   // DEFAULT compiled to a constant SQLite expression, or empty
  // ALTER TABLE ... MODIFY: which parts the clause gives (CREATE and ADD give the type).
  bool typeGiven = true;
  bool nullGiven = false;  // NULL or NOT NULL written
  bool defaultGiven = false;
};

// A table or column constraint as written (CREATE TABLE, ALTER TABLE ADD).
struct ConstraintDefinition {
  enum class Kind { PrimaryKey, Unique, Check, ForeignKey, NotNull } kind = Kind::Check;
  std::string name;                            // empty: the system names it (SYS_Cnnnnnn)
  std::vector<std::string> columns;            // key, referencing or NOT NULL columns
  std::string checkText;                       // CHECK: the condition as written
  QualifiedName references;                    // FOREIGN KEY: the parent table
  std::vector<std::string> referencedColumns;  // empty: the parent's primary key
  bool deleteCascade = false;                  // ON DELETE CASCADE
  bool disabled = false;                       // DISABLE written after it
};

// CREATE SEQUENCE options; `has*` false where the option was not written (or NOMAXVALUE ...).
struct SequenceOptions {
  bool hasStart = false, hasMin = false, hasMax = false;
  int64_t start = 0, increment = 1, minValue = 0, maxValue = 0;
  bool cycle = false, order = false;
  int64_t cache = 20;  // 0 for NOCACHE
};

struct IndexColumn {
  std::string name;
  bool descending = false;
};

enum class AlterAction {
  AddColumns,
  ModifyColumns,
  AddConstraints,
  DropConstraint,
  EnableConstraint,
  DisableConstraint,
  PhysicalAttributes,  // PCTFREE, STORAGE ...: accepted, nothing to change here
};

// A PL/SQL argument or record field type: a scalar Oracle type, or a name of a type declared
// in a package header (REF CURSOR or RECORD), as written.
struct PlsqlType {
  enum class Kind { Scalar, Named, RefCursor } kind = Kind::Scalar;
  OraType scalar;           // Kind::Scalar (sizes as declared; arguments have none: 0)
  std::string packageName;  // Kind::Named: "EMP_PKG" of EMP_PKG.EMP_CUR (may be empty)
  std::string owner;        // Kind::Named: owner when written owner.pkg.type
  std::string typeName;     // Kind::Named: "EMP_CUR"
  std::string text;         // the type as written, e.g. "emp_pkg.emp_cur"
};

enum class ArgumentMode { In = 0, Out = 1, InOut = 2 };

struct ArgumentDefinition {
  std::string name;  // upper case unless quoted
  ArgumentMode mode = ArgumentMode::In;
  PlsqlType type;
  bool hasDefault = false;
  std::string defaultText;
};

struct RecordField {
  std::string name;
  PlsqlType type;
};

// A TYPE declared in a package header.
struct TypeDefinition {
  enum class Kind { RefCursor, Record } kind = Kind::RefCursor;
  std::string name;
  std::string returnText;           // REF CURSOR RETURN x, as written (may be empty)
  std::vector<RecordField> fields;  // RECORD
};

// One statement of a procedure body we run: OPEN cursor FOR select, or NULL.
struct BodyStatement {
  enum class Kind { Null, OpenFor } kind = Kind::Null;
  std::string cursorName;  // the argument opened (upper case)
  std::string selectText;  // the SELECT as written, compiled at call time with compileQuery
};

struct ProcedureDefinition {
  std::string name;
  std::vector<ArgumentDefinition> arguments;
  std::vector<BodyStatement> body;  // empty for a declaration in a package header
  std::string sourceText;           // "PROCEDURE name (...) IS ... END;" as written
  bool isFunction = false;          // FUNCTION ... RETURN returnType
  PlsqlType returnType;
  // The body is PL/SQL beyond OPEN ... FOR and NULL (`body` is then empty): the runtime's
  // PL/SQL interpreter reads it from sourceText.
  bool plsqlBody = false;
  size_t sourceLine = 1;  // the line of sourceText's first line in the unit's source
  // A package header's function followed by PRAGMA RESTRICT_REFERENCES (name, WNDS ...).
  bool writesNoDatabase = false;
};

struct PlsqlArgument {
  enum class Kind { Placeholder, Number, Text, Null } kind = Kind::Null;
  std::string value;  // placeholder name without ':' (upper case unless quoted); number text;
                      // text literal with quotes undone
};

enum class DropKind {
  Table,
  View,
  Synonym,
  PublicSynonym,
  Procedure,
  Package,
  PackageBody,
  User,
  Function,
  Trigger,
  Index,
  Sequence,
};

enum class Privilege { Select, Insert, Update, Delete, Execute, All };

struct Statement {
  StatementKind kind = StatementKind::Select;
  std::string text;  // the statement text as given

  // Select / Insert / Update / Delete: compile with compileStatement.
  // CreateTable, CreateView, CreateSynonym, Drop, Grant (object), CreatePackage[Body],
  // CreateProcedure: the object's name (owner empty when not written).
  QualifiedName object;
  bool orReplace = false;

  std::vector<ColumnDefinition> columns;          // CreateTable, AlterTable ADD / MODIFY
  std::vector<ConstraintDefinition> constraints;  // CreateTable, AlterTable ADD
  std::string asQueryText;  // CREATE TABLE ... AS select: the query as written

  // CreateIndex: the index is `object`, on `indexTable`.
  QualifiedName indexTable;
  std::vector<IndexColumn> indexColumns;
  bool unique = false;

  SequenceOptions sequence;  // CreateSequence

  std::string savepoint;  // Savepoint; Rollback TO name (empty: the whole transaction)

  // AlterTable: the table is `object`.
  AlterAction alterAction = AlterAction::AddColumns;
  std::string constraintName;  // DROP / ENABLE / DISABLE CONSTRAINT name
  // DROP / ENABLE / DISABLE PRIMARY KEY or UNIQUE (cols) name the constraint by its kind.
  ConstraintDefinition::Kind constraintKind = ConstraintDefinition::Kind::Check;
  std::vector<std::string> constraintColumns;
  bool constraintByKind = false;

  // Comment: ON TABLE object, or ON COLUMN object.commentColumn.
  std::string commentColumn;
  std::string commentText;
  std::vector<std::string> viewColumnNames;  // CreateView: (a, b) list, empty when not given
  std::string viewQueryText;                 // CreateView: the SELECT as written

  bool isPublic = false;        // CreateSynonym PUBLIC
  QualifiedName synonymTarget;  // CreateSynonym FOR owner.name

  std::string userName;  // CreateUser, Drop USER
  std::string password;  // CreateUser, AlterUser IDENTIFIED BY, as written (not
                         // folded; quotes removed)

  std::vector<Privilege> privileges;          // Grant, Revoke
  std::vector<std::string> grantees;          // Grant TO, Revoke FROM: user names or "PUBLIC"
  std::vector<std::string> grantPasswords;    // Grant ... IDENTIFIED BY: one per grantee
  bool analyzeIndex = false;                  // Analyze INDEX
  std::vector<std::string> systemPrivileges;  // Grant / Revoke without ON: "CONNECT",
                                              // "CREATE SESSION"

  DropKind dropKind = DropKind::Table;  // Drop
  bool cascade = false;                 // DROP USER ... CASCADE, DROP TABLE ... CASCADE CONSTRAINTS
  bool grantOption = false;             // GRANT ... WITH GRANT / ADMIN OPTION

  std::vector<TypeDefinition> types;            // CreatePackage
  std::vector<ProcedureDefinition> procedures;  // CreatePackage (declarations), PackageBody,
                                                // CreateProcedure (one)
  // CreatePackage[Body]: the variables, constants, cursors and exceptions it declares (each
  // as written, with its ';'); a body's initialisation part "BEGIN ... END" as written.
  std::string packageDeclarations;
  std::string packageInitialization;
  std::vector<std::string> sourceLines;  // CreatePackage[Body]/Procedure: the source
                                         // from PACKAGE/PROCEDURE on, one entry per line,
                                         // each with its newline (the last one too)

  std::string dateFormat;  // AlterSessionDateFormat (checked; empty: the format stays)

  bool enable = false;  // AlterTrigger: ENABLE (true) or DISABLE

  // PlsqlCall: BEGIN [owner.][package.]procedure(arguments); END;
  std::vector<std::string> callName;  // 1 to 3 parts, as written (folded)
  std::vector<PlsqlArgument> callArguments;
};

// Reads one statement. A trailing ';' is accepted for SQL statements; the PL/SQL block needs
// its own. Errors: ORA-00900 and the syntax codes.
SqlError parseStatement(std::string_view text, Statement& out);

// ---- compiled queries and DML --------------------------------------------------------------

struct ResultColumn {
  std::string name;  // as Oracle reports it: the alias, the column name, or the expression
                     // text upper-cased without blanks ("COUNT(*)")
  OraType type;
  bool expression = false;  // an expression without an alias (a view needs a name for it)
};

// A name visible inside a procedure's SQL (its arguments), bound at call time.
struct ScopeVariable {
  std::string name;  // upper case
  OraType type;
};

struct CompileOptions {
  // Procedure arguments visible as names (definer's rights: run compileStatement with the
  // owner's context). A name that is not a column resolves to one of these and becomes a bind
  // parameter with that name.
  std::vector<ScopeVariable> variables;
  // The statement is an expression or condition of PL/SQL code (SELECT e FROM SYS.DUAL): the
  // stored functions it calls are called as PL/SQL calls them, so they may change the database
  // and a packaged one needs no PRAGMA RESTRICT_REFERENCES.
  bool plsqlExpression = false;
  // The package whose code the statement is (of the context's user): its functions are called
  // by their name alone.
  std::string package;
  // Placeholders whose values are bound as CHAR or CHARZ (external types 96, 97): they compare with
  // CHAR values blank-padded, as CHAR columns and text literals do.
  std::vector<std::string> charParameters;
};

struct CompiledStatement {
  StatementKind kind = StatementKind::Select;
  std::string sqliteText;             // one SQLite statement
  std::vector<ResultColumn> columns;  // Select: the select list
  // Bind parameters: SQLite parameter ?N is parameters[N-1], the placeholder name as written
  // without ':' (upper-cased unless quoted; ":1" gives "1"); a name used twice is one entry.
  std::vector<std::string> parameters;
  // Objects the statement reads or writes (owner, name after synonyms), for privilege checks
  // and dependency records.
  std::vector<QualifiedName> objects;
  bool usesSequences = false;  // NEXTVAL or CURRVAL appears
  QualifiedName target;        // Insert / Update / Delete: the table written

  // Insert / Update / Delete, for the runtime's row triggers. `rowSource` is a SELECT with the
  // same parameters that yields the rows the statement changes: for INSERT the new values of
  // `writtenColumns` (in their stored form); for UPDATE the rowid, the table's columns as they
  // are, then the new values of `writtenColumns`; for DELETE the rowid and the table's columns.
  std::string rowSource;
  std::vector<std::string> writtenColumns;  // INSERT's column list, UPDATE's SET columns
  std::vector<ResultColumn> targetColumns;  // the table's columns
  std::string targetPhysical;               // the table's SQLite name
  bool singleRowInsert = false;             // INSERT ... VALUES
};

// Compiles a Select, Insert, Update or Delete statement for `context.user`.
SqlError compileStatement(const Statement& statement, Catalogue& catalogue,
                          const SessionContext& context, const CompileOptions& options,
                          CompiledStatement& out);

// Parses and compiles a query text (a view's or an OPEN ... FOR query).
SqlError compileQuery(std::string_view selectText, Catalogue& catalogue,
                      const SessionContext& context, const CompileOptions& options,
                      CompiledStatement& out);

// Compiles a condition on one table's row (a CHECK constraint) to an SQLite expression in
// which the table's columns are written "t1"."NAME". Refuses what a CHECK may not hold:
// subqueries, other tables, sequences, SYSDATE, USER, ROWNUM, bind variables (ORA-02436,
// ORA-02251, ORA-01027 ...).
SqlError compileRowCondition(std::string_view conditionText, const CatalogueObject& table,
                             const SessionContext& context, std::string& sqliteExpression);

// Compiles a DEFAULT expression as written to a constant SQLite expression that gives the
// value in the column type's storage form (what CREATE TABLE's `defaultSql` holds).
SqlError compileDefaultValue(std::string_view text, const OraType& type, std::string& sql);

// Checks a date format for ALTER SESSION and TO_CHAR/TO_DATE (ORA-01821 when invalid).
bool isValidDateFormat(std::string_view format);

// Writes an identifier as an SQLite quoted identifier ("a""b").
std::string quoteIdentifier(std::string_view name);

}  // namespace ociw32::sql

#endif
