# otdr_add_gtest(<name> LABELS <label>... SOURCES <src>... LIBS <lib>... [ENV <VAR=value>...])
# Builds one GoogleTest executable and registers its cases with CTest under the given labels
# (unit, gui, e2e, slow).
find_package(GTest REQUIRED)
include(GoogleTest)

set(OTDR_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder with real instruments' trace files (sor/)")

# A time limit per test, in seconds, by label (the largest of its labels), so one that hangs
# fails in minutes instead of holding the run for the preset's limit. The sanitizer build runs
# several times slower: its factor defaults to 3.
set(OTDR_TEST_TIMEOUT_unit 60)
set(OTDR_TEST_TIMEOUT_gui 120)
set(OTDR_TEST_TIMEOUT_e2e 120)
set(OTDR_TEST_TIMEOUT_slow 300)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(otdr_timeout_factor 3)
else()
  set(otdr_timeout_factor 1)
endif()
set(OTDR_TEST_TIMEOUT_FACTOR ${otdr_timeout_factor} CACHE STRING
    "Multiplies the per-label test time limits (3 under the sanitizers)")

# The time limit of a test with these labels.
function(otdr_test_timeout out)
  set(limit 0)
  foreach(label IN LISTS ARGN)
    if(DEFINED OTDR_TEST_TIMEOUT_${label} AND OTDR_TEST_TIMEOUT_${label} GREATER limit)
      set(limit ${OTDR_TEST_TIMEOUT_${label}})
    endif()
  endforeach()
  if(limit EQUAL 0)
    message(FATAL_ERROR "no time limit for the test labels '${ARGN}'")
  endif()
  math(EXPR limit "${limit} * ${OTDR_TEST_TIMEOUT_FACTOR}")
  set(${out} ${limit} PARENT_SCOPE)
endfunction()

function(otdr_add_gtest name)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE OTDR_TESTDATA_DIR="${OTDR_TESTDATA_DIR}")
  set(env ${T_ENV})
  if("gui" IN_LIST T_LABELS)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  # An empty ENVIRONMENT would vanish from the list and take the next property's name as its value.
  set(env_property "")
  if(env)
    set(env_property ENVIRONMENT "${env}")
  endif()
  otdr_test_timeout(timeout ${T_LABELS})
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${timeout} ${env_property}
    DISCOVERY_TIMEOUT 60)
endfunction()
