# CLI11 for the Win32 build: Debian's headers, copied by scripts/win32-prepare.sh into
# deps/include (the package's own config would put /usr/include, glibc's headers, on the
# include path).
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS ${XO_WIN32_DEPS}/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(CLI11 REQUIRED_VARS CLI11_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "run scripts/win32-prepare.sh to copy the headers")
if(CLI11_FOUND AND NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CLI11_INCLUDE_DIR})
endif()
