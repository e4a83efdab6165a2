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
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(WIN32)
    list(APPEND T_LABELS win32)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}"
    ENVIRONMENT "XO_BUILD_DIR=${CMAKE_BINARY_DIR};XO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
