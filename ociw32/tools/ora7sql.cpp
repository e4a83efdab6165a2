// ora7sql: the stand-in's SQL shell. Runs scripts and single statements against a service and
// prints query results as aligned tables; creates new database files.
//
//   ora7sql SERVICE -u USER/PASSWORD -f script.sql
//   ora7sql SERVICE -u USER/PASSWORD -e "select * from dual"
//   ora7sql /path/new.db --create [--server-version 7.1.6.2.0] [--hash-iterations N]
//   ora7sql SERVICE --hash-iterations N
//
// --hash-iterations sets the work of the password hashes the database makes from then on
// (PBKDF2 iterations, 1,000 to 10,000,000; 120,000 in a new database): each logon of a user
// created after it derives the key with that many.
// With --create the passwords of SYS and SYSTEM come from --sys-password / --system-password
// or the environment (OCIW32_SYS_PASSWORD, OCIW32_SYSTEM_PASSWORD); there is no built-in one.
// "-u USER" without a password takes it from OCIW32_PASSWORD. The exit code is 1 when a
// statement fails (its ORA text goes to stderr), 2 for bad usage. A run whose statements all
// succeeded is committed at the end; a failed run is rolled back.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ociw32_admin.h"
#include "script_runner.h"

namespace {

std::string envOr(const char* name, const std::string& given) {
  if (!given.empty()) return given;
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

struct Step {
  bool isFile;
  std::string value;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ora7sql: SQL shell of the ociw32 Oracle 7 stand-in"};
  std::string service, userSpec, sysPw, systemPw, version;
  std::vector<std::string> files, statements;
  unsigned long hashIterations = 0;
  bool create = false, keepGoing = false, quiet = false;
  app.add_option("service", service, "service name or database file (empty: the default)");
  app.add_option("-u,--user", userSpec, "USER/PASSWORD (password from OCIW32_PASSWORD if absent)");
  app.add_option("-f,--file", files, "script to run (repeatable)");
  app.add_option("-e,--execute", statements, "statement to run (repeatable)");
  app.add_flag("--create", create, "create a new database file first");
  app.add_option("--sys-password", sysPw, "SYS password for --create (or OCIW32_SYS_PASSWORD)");
  app.add_option("--system-password", systemPw,
                 "SYSTEM password for --create (or OCIW32_SYSTEM_PASSWORD)");
  app.add_option("--server-version", version, "server version of a new database (7.3.4.0.0)");
  app.add_option("--hash-iterations", hashIterations,
                 "PBKDF2 iterations of new password hashes (1000 to 10000000; new databases: "
                 "120000)");
  app.add_flag("--continue", keepGoing, "go on after a failing statement");
  app.add_flag("-q,--quiet", quiet, "no feedback lines");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (create) {
    char path[4096];
    if (ociw32_service_path(service.c_str(), path, sizeof path) != 0) {
      std::cerr << "ORA-12154: TNS:could not resolve service name\n";
      return 1;
    }
    std::string sp = envOr("OCIW32_SYS_PASSWORD", sysPw);
    std::string tp = envOr("OCIW32_SYSTEM_PASSWORD", systemPw);
    if (sp.empty() || tp.empty()) {
      std::cerr << "ora7sql: --create needs the SYS and SYSTEM passwords "
                   "(--sys-password/--system-password or OCIW32_SYS_PASSWORD/"
                   "OCIW32_SYSTEM_PASSWORD)\n";
      return 2;
    }
    char message[512];
    if (ociw32_create_database(path, sp.c_str(), tp.c_str(),
                               version.empty() ? nullptr : version.c_str(), message,
                               sizeof message) != 0) {
      std::cerr << message << "\n";
      return 1;
    }
    if (!quiet) std::cout << "Database created: " << path << "\n";
  } else if (!version.empty()) {
    std::cerr << "ora7sql: --server-version only goes with --create\n";
    return 2;
  }
  if (hashIterations != 0) {
    char path[4096];
    if (ociw32_service_path(service.c_str(), path, sizeof path) != 0) {
      std::cerr << "ORA-12154: TNS:could not resolve service name\n";
      return 1;
    }
    char message[512];
    if (ociw32_set_hash_iterations(path, hashIterations, message, sizeof message) != 0) {
      std::cerr << message << "\n";
      return 1;
    }
  }

  // Steps in command-line order: -f and -e as they were given.
  std::vector<Step> steps;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-f" || a == "--file") && i + 1 < argc) steps.push_back({true, argv[++i]});
    else if ((a == "-e" || a == "--execute") && i + 1 < argc) steps.push_back({false, argv[++i]});
    else if (a.rfind("--file=", 0) == 0) steps.push_back({true, a.substr(7)});
    else if (a.rfind("--execute=", 0) == 0) steps.push_back({false, a.substr(10)});
  }
  if (steps.empty()) {
    if (create || hashIterations != 0) return 0;
    std::cerr << "ora7sql: nothing to do (give -f, -e, --create or --hash-iterations)\n";
    return 2;
  }
  if (userSpec.empty()) {
    std::cerr << "ora7sql: -u USER/PASSWORD is needed to run statements\n";
    return 2;
  }
  std::string user = userSpec, password;
  size_t slash = userSpec.find('/');
  if (slash != std::string::npos) {
    user = userSpec.substr(0, slash);
    password = userSpec.substr(slash + 1);
  } else {
    password = envOr("OCIW32_PASSWORD", "");
  }
  std::string connect = service.empty() ? user : user + "@" + service;

  ociw32::ScriptSession session;
  std::string message;
  if (session.logon(connect, password, message) != 0) {
    std::cerr << message << "\n";
    return 1;
  }
  int status = 0;
  for (const Step& step : steps) {
    std::string script;
    std::string origin = step.isFile ? step.value : "-e";
    if (step.isFile) {
      std::ifstream in(step.value, std::ios::binary);
      if (!in) {
        std::cerr << "ora7sql: cannot open " << step.value << "\n";
        return 1;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      script = ss.str();
    } else {
      script = step.value;
    }
    for (const ociw32::ScriptStatement& st : ociw32::splitScript(script)) {
      if (st.prompt) {
        std::cout << st.text << "\n";
        continue;
      }
      ociw32::StatementOutcome o = session.run(st.text);
      if (o.code != 0) {
        std::cerr << origin << ":" << st.line << ": " << o.message << "\n";
        status = 1;
        if (!keepGoing) return status;
        continue;
      }
      if (o.isQuery && !o.result.rows.empty()) std::cout << ociw32::formatTable(o.result);
      if (!quiet) {
        std::string line = ociw32::feedbackLine(o);
        if (!line.empty()) std::cout << (o.isQuery ? "\n" : "") << line << "\n";
      }
    }
  }
  // Like SQL*Plus at a normal exit, what the statements did is committed; a run that failed
  // leaves nothing half done (logging off rolls back).
  if (status == 0) {
    ociw32::StatementOutcome o = session.run("COMMIT");
    if (o.code != 0) {
      std::cerr << o.message << "\n";
      status = 1;
    }
  }
  return status;
}
