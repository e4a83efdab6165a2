# SQLite for the Win32 build: the amalgamation that scripts/win32-prepare.sh generates from
# Debian's sqlite3 source package (the version of the native libsqlite3-dev), compiled here
# into a static library. Provides the same names as CMake's own FindSQLite3: the target
# SQLite::SQLite3 and SQLite3_FOUND, SQLite3_INCLUDE_DIRS, SQLite3_LIBRARIES, SQLite3_VERSION.
set(_xo_sqlite_dir ${XO_WIN32_DEPS}/sqlite)

if(NOT TARGET SQLite::SQLite3 AND EXISTS ${_xo_sqlite_dir}/sqlite3.c)
  add_library(xo_sqlite3 STATIC ${_xo_sqlite_dir}/sqlite3.c)
  target_include_directories(xo_sqlite3 SYSTEM PUBLIC ${_xo_sqlite_dir})
  # Debian's compile options where they change what SQL does, so both builds behave alike.
  # SQLITE_ENABLE_UPDATE_DELETE_LIMIT is left out: it needs a regenerated parser.
  target_compile_definitions(xo_sqlite3 PRIVATE
    SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
    SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
    SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
    SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS
    SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25
    SQLITE_ENABLE_PREUPDATE_HOOK SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB
    SQLITE_MAX_VARIABLE_NUMBER=250000)
  target_compile_options(xo_sqlite3 PRIVATE -O2 -fno-strict-aliasing -w)
  set_target_properties(xo_sqlite3 PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  add_library(SQLite::SQLite3 ALIAS xo_sqlite3)
endif()

if(EXISTS ${_xo_sqlite_dir}/sqlite3.h)
  file(STRINGS ${_xo_sqlite_dir}/sqlite3.h _xo_sqlite_version_line
       REGEX "^#define SQLITE_VERSION +\"[^\"]+\"")
  string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" SQLite3_VERSION "${_xo_sqlite_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SQLite3
  REQUIRED_VARS _xo_sqlite_dir SQLite3_VERSION
  VERSION_VAR SQLite3_VERSION
  REASON_FAILURE_MESSAGE "run scripts/win32-prepare.sh to generate ${_xo_sqlite_dir}/sqlite3.c")
if(SQLite3_FOUND)
  set(SQLite3_INCLUDE_DIRS ${_xo_sqlite_dir})
  set(SQLite3_LIBRARIES SQLite::SQLite3)
endif()
