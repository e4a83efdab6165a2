// Loads the stand-in's test module for a test and releases it afterwards.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "test_module_ids.h"

namespace xo::test {

class TestModule {
 public:
  TestModule() : handle_(LoadLibraryA(XO_TEST_MODULE_DLL)) {}
  ~TestModule() {
    if (handle_)
      FreeLibrary(handle_);
  }
  TestModule(const TestModule&) = delete;
  TestModule& operator=(const TestModule&) = delete;
  HMODULE get() const { return handle_; }

 private:
  HMODULE handle_;
};

}  // namespace xo::test
