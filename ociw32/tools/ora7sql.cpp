// ora7sql: the stand-in's SQL shell. Runs scripts and single statements against a service and
// prints query results as aligned tables; creates new database files.
//
//   ora7sql SERVICE -u USER -f script.sql          (password from OCIW32_PASSWORD)
//   ora7sql SERVICE -u USER -e "select * from dual"
//   ora7sql SERVICE -u USER < script.sql
//   ora7sql /path/new.db --create [--server-version 7.1.6.2.0] [--hash-iterations N]
//   ora7sql SERVICE --hash-iterations N
//
// --hash-iterations sets the work of the password hashes the database makes from then on
// (PBKDF2 iterations, 1,000 to 10,000,000; 120,000 in a new database): each logon of a user
// created after it derives the key with that many.
// With --create the passwords of SYS and SYSTEM come from the environment
// (OCIW32_SYS_PASSWORD, OCIW32_SYSTEM_PASSWORD) or --sys-password / --system-password; there is
// no built-in one. "-u USER" takes the password from OCIW32_PASSWORD ("-u USER/PASSWORD" works
// too, but shows it to every user of the machine). Scripts run as SQL*Plus runs them (see
// script_runner.h); without -f or -e the statements come from standard input. The exit code
// is EXIT's, else 1 when a statement failed (its line goes to stderr), else 0; 2 for bad usage.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "ociw32_admin.h"
#include "script_runner.h"

namespace {

std::string envOr(const char* name, const std::string& given) {
  if (!given.empty())
    return given;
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
      std::cerr << path << "\n";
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
    if (!quiet)
      std::cout << "Database created: " << path << "\n";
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
    if ((a == "-f" || a == "--file") && i + 1 < argc)
      steps.push_back({true, argv[++i]});
    else if ((a == "-e" || a == "--execute") && i + 1 < argc)
      steps.push_back({false, argv[++i]});
    else if (a.rfind("--file=", 0) == 0)
      steps.push_back({true, a.substr(7)});
    else if (a.rfind("--execute=", 0) == 0)
      steps.push_back({false, a.substr(10)});
  }
  if (steps.empty() && (create || hashIterations != 0) && userSpec.empty())
    return 0;
  if (userSpec.empty()) {
    std::cerr << "ora7sql: -u USER is needed to run statements (password from OCIW32_PASSWORD)\n";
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

  ociw32::ScriptRunner::Options options;
  options.continueOnError = keepGoing;
  options.quiet = quiet;
  options.service = service;
  ociw32::ScriptRunner runner(std::cout, std::cerr, options);
  if (!runner.connect(user, password))
    return 1;
  if (steps.empty()) {
    std::stringstream ss;
    ss << std::cin.rdbuf();
    runner.runText(ss.str(), "stdin", "");
  }
  int executeNumber = 0;
  for (const Step& step : steps) {
    if (runner.ended())
      break;
    if (step.isFile) {
      runner.runFile(step.value, "", 0);
    } else {
      runner.runText(step.value, "-e " + std::to_string(++executeNumber), "");
    }
  }
  return runner.finish();
}
