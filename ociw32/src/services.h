// Service names: where a connect text's service finds its database file.
//
// The stand-in's home folder (environment variable OCIW32_HOME; by default
// $XDG_DATA_HOME/ociw32 or ~/.local/share/ociw32, %APPDATA%\ociw32 on Windows) holds
// services.conf, lines of the form
//     NAME = /path/to/file.db
// with '#' comments. Names compare without regard to case; a relative path is relative to the
// home folder. A service that contains a path separator or ends in ".db" is itself the path of a
// database file. No service means the default one: OCIW32_DEFAULT_SERVICE, else the entry
// DEFAULT. "service:database" looks for the entry "service:database" first, then "service".
#ifndef OCIW32_SRC_SERVICES_H
#define OCIW32_SRC_SERVICES_H

#include <string>

#include "ora_error.h"

namespace ociw32 {

struct ConnectText {
  std::string user;
  std::string service;   // may be empty
  std::string database;  // may be empty
};

// Splits "user[@service[:database]]". Leading and trailing blanks of the parts are dropped.
ConnectText splitConnectText(const std::string& text);

std::string homeFolder();

// The database file of a service (with the database part, may be empty); ORA-12154 when the
// service is not known, ORA-01157 when its file is not there (texts that name the service, the
// services.conf looked in and the file).
OraError resolveService(const std::string& service, const std::string& database, std::string& path);

bool fileExists(const std::string& path);

// As resolveService, without requiring that the file exists (for creating it). origin, when
// given, receives where the path came from ("service \"DEMO\" in /home/u/.../services.conf"),
// empty for a service that is a path.
OraError servicePath(const std::string& service, const std::string& database, std::string& path,
                     std::string* origin = nullptr);

// The error for a database file SQLite could not use (rc: its result code, SQLITE_OK when the
// file holds no catalogue of ours), naming the file and the cause: ORA-01122 for a file that is
// empty, not a database or not one of this server's, ORA-01157 for one that cannot be opened
// or locked (a folder without write access, a read-only file); when creating, ORA-01119.
OraError databaseFileFault(const std::string& path, int rc, bool creating);

}  // namespace ociw32

#endif
