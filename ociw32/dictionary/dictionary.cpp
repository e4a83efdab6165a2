// The dictionary views and their descriptions; see dictionary.h.
#include "dictionary.h"

#include <vector>

#include "../src/sqlite_util.h"

namespace ociw32 {
namespace {

using sql::OraType;

// The other helpers go through this one. Fields of ColumnDef not set here keep their defaults.
ColumnDef col(const char* name, OraType type) {
  ColumnDef c;
  c.name = name;
  c.type = type;
  return c;
}
// n is the length the dictionary reports for the column.
ColumnDef vc(const char* name, int32_t n) {
  return col(name, sql::varchar2Type(n));
}
ColumnDef num(const char* name) {
  return col(name, sql::numberType());
}
ColumnDef dt(const char* name) {
  return col(name, sql::dateType());
}
// A LONG has no declared length, hence size 0. It is used for texts such as a column's default, a
// check condition and the SELECT of a view.
ColumnDef lng(const char* name) {
  OraType t;
  t.code = sql::kTypeLong;
  t.size = 0;
  return col(name, t);
}

// One row of the table below. addViews turns it into an SQLite view, a catalogue object, its
// column descriptions and a public synonym.
struct DictionaryView {
  // Without the owner. The object and its public synonym both carry this name, and the SQLite view
  // gets "SYS." in front.
  const char* name;
  // Functions such as OCIW32_USER() in the text run when the view is read, not when it is created.
  // One stored view therefore gives each user their own rows.
  const char* sql;  // the SELECT behind the SQLite view "SYS.name"
  // Recorded in the catalogue apart from the SELECT, and nothing here compares the two. They have
  // to name the same columns in the same order, so a column added to one must be added to the
  // other.
  std::vector<ColumnDef> columns;
};

// Who sees an object: its owner, everyone for PUBLIC's objects, the DBA accounts, and whoever
// holds a grant on it (directly or through PUBLIC).
#define OCIW32_VISIBLE(alias)                                            \
  "(" alias ".OWNER = OCIW32_USER() OR " alias                           \
  ".OWNER = 'PUBLIC' OR OCIW32_IS_DBA() = 1 "                            \
  "OR EXISTS (SELECT 1 FROM \"OCIW32$GRANTS\" G WHERE G.OBJ_ID = " alias \
  ".OBJ_ID "                                                             \
  "AND (G.GRANTEE = OCIW32_USER() OR G.GRANTEE = 'PUBLIC')))"

// Shared by ALL_SEQUENCES and USER_SEQUENCES, and needs the sequence table under the alias S. A
// sequence stored without bounds shows -1e26 and 1e27 instead of null. LAST_NUMBER is the next
// value to be given out. The text stops before FROM, so what follows it has to begin with a space.
#define OCIW32_SEQUENCE_COLUMNS                                                              \
  "coalesce(S.MIN_VALUE, -1e26) AS MIN_VALUE, "                                              \
  "coalesce(S.MAX_VALUE, 1e27) AS MAX_VALUE, "                                               \
  "S.INCREMENT_BY AS INCREMENT_BY, S.CYCLE_FLAG AS CYCLE_FLAG, S.ORDER_FLAG AS ORDER_FLAG, " \
  "S.CACHE_SIZE AS CACHE_SIZE, S.NEXT_VALUE AS LAST_NUMBER"

// Unlike the sequence columns this includes FROM and the joins, so a user of it adds only a WHERE.
// K is the constraint, T its table and R the constraint a foreign key refers to. R is a left join
// because other constraints refer to none, and an inner join would drop them from the view.
#define OCIW32_CONSTRAINT_COLUMNS                                                      \
  "K.OWNER AS OWNER, K.NAME AS CONSTRAINT_NAME, K.TYPE AS CONSTRAINT_TYPE, "           \
  "T.NAME AS TABLE_NAME, K.SEARCH_CONDITION AS SEARCH_CONDITION, R.OWNER AS R_OWNER, " \
  "R.NAME AS R_CONSTRAINT_NAME, K.DELETE_RULE AS DELETE_RULE, K.STATUS AS STATUS "     \
  "FROM \"OCIW32$CONSTRAINTS\" K JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = K.TABLE_ID "  \
  "LEFT JOIN \"OCIW32$CONSTRAINTS\" R ON R.CON_ID = K.R_CON_ID"

// K is the constraint, T its table and C one of its columns. The columns of a check constraint
// (type C) have no order, so their position is null, while the other types show the stored one.
#define OCIW32_CONS_COLUMN_COLUMNS                                                      \
  "K.OWNER AS OWNER, K.NAME AS CONSTRAINT_NAME, T.NAME AS TABLE_NAME, "                 \
  "C.COLUMN_NAME AS COLUMN_NAME, CASE WHEN K.TYPE = 'C' THEN NULL ELSE C.POSITION END " \
  "AS POSITION FROM \"OCIW32$CONS_COLUMNS\" C "                                         \
  "JOIN \"OCIW32$CONSTRAINTS\" K ON K.CON_ID = C.CON_ID "                               \
  "JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = K.TABLE_ID"

// Most names come in pairs. The ALL_ view filters by OCIW32_VISIBLE, the USER_ view by the owner
// alone. The macro is pasted into the SQL text, so its argument must be a quoted alias of a table
// that has OWNER and OBJ_ID. For indexes and constraints the alias is the table's, so whoever may
// see a table sees what belongs to it. USER_TRIGGERS reads the view SYS.ALL_TRIGGERS, so a column
// renamed there has to be renamed here too.
std::vector<DictionaryView> views() {
  // In the column views type code 2 is NUMBER, precision 0 means none was given and scale -127
  // marks a FLOAT. Precision 10 with scale 2 shows 10 and 2, precision 0 shows null for both, and
  // precision 126 with scale -127 shows FLOAT, 126 and a null scale. Roles and system privileges
  // share one table: the names CONNECT, RESOURCE and DBA go to USER_ROLE_PRIVS and the rest to
  // USER_SYS_PRIVS, so a further role has to be added to both lists. Package bodies show only to
  // their owner and the DBA accounts.
  return {
      {"ALL_OBJECTS",
       "SELECT O.OWNER AS OWNER, O.NAME AS OBJECT_NAME, O.OBJ_ID AS OBJECT_ID, "
       "O.TYPE AS OBJECT_TYPE, O.CREATED AS CREATED, O.LAST_DDL AS LAST_DDL_TIME, "
       "O.STATUS AS STATUS FROM \"OCIW32$OBJECTS\" O WHERE "
       "(O.TYPE <> 'PACKAGE BODY' OR O.OWNER = OCIW32_USER() OR OCIW32_IS_DBA() = 1) "
       "AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("OBJECT_NAME", 128), num("OBJECT_ID"), vc("OBJECT_TYPE", 13),
        dt("CREATED"), dt("LAST_DDL_TIME"), vc("STATUS", 7)}},
      {"USER_OBJECTS",
       "SELECT O.NAME AS OBJECT_NAME, O.OBJ_ID AS OBJECT_ID, O.TYPE AS OBJECT_TYPE, "
       "O.CREATED AS CREATED, O.LAST_DDL AS LAST_DDL_TIME, O.STATUS AS STATUS "
       "FROM \"OCIW32$OBJECTS\" O WHERE O.OWNER = OCIW32_USER()",
       {vc("OBJECT_NAME", 128), num("OBJECT_ID"), vc("OBJECT_TYPE", 13), dt("CREATED"),
        dt("LAST_DDL_TIME"), vc("STATUS", 7)}},
      {"ALL_TABLES",
       "SELECT O.OWNER AS OWNER, O.NAME AS TABLE_NAME FROM \"OCIW32$OBJECTS\" O "
       "WHERE O.TYPE = 'TABLE' AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("TABLE_NAME", 30)}},
      {"USER_TABLES",
       "SELECT O.NAME AS TABLE_NAME FROM \"OCIW32$OBJECTS\" O "
       "WHERE O.TYPE = 'TABLE' AND O.OWNER = OCIW32_USER()",
       {vc("TABLE_NAME", 30)}},
      {"ALL_TAB_COLUMNS",
       "SELECT O.OWNER AS OWNER, O.NAME AS TABLE_NAME, C.NAME AS COLUMN_NAME, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.SCALE = -127 THEN 'FLOAT' ELSE C.DATA_TYPE END "
       "AS DATA_TYPE, C.DATA_LENGTH AS DATA_LENGTH, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.PREC <> 0 THEN C.PREC END AS DATA_PRECISION, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.PREC <> 0 AND C.SCALE <> -127 THEN C.SCALE END "
       "AS DATA_SCALE, C.NULLABLE AS NULLABLE, C.COLUMN_ID AS COLUMN_ID, "
       "C.DATA_DEFAULT AS DATA_DEFAULT "
       "FROM \"OCIW32$OBJECTS\" O JOIN \"OCIW32$COLUMNS\" C ON C.OBJ_ID = O.OBJ_ID "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30), vc("DATA_TYPE", 9),
        num("DATA_LENGTH"), num("DATA_PRECISION"), num("DATA_SCALE"), vc("NULLABLE", 1),
        num("COLUMN_ID"), lng("DATA_DEFAULT")}},
      {"USER_TAB_COLUMNS",
       "SELECT O.NAME AS TABLE_NAME, C.NAME AS COLUMN_NAME, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.SCALE = -127 THEN 'FLOAT' ELSE C.DATA_TYPE END "
       "AS DATA_TYPE, C.DATA_LENGTH AS DATA_LENGTH, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.PREC <> 0 THEN C.PREC END AS DATA_PRECISION, "
       "CASE WHEN C.TYPE_CODE = 2 AND C.PREC <> 0 AND C.SCALE <> -127 THEN C.SCALE END "
       "AS DATA_SCALE, C.NULLABLE AS NULLABLE, C.COLUMN_ID AS COLUMN_ID, "
       "C.DATA_DEFAULT AS DATA_DEFAULT "
       "FROM \"OCIW32$OBJECTS\" O JOIN \"OCIW32$COLUMNS\" C ON C.OBJ_ID = O.OBJ_ID "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND O.OWNER = OCIW32_USER()",
       {vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30), vc("DATA_TYPE", 9), num("DATA_LENGTH"),
        num("DATA_PRECISION"), num("DATA_SCALE"), vc("NULLABLE", 1), num("COLUMN_ID"),
        lng("DATA_DEFAULT")}},
      {"USER_SYS_PRIVS",
       "SELECT P.GRANTEE AS USERNAME, P.PRIVILEGE AS PRIVILEGE, P.ADMIN_OPTION AS ADMIN_OPTION "
       "FROM \"OCIW32$SYS_PRIVS\" P WHERE P.PRIVILEGE NOT IN ('CONNECT', 'RESOURCE', 'DBA') "
       "AND (P.GRANTEE = OCIW32_USER() OR P.GRANTEE = 'PUBLIC')",
       {vc("USERNAME", 30), vc("PRIVILEGE", 40), vc("ADMIN_OPTION", 3)}},
      {"USER_ROLE_PRIVS",
       "SELECT P.GRANTEE AS USERNAME, P.PRIVILEGE AS GRANTED_ROLE, P.ADMIN_OPTION AS ADMIN_OPTION, "
       "'YES' AS DEFAULT_ROLE, 'NO' AS OS_GRANTED "
       "FROM \"OCIW32$SYS_PRIVS\" P WHERE P.PRIVILEGE IN ('CONNECT', 'RESOURCE', 'DBA') "
       "AND (P.GRANTEE = OCIW32_USER() OR P.GRANTEE = 'PUBLIC')",
       {vc("USERNAME", 30), vc("GRANTED_ROLE", 30), vc("ADMIN_OPTION", 3), vc("DEFAULT_ROLE", 3),
        vc("OS_GRANTED", 3)}},
      {"ALL_SYNONYMS",
       "SELECT O.OWNER AS OWNER, O.NAME AS SYNONYM_NAME, S.TABLE_OWNER AS TABLE_OWNER, "
       "S.TABLE_NAME AS TABLE_NAME, S.DB_LINK AS DB_LINK "
       "FROM \"OCIW32$OBJECTS\" O JOIN \"OCIW32$SYNONYMS\" S ON S.OBJ_ID = O.OBJ_ID "
       "WHERE " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("SYNONYM_NAME", 30), vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30),
        vc("DB_LINK", 128)}},
      {"ALL_SOURCE",
       "SELECT O.OWNER AS OWNER, O.NAME AS NAME, O.TYPE AS TYPE, S.LINE AS LINE, "
       "S.TEXT AS TEXT FROM \"OCIW32$OBJECTS\" O JOIN \"OCIW32$SOURCE\" S ON S.OBJ_ID = O.OBJ_ID "
       "WHERE (O.TYPE <> 'PACKAGE BODY' OR O.OWNER = OCIW32_USER() OR OCIW32_IS_DBA() = 1) "
       "AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("NAME", 30), vc("TYPE", 12), num("LINE"), vc("TEXT", 2000)}},
      {"ALL_TRIGGERS",
       "SELECT O.OWNER AS OWNER, O.NAME AS TRIGGER_NAME, T.TRIGGER_TYPE AS TRIGGER_TYPE, "
       "T.TRIGGERING_EVENT AS TRIGGERING_EVENT, T.TABLE_OWNER AS TABLE_OWNER, "
       "T.TABLE_NAME AS TABLE_NAME, T.REFERENCING_NAMES AS REFERENCING_NAMES, "
       "T.WHEN_CLAUSE AS WHEN_CLAUSE, T.STATUS AS STATUS, T.DESCRIPTION AS DESCRIPTION "
       "FROM \"OCIW32$OBJECTS\" O JOIN \"OCIW32$TRIGGERS\" T ON T.OBJ_ID = O.OBJ_ID "
       "WHERE O.OWNER = OCIW32_USER() OR OCIW32_IS_DBA() = 1 OR T.TABLE_OWNER = OCIW32_USER()",
       {vc("OWNER", 30), vc("TRIGGER_NAME", 30), vc("TRIGGER_TYPE", 16), vc("TRIGGERING_EVENT", 26),
        vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30), vc("REFERENCING_NAMES", 87),
        vc("WHEN_CLAUSE", 2000), vc("STATUS", 8), vc("DESCRIPTION", 2000)}},
      {"USER_TRIGGERS",
       "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT, TABLE_OWNER, TABLE_NAME, "
       "REFERENCING_NAMES, WHEN_CLAUSE, STATUS, DESCRIPTION FROM \"SYS.ALL_TRIGGERS\" "
       "WHERE OWNER = OCIW32_USER()",
       {vc("TRIGGER_NAME", 30), vc("TRIGGER_TYPE", 16), vc("TRIGGERING_EVENT", 26),
        vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30), vc("REFERENCING_NAMES", 87),
        vc("WHEN_CLAUSE", 2000), vc("STATUS", 8), vc("DESCRIPTION", 2000)}},
      {"ALL_INDEXES",
       "SELECT O.OWNER AS OWNER, O.NAME AS INDEX_NAME, T.OWNER AS TABLE_OWNER, "
       "T.NAME AS TABLE_NAME, 'TABLE' AS TABLE_TYPE, I.UNIQUENESS AS UNIQUENESS, "
       "'VALID' AS STATUS FROM \"OCIW32$INDEXES\" I JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = "
       "I.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = I.TABLE_ID WHERE " OCIW32_VISIBLE("T"),
       {vc("OWNER", 30), vc("INDEX_NAME", 30), vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30),
        vc("TABLE_TYPE", 11), vc("UNIQUENESS", 9), vc("STATUS", 8)}},
      {"USER_INDEXES",
       "SELECT O.NAME AS INDEX_NAME, T.OWNER AS TABLE_OWNER, T.NAME AS TABLE_NAME, "
       "'TABLE' AS TABLE_TYPE, I.UNIQUENESS AS UNIQUENESS, 'VALID' AS STATUS "
       "FROM \"OCIW32$INDEXES\" I JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = I.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = I.TABLE_ID WHERE O.OWNER = OCIW32_USER()",
       {vc("INDEX_NAME", 30), vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30), vc("TABLE_TYPE", 11),
        vc("UNIQUENESS", 9), vc("STATUS", 8)}},
      {"ALL_IND_COLUMNS",
       "SELECT O.OWNER AS INDEX_OWNER, O.NAME AS INDEX_NAME, T.OWNER AS TABLE_OWNER, "
       "T.NAME AS TABLE_NAME, C.COLUMN_NAME AS COLUMN_NAME, C.POSITION AS COLUMN_POSITION, "
       "TC.DATA_LENGTH AS COLUMN_LENGTH, C.DESCEND AS DESCEND "
       "FROM \"OCIW32$IND_COLUMNS\" C JOIN \"OCIW32$INDEXES\" I ON I.OBJ_ID = C.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = I.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = I.TABLE_ID "
       "LEFT JOIN \"OCIW32$COLUMNS\" TC ON TC.OBJ_ID = I.TABLE_ID AND TC.NAME = C.COLUMN_NAME "
       "WHERE " OCIW32_VISIBLE("T"),
       {vc("INDEX_OWNER", 30), vc("INDEX_NAME", 30), vc("TABLE_OWNER", 30), vc("TABLE_NAME", 30),
        vc("COLUMN_NAME", 30), num("COLUMN_POSITION"), num("COLUMN_LENGTH"), vc("DESCEND", 4)}},
      {"USER_IND_COLUMNS",
       "SELECT O.NAME AS INDEX_NAME, T.NAME AS TABLE_NAME, C.COLUMN_NAME AS COLUMN_NAME, "
       "C.POSITION AS COLUMN_POSITION, TC.DATA_LENGTH AS COLUMN_LENGTH, C.DESCEND AS DESCEND "
       "FROM \"OCIW32$IND_COLUMNS\" C JOIN \"OCIW32$INDEXES\" I ON I.OBJ_ID = C.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = I.OBJ_ID "
       "JOIN \"OCIW32$OBJECTS\" T ON T.OBJ_ID = I.TABLE_ID "
       "LEFT JOIN \"OCIW32$COLUMNS\" TC ON TC.OBJ_ID = I.TABLE_ID AND TC.NAME = C.COLUMN_NAME "
       "WHERE O.OWNER = OCIW32_USER()",
       {vc("INDEX_NAME", 30), vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30), num("COLUMN_POSITION"),
        num("COLUMN_LENGTH"), vc("DESCEND", 4)}},
      {"ALL_SEQUENCES",
       "SELECT O.OWNER AS SEQUENCE_OWNER, O.NAME AS SEQUENCE_NAME, " OCIW32_SEQUENCE_COLUMNS
       " FROM \"OCIW32$SEQUENCES\" S JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = S.OBJ_ID "
       "WHERE " OCIW32_VISIBLE("O"),
       {vc("SEQUENCE_OWNER", 30), vc("SEQUENCE_NAME", 30), num("MIN_VALUE"), num("MAX_VALUE"),
        num("INCREMENT_BY"), vc("CYCLE_FLAG", 1), vc("ORDER_FLAG", 1), num("CACHE_SIZE"),
        num("LAST_NUMBER")}},
      {"USER_SEQUENCES",
       "SELECT O.NAME AS SEQUENCE_NAME, " OCIW32_SEQUENCE_COLUMNS
       " FROM \"OCIW32$SEQUENCES\" S JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = S.OBJ_ID "
       "WHERE O.OWNER = OCIW32_USER()",
       {vc("SEQUENCE_NAME", 30), num("MIN_VALUE"), num("MAX_VALUE"), num("INCREMENT_BY"),
        vc("CYCLE_FLAG", 1), vc("ORDER_FLAG", 1), num("CACHE_SIZE"), num("LAST_NUMBER")}},
      {"ALL_CONSTRAINTS",
       "SELECT " OCIW32_CONSTRAINT_COLUMNS " WHERE " OCIW32_VISIBLE("T"),
       {vc("OWNER", 30), vc("CONSTRAINT_NAME", 30), vc("CONSTRAINT_TYPE", 1), vc("TABLE_NAME", 30),
        lng("SEARCH_CONDITION"), vc("R_OWNER", 30), vc("R_CONSTRAINT_NAME", 30),
        vc("DELETE_RULE", 9), vc("STATUS", 8)}},
      {"USER_CONSTRAINTS",
       "SELECT " OCIW32_CONSTRAINT_COLUMNS " WHERE K.OWNER = OCIW32_USER()",
       {vc("OWNER", 30), vc("CONSTRAINT_NAME", 30), vc("CONSTRAINT_TYPE", 1), vc("TABLE_NAME", 30),
        lng("SEARCH_CONDITION"), vc("R_OWNER", 30), vc("R_CONSTRAINT_NAME", 30),
        vc("DELETE_RULE", 9), vc("STATUS", 8)}},
      {"ALL_CONS_COLUMNS",
       "SELECT " OCIW32_CONS_COLUMN_COLUMNS " WHERE " OCIW32_VISIBLE("T"),
       {vc("OWNER", 30), vc("CONSTRAINT_NAME", 30), vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30),
        num("POSITION")}},
      {"USER_CONS_COLUMNS",
       "SELECT " OCIW32_CONS_COLUMN_COLUMNS " WHERE K.OWNER = OCIW32_USER()",
       {vc("OWNER", 30), vc("CONSTRAINT_NAME", 30), vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30),
        num("POSITION")}},
      {"ALL_TAB_COMMENTS",
       "SELECT O.OWNER AS OWNER, O.NAME AS TABLE_NAME, O.TYPE AS TABLE_TYPE, "
       "M.COMMENTS AS COMMENTS FROM \"OCIW32$OBJECTS\" O LEFT JOIN \"OCIW32$COMMENTS\" M "
       "ON M.OBJ_ID = O.OBJ_ID AND M.COLUMN_NAME = '' "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("TABLE_NAME", 30), vc("TABLE_TYPE", 11), vc("COMMENTS", 2000)}},
      {"USER_TAB_COMMENTS",
       "SELECT O.NAME AS TABLE_NAME, O.TYPE AS TABLE_TYPE, M.COMMENTS AS COMMENTS "
       "FROM \"OCIW32$OBJECTS\" O LEFT JOIN \"OCIW32$COMMENTS\" M "
       "ON M.OBJ_ID = O.OBJ_ID AND M.COLUMN_NAME = '' "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND O.OWNER = OCIW32_USER()",
       {vc("TABLE_NAME", 30), vc("TABLE_TYPE", 11), vc("COMMENTS", 2000)}},
      {"ALL_COL_COMMENTS",
       "SELECT O.OWNER AS OWNER, O.NAME AS TABLE_NAME, C.NAME AS COLUMN_NAME, "
       "M.COMMENTS AS COMMENTS FROM \"OCIW32$OBJECTS\" O "
       "JOIN \"OCIW32$COLUMNS\" C ON C.OBJ_ID = O.OBJ_ID LEFT JOIN \"OCIW32$COMMENTS\" M "
       "ON M.OBJ_ID = O.OBJ_ID AND M.COLUMN_NAME = C.NAME "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30), vc("COMMENTS", 2000)}},
      {"USER_COL_COMMENTS",
       "SELECT O.NAME AS TABLE_NAME, C.NAME AS COLUMN_NAME, M.COMMENTS AS COMMENTS "
       "FROM \"OCIW32$OBJECTS\" O "
       "JOIN \"OCIW32$COLUMNS\" C ON C.OBJ_ID = O.OBJ_ID LEFT JOIN \"OCIW32$COMMENTS\" M "
       "ON M.OBJ_ID = O.OBJ_ID AND M.COLUMN_NAME = C.NAME "
       "WHERE O.TYPE IN ('TABLE', 'VIEW') AND O.OWNER = OCIW32_USER()",
       {vc("TABLE_NAME", 30), vc("COLUMN_NAME", 30), vc("COMMENTS", 2000)}},
      {"ALL_VIEWS",
       "SELECT O.OWNER AS OWNER, O.NAME AS VIEW_NAME, length(V.TEXT) AS TEXT_LENGTH, "
       "V.TEXT AS TEXT FROM \"OCIW32$VIEWS\" V JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = V.OBJ_ID "
       "WHERE " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("VIEW_NAME", 30), num("TEXT_LENGTH"), lng("TEXT")}},
      {"USER_VIEWS",
       "SELECT O.NAME AS VIEW_NAME, length(V.TEXT) AS TEXT_LENGTH, V.TEXT AS TEXT "
       "FROM \"OCIW32$VIEWS\" V JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = V.OBJ_ID "
       "WHERE O.OWNER = OCIW32_USER()",
       {vc("VIEW_NAME", 30), num("TEXT_LENGTH"), lng("TEXT")}},
      {"ALL_ARGUMENTS",
       "SELECT O.OWNER AS OWNER, CASE WHEN A.PROCEDURE_NAME = '' THEN O.NAME "
       "ELSE A.PROCEDURE_NAME END AS OBJECT_NAME, CASE WHEN A.PROCEDURE_NAME = '' THEN NULL "
       "ELSE O.NAME END AS PACKAGE_NAME, O.OBJ_ID AS OBJECT_ID, "
       "CASE WHEN A.OVERLOAD = 0 THEN NULL ELSE A.OVERLOAD END AS OVERLOAD, "
       "A.ARGUMENT_NAME AS ARGUMENT_NAME, A.POSITION AS POSITION, A.SEQUENCE AS SEQUENCE, "
       "A.DATA_LEVEL AS DATA_LEVEL, CASE A.TYPE_CODE WHEN 1 THEN 'VARCHAR2' WHEN 2 THEN 'NUMBER' "
       "WHEN 8 THEN 'LONG' WHEN 11 THEN 'ROWID' WHEN 12 THEN 'DATE' WHEN 23 THEN 'RAW' "
       "WHEN 24 THEN 'LONG RAW' WHEN 96 THEN 'CHAR' WHEN 102 THEN 'REF CURSOR' "
       "WHEN 250 THEN 'PL/SQL RECORD' WHEN 106 THEN 'MLSLABEL' END AS DATA_TYPE, "
       "CASE A.IN_OUT WHEN 0 THEN 'IN' WHEN 1 THEN 'OUT' ELSE 'IN/OUT' END AS IN_OUT, "
       "CASE WHEN A.DATA_LENGTH = 0 THEN NULL ELSE A.DATA_LENGTH END AS DATA_LENGTH, "
       "CASE WHEN A.DATA_PRECISION = 0 THEN NULL ELSE A.DATA_PRECISION END AS DATA_PRECISION, "
       "CASE WHEN A.TYPE_CODE = 2 AND A.DATA_PRECISION <> 0 THEN A.DATA_SCALE END AS DATA_SCALE, "
       "CASE WHEN A.RADIX = 0 THEN NULL ELSE A.RADIX END AS RADIX "
       "FROM \"OCIW32$ARGUMENTS\" A JOIN \"OCIW32$OBJECTS\" O ON O.OBJ_ID = A.OBJ_ID "
       "WHERE O.TYPE <> 'PACKAGE BODY' AND " OCIW32_VISIBLE("O"),
       {vc("OWNER", 30), vc("OBJECT_NAME", 30), vc("PACKAGE_NAME", 30), num("OBJECT_ID"),
        vc("OVERLOAD", 40), vc("ARGUMENT_NAME", 30), num("POSITION"), num("SEQUENCE"),
        num("DATA_LEVEL"), vc("DATA_TYPE", 14), vc("IN_OUT", 6), num("DATA_LENGTH"),
        num("DATA_PRECISION"), num("DATA_SCALE"), num("RADIX")}},
      {"ALL_USERS",
       "SELECT NAME AS USERNAME, USER_ID AS USER_ID, CREATED AS CREATED FROM \"OCIW32$USERS\"",
       {vc("USERNAME", 30), num("USER_ID"), dt("CREATED")}},
      {"PRODUCT_COMPONENT_VERSION",
       "SELECT PRODUCT AS PRODUCT, VERSION AS VERSION, STATUS AS STATUS "
       "FROM \"OCIW32$PRODUCTS\" ORDER BY SEQ",
       {vc("PRODUCT", 64), vc("VERSION", 64), vc("STATUS", 64)}},
  };
}

// The store receives the hash and not the password. The iteration count comes from the store, and
// createDictionary writes that setting before it adds the first user.
OraError addUser(CatalogueStore& store, const std::string& name, const std::string& password) {
  PasswordHash hash;
  // Without a hash no user row is written, and the caller gets an internal error.
  if (!makePasswordHash(password, store.hashIterations(), hash)) {
    return OraError(600, "ORA-00600: internal error code, arguments: [password hash]");
  }
  return store.insertUser(name, hash);
}

// Opens an object of SYS to everyone: a SELECT grant to PUBLIC, and a public synonym so that the
// name works without "SYS." in front. id must belong to an object that is already in the
// catalogue.
OraError addPublic(CatalogueStore& store, int64_t id, const std::string& name) {
  // An OraError tests true when it holds an error, so each step of this form returns the first
  // failure and skips the rest.
  if (OraError e = store.insertGrant(id, "PUBLIC", "SELECT", "SYS"))
    return e;
  ObjectRow syn;
  syn.owner = "PUBLIC";
  syn.name = name;
  syn.type = "SYNONYM";
  // A synonym is an object of its own with a second row for its target. insertObject has to fill
  // in syn.id, because the row written next is tied to it.
  if (OraError e = store.insertObject(syn))
    return e;
  return store.insertSynonym(syn.id, "SYS", name);
}

// The products a server of this version reports, as Oracle 7 lists them.
OraError addProducts(CatalogueStore& store, const std::string& version) {
  // The version needs a period, which createDictionary has checked. "7.3.4.0.0" gives the major
  // number "7".
  std::string major = version.substr(0, version.find('.'));
  std::string rest = version.substr(version.find('.') + 1);  // "3.4.0.0"
  // For "7.3.4.0.0" PL/SQL is "2.3.4.0.0", since its major number was 2 beside server 7. From 8 on
  // it equals the server's: "8.0.5" stays "8.0.5".
  std::string plsql = (major == "7" ? "2." : major + ".") + rest;
  struct Row {
    std::string product, version;
  };
  // With "7.3.4.0.0" the first two rows show "3.3.4.0.0" and the third is "Oracle7 Server" with
  // the version itself.
  std::vector<Row> rows = {{"CORE", "3." + rest},
                           {"NLSRTL", "3." + rest},
                           {"Oracle" + major + " Server", version},
                           {"PL/SQL", plsql},
                           {"TNS for Linux: ", plsql}};
  // PRODUCT_COMPONENT_VERSION sorts by this number, so the products are listed in the order above,
  // starting at 1.
  int64_t seq = 0;
  for (const Row& r : rows) {
    Stmt s(store.db(),
           "INSERT INTO \"OCIW32$PRODUCTS\"(SEQ, PRODUCT, VERSION, STATUS) "
           "VALUES(?1, ?2, ?3, 'Production')");
    s.bind(1, ++seq).bind(2, r.product).bind(3, r.version);
    if (OraError e = runStmt(s))
      return e;
  }
  return {};
}

// The dictionary views the database does not have yet, with their public synonyms.
OraError addViews(CatalogueStore& store) {
  for (const DictionaryView& v : views()) {
    // This lets the function run on a database that already has some of the views. An existing
    // view is not touched, so a changed SELECT or column list in views() does not reach it from
    // here.
    if (store.findObject("SYS", v.name, "VIEW"))
      continue;
    ObjectRow row;
    row.owner = "SYS";
    row.name = v.name;
    row.type = "VIEW";
    // "SYS.ALL_OBJECTS" is a single SQLite name with a period in it, not a schema and a name. It
    // has to be quoted wherever it stands in SQL, or SQLite would look for a database called SYS.
    row.physical = std::string("SYS.") + v.name;
    std::string ddl = "CREATE VIEW " + quoteIdent(row.physical) + " AS " + v.sql;
    if (OraError e = execSql(store.db(), ddl.c_str()))
      return e;
    // Fills in row.id, which the column descriptions and the grant below need.
    if (OraError e = store.insertObject(row))
      return e;
    if (OraError e = store.insertColumns(row.id, v.columns))
      return e;
    if (OraError e = addPublic(store, row.id, v.name))
      return e;
  }
  return {};
}

}  // namespace

// Brings a catalogue of format 1 or 2 up to the current one in a single transaction, so it is
// either wholly upgraded or left as it was. With another format nothing is changed and the empty
// transaction is committed.
OraError upgradeDictionary(CatalogueStore& store) {
  sqlite3* db = store.db();
  // IMMEDIATE takes the write lock at once. The format is then read under the lock, so two
  // processes opening the same database cannot both find it old and upgrade it side by side.
  if (OraError e = execSql(db, "BEGIN IMMEDIATE"))
    return e;
  // From here on errors are collected in e instead of returned, because the open transaction has
  // to be rolled back first.
  OraError e;
  std::string format = store.setting("FORMAT");
  if (format == "1" || format == "2") {
    // The tables come before the views, whose SELECTs read from them.
    e = store.addSchemaTables();
    if (!e)
      e = addViews(store);
    // Users of the first format could log on and create objects without grants; they keep that.
    if (!e && format == "1") {
      // Pairs every user except SYS and SYSTEM with both roles, so three such users get six rows.
      // OR IGNORE passes over a row that breaks a uniqueness rule, such as a grant already there,
      // instead of failing the upgrade.
      e = execSql(db,
                  "INSERT OR IGNORE INTO \"OCIW32$SYS_PRIVS\"(GRANTEE, PRIVILEGE, ADMIN_OPTION) "
                  "SELECT NAME, R.ROLE, 'NO' FROM \"OCIW32$USERS\", "
                  "(SELECT 'CONNECT' AS ROLE UNION ALL SELECT 'RESOURCE') R "
                  "WHERE NAME NOT IN ('SYS', 'SYSTEM')");
    }
    // Written last, and only when all steps before it worked.
    if (!e)
      e = store.setSetting("FORMAT", kCatalogueFormat);
  }
  if (e) {
    // The result of the rollback is not looked at, so that the caller gets the error that caused
    // it.
    execSql(db, "ROLLBACK");
    return e;
  }
  return execSql(db, "COMMIT");
}

bool isValidServerVersion(const std::string& version) {
  // digits separated by single periods, at least "7.3", the first number 7 or more
  if (version.empty() || version.size() > 30)
    return false;
  // parts counts the numbers seen so far, and digit tells whether the current one has a digit yet.
  int parts = 1;
  bool digit = false;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      // A period is accepted only after a digit, which refuses ".7" and "7..3".
      digit = true;
    } else if (c == '.' && digit) {
      digit = false;
      ++parts;
    } else {
      return false;
    }
  }
  // A missing digit here means the text ends in a period, as "7." does. A single number such as
  // "8" fails on the count of parts.
  if (!digit || parts < 2)
    return false;
  // Compared as a number, not as text, so "10.2" passes although "1" sorts before "7". "6.5" is
  // refused.
  return std::stoi(version.substr(0, version.find('.'))) >= 7;
}

// Fills a new database: schema, settings, products, the two administrators, the views, then the
// tables DUAL and HELP. Each step relies on the ones before it, and the first error ends the work.
// Unlike upgradeDictionary it begins no transaction itself, so after an error the earlier steps
// are not undone here.
OraError createDictionary(CatalogueStore& store, const std::string& sysPassword,
                          const std::string& systemPassword, const std::string& serverVersion) {
  // The version and both passwords are checked before anything is written, so a wrong argument
  // leaves the database as it was.
  if (!isValidServerVersion(serverVersion)) {
    return OraError(2248, "ORA-02248: invalid server version '" + serverVersion + "'");
  }
  // 1005 is Oracle's error for a null password.
  if (sysPassword.empty() || systemPassword.empty())
    return OraError(1005);
  // Creates the catalogue tables, which all later steps write to.
  if (OraError e = store.createSchema())
    return e;
  if (OraError e = store.setSetting("SERVER_VERSION", serverVersion))
    return e;
  // A new catalogue starts in the current format, the same value that upgradeDictionary sets at
  // its end.
  if (OraError e = store.setSetting("FORMAT", kCatalogueFormat))
    return e;
  // Stored in the database, so the count stays with the hashes made from it. It has to be there
  // before the first addUser.
  if (OraError e = store.setSetting(kHashIterationsSetting, std::to_string(defaultIterations())))
    return e;
  if (OraError e = addProducts(store, serverVersion))
    return e;
  if (OraError e = addUser(store, "SYS", sysPassword))
    return e;
  if (OraError e = addUser(store, "SYSTEM", systemPassword))
    return e;

  // The same function serves the upgrade, so a view added to views() reaches new and upgraded
  // databases alike.
  if (OraError e = addViews(store))
    return e;

  // DUAL has exactly one row, which is what makes a SELECT of an expression from it return one
  // record.
  ObjectRow dual;
  dual.owner = "SYS";
  dual.name = "DUAL";
  dual.type = "TABLE";
  dual.physical = "SYS.DUAL";
  // Table and row are created by two statements in one text. The column is declared from the same
  // VARCHAR2(1) type that the catalogue records for it below.
  std::string ddl = std::string("CREATE TABLE \"SYS.DUAL\"(\"DUMMY\" ") +
                    sql::physicalDeclaration(sql::varchar2Type(1)) +
                    "); INSERT INTO \"SYS.DUAL\" VALUES('X');";
  if (OraError e = execSql(store.db(), ddl.c_str()))
    return e;
  // As with the views, the SQLite table comes first and the catalogue rows follow. insertObject
  // fills in dual.id for the two steps after it.
  if (OraError e = store.insertObject(dual))
    return e;
  if (OraError e = store.insertColumns(dual.id, {vc("DUMMY", 1)}))
    return e;
  if (OraError e = addPublic(store, dual.id, "DUAL"))
    return e;

  // SYSTEM's own table, as Oracle 7 ships it for SQL*Plus's HELP (empty here).
  ObjectRow help;
  help.owner = "SYSTEM";
  help.name = "HELP";
  help.type = "TABLE";
  help.physical = "SYSTEM.HELP";
  // TOPIC and SEQ may not be null, which the short helpers cannot express. A small function run on
  // the spot changes the type before it goes to col.
  std::vector<ColumnDef> helpColumns = {col("TOPIC",
                                            [] {
                                              sql::OraType t = sql::varchar2Type(50);
                                              t.nullable = false;
                                              return t;
                                            }()),
                                        col("SEQ",
                                            [] {
                                              sql::OraType t = sql::numberType();
                                              t.nullable = false;
                                              return t;
                                            }()),
                                        vc("INFO", 80)};
  // The statement is built from helpColumns, the list that is also recorded in the catalogue, so
  // the table and its description cannot drift apart.
  ddl = "CREATE TABLE \"SYSTEM.HELP\"(";
  for (size_t i = 0; i < helpColumns.size(); ++i) {
    // The comma goes in front of each column but the first, so none is left at the end.
    if (i > 0)
      ddl += ", ";
    ddl += quoteIdent(helpColumns[i].name) + " " + sql::physicalDeclaration(helpColumns[i].type);
  }
  ddl += ")";
  if (OraError e = execSql(store.db(), ddl.c_str()))
    return e;
  if (OraError e = store.insertObject(help))
    return e;
  if (OraError e = store.insertColumns(help.id, helpColumns))
    return e;
  // Everyone may read the table, and through this grant it also shows in their ALL_ views. There
  // is no public synonym as there is for DUAL, so other users write SYSTEM.HELP.
  return store.insertGrant(help.id, "PUBLIC", "SELECT", "SYSTEM");
}

}  // namespace ociw32
