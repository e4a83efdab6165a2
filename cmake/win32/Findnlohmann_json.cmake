# nlohmann-json for the Win32 build: Debian's headers, copied by scripts/win32-prepare.sh into
# deps/include (the package's own config would put /usr/include, glibc's headers, on the
# include path).
find_path(nlohmann_json_INCLUDE_DIR nlohmann/json.hpp PATHS ${XO_WIN32_DEPS}/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json REQUIRED_VARS nlohmann_json_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "run scripts/win32-prepare.sh to copy the headers")
if(nlohmann_json_FOUND AND NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_INCLUDE_DIR})
endif()
