/*
 * Gives a test its own folder and environment, and puts both back when the objects go out of
 * scope. TempDir makes a folder that did not exist and removes it with its contents; ScopedEnv
 * saves a variable, then changes it. Nested ScopedEnv objects for one name undo each other in
 * reverse order.
 */
#include "test_env.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace xo::test {
namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable here, so "" and nullopt do the same on Windows.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
#endif
}

}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("xo-test-" + std::to_string(gen() % 1000000000ULL));
    std::error_code ec;
    // False when the folder already exists, so another's folder is never taken over.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  std::abort();  // a test without its folder cannot run
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative,
                                     const std::string& content) const {
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // Binary keeps "\n" from becoming "\r\n" on Windows.
  std::ofstream out(file, std::ios::binary);
  out << content;
  return file;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str()))
    saved_ = old;
  setVariable(name_, value);
}

ScopedEnv::~ScopedEnv() {
  setVariable(name_, saved_);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened gives "".
  s << in.rdbuf();
  return s.str();
}

}  // namespace xo::test
