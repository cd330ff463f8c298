# otdr_add_gtest(<name> LABELS <label>... SOURCES <src>... LIBS <lib>... [ENV <VAR=value>...])
# Builds one GoogleTest executable and registers its cases with CTest under the given labels
# (unit, gui, e2e, slow).
find_package(GTest REQUIRED)
include(GoogleTest)

set(OTDR_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder with real instruments' trace files (sor/)")

function(otdr_add_gtest name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE OTDR_TESTDATA_DIR="${OTDR_TESTDATA_DIR}")
  set(env ${T_ENV})
  if("gui" IN_LIST T_LABELS)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()
