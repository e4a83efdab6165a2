// The data dictionary of a new database: SYS's views over the physical catalogue (ALL_OBJECTS,
// ALL_TABLES, USER_TABLES, ALL_TAB_COLUMNS, ALL_SYNONYMS, ALL_SOURCE, ALL_USERS,
// USER_OBJECTS, PRODUCT_COMPONENT_VERSION), the table DUAL, the users SYS and SYSTEM (with
// SYSTEM's table HELP), and the public synonyms that make every view reachable without the SYS
// prefix.
//
// The views filter by the session's user through the SQL functions OCIW32_USER() and
// OCIW32_IS_DBA(), which every connection registers, so one view serves every session.
#ifndef OCIW32_DICTIONARY_DICTIONARY_H
#define OCIW32_DICTIONARY_DICTIONARY_H

#include <string>

#include "../src/catalogue_store.h"

namespace ociw32 {

constexpr const char* kDefaultServerVersion = "7.3.4.0.0";

// The catalogue's format: "2" adds indexes, sequences, constraints, comments, view texts and
// system privileges to the first, "3" triggers.
constexpr const char* kCatalogueFormat = "3";

// Fills a new, empty database. The server version must look like "7.3.4.0.0".
OraError createDictionary(CatalogueStore& store, const std::string& sysPassword,
                          const std::string& systemPassword, const std::string& serverVersion);

bool isValidServerVersion(const std::string& version);

// Brings a database of an earlier format to the current one (its new tables and views; users
// of the first format keep the rights they had: CONNECT and RESOURCE). Nothing to do for a
// current one.
OraError upgradeDictionary(CatalogueStore& store);

}  // namespace ociw32

#endif
