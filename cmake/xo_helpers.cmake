# Small helpers shared by the folders' CMakeLists.

# The platform headers: windows.h on Win32, our stand-in elsewhere.
function(xo_use_platform target)
  if(NOT WIN32)
    target_link_libraries(${target} PUBLIC winapi)
  endif()
endfunction()

# xo_test(NAME name SOURCES ... LIBS ... LABELS ...): a GoogleTest binary registered with CTest.
function(xo_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(WIN32)
    # Nobody before the dialogs unless a test's ScriptedUser is there, as natively.
    target_sources(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/win32_person.cpp)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  endif()
  xo_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} xo_gtest_main)
  # The label says what the test needs (CONTRIBUTING.md): reliability for the sweeps of
  # tests/reliability, module for a test of the built driver module (loaded through
  # host/loader or read as a file), stand-in for one on a database of the stand-in, unit
  # for the rest. Other labels a test names are kept.
  list(REMOVE_ITEM T_LABELS unit e2e)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/reliability$")
    list(APPEND T_LABELS reliability)
  elseif(T_LIBS MATCHES "(^|;)(xo_host_loader|xo_built_driver|xo_runner_core)(;|$)" OR
         T_NAME MATCHES "^e2e_")
    list(APPEND T_LABELS module)
  elseif(T_LIBS MATCHES "(^|;)(ociw32|ociw32_testing|ociw32_core|ociw32_sql)(;|$)")
    list(APPEND T_LABELS stand-in)
  else()
    list(APPEND T_LABELS unit)
  endif()
  if(WIN32)
    list(APPEND T_LABELS win32)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "XO_BUILD_DIR=${CMAKE_BINARY_DIR};XO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
