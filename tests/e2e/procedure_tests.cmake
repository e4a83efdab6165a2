# End-to-end tests of the stored-procedure prompt and run, and of describing objects.
xo_test(NAME e2e_procedure_test
  SOURCES
    driver_fixture.cpp
    procedure_prompt_test.cpp
  LIBS xo_host_loader xo_test_support
  LABELS e2e)
target_include_directories(e2e_procedure_test PRIVATE ${CMAKE_SOURCE_DIR}/driver)
target_compile_definitions(e2e_procedure_test PRIVATE XO_DEFAULT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(e2e_procedure_test xodrv32)

# Against the Oracle stand-in.
if(TARGET ociw32_testing)
  xo_test(NAME e2e_describe_test
    SOURCES
      driver_fixture.cpp
      describe_fixture.cpp
      describe_test.cpp
      procedure_describe_test.cpp
    LIBS xo_host_loader xo_test_support ociw32_testing
    LABELS e2e)
  target_include_directories(e2e_describe_test PRIVATE ${CMAKE_SOURCE_DIR}/driver)
  target_compile_definitions(e2e_describe_test PRIVATE XO_DEFAULT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(e2e_describe_test xodrv32)
endif()
