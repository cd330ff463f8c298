# The layer check refuses what it is there to refuse: on a copy of the program's folders it
# passes as they are, and fails on each added include that runs upward or closes a circle
# between features, and on a table of layers with a circle. Run as
#   cmake -DPROGRAM_DIR=<program folder> -DWORK_DIR=<a folder for the copy> -P TestProgramLayers.cmake
cmake_policy(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/CheckProgramLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ProgramLayers.cmake)

string(RANDOM LENGTH 10 suffix)
set(copy "${WORK_DIR}/layers-${suffix}")
file(MAKE_DIRECTORY "${copy}")
set(copied 0)
foreach(entry IN LISTS PROGRAM_LAYERS)
  program_layer_parse("${entry}" e)
  file(GLOB sources "${PROGRAM_DIR}/${e_FOLDER}/*.cpp" "${PROGRAM_DIR}/${e_FOLDER}/*.h"
       "${PROGRAM_DIR}/${e_FOLDER}/*.inc")
  file(COPY ${sources} DESTINATION "${copy}/${e_FOLDER}")
  list(LENGTH sources n)
  math(EXPR copied "${copied} + ${n}")
endforeach()
if(copied LESS 100)
  message(FATAL_ERROR "Only ${copied} files of the program found under ${PROGRAM_DIR}")
endif()

set(failures "")
# Runs the check on the copy; expect: "" (passes) or a text its refusal must hold.
function(run_check name expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM_DIR=${copy} ${ARGN} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "")
    if(NOT rc EQUAL 0)
      string(APPEND failures "${name}: refused\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "${name}: passed, expected a refusal naming ${expect}\n")
  else()
    string(FIND "${err}" "${expect}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: refused without naming ${expect}:\n${err}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

run_check("unchanged copy" "")

# file of the program | include added to it (each case on a fresh copy of the file)
set(cases
  "views/TableGridHost.cpp|document/TraceTestDlg.h"
  "views/TraceBrowse.cpp|projects/view/ProjectView.h"
  "report/GraphReport.cpp|batch/ProcMultPages.h"
  "projects/dialogs/PrefPages.cpp|projects/view/ProjectView.h"
  "views/grids/GridHost.cpp|views/TabView.h"
  "viewbase/ViewPane.cpp|views/ViewsShared.h"
  "document/TraceTestDlg.h|editing/EventPrompts.h"
  "services/AppServices.h|app/OtdrApp.h"
  "model/Project.cpp|../app/OtdrApp.h")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 inc)
  file(READ "${copy}/${file}" original)
  file(WRITE "${copy}/${file}" "${original}#include \"${inc}\"\n")
  run_check("${file} including ${inc}" "${file} includes \"${inc}\"")
  file(WRITE "${copy}/${file}" "${original}")
endforeach()

# A table in which the grid pages use the views that host them.
set(table "${copy}/ProgramLayers.cmake")
file(READ ${CMAKE_CURRENT_LIST_DIR}/ProgramLayers.cmake layers)
string(REPLACE "\"views/grids       kalviro_grids        : viewbase\""
               "\"views/grids       kalviro_grids        : viewbase views\"" circular "${layers}")
if(circular STREQUAL layers)
  string(APPEND failures "the grid pages' entry of the table was not found\n")
endif()
file(WRITE "${table}" "${circular}")
run_check("table with a circle" "views/grids uses views, which is not below it" -DLAYERS_FILE=${table})

# Links: a program library may link the libraries of the folders it reaches, no other of the
# program's; libraries from outside the program are not its to judge.
# library | library linked | TRUE, FALSE or "-" (not the program's)
set(links
  "kalviro_views|kalviro_document|FALSE"
  "kalviro_grids|kalviro_views|FALSE"
  "kalviro_report|kalviro_batch|FALSE"
  "kalviro_services|kalviro_windows|FALSE"
  "kalviro_document|kalviro_report|TRUE"
  "kalviro_batch|kalviro_grids|TRUE"
  "kalviro_instrumentui|kalviro_link|TRUE"
  "kalviro_views|sweeplotx|-")
foreach(link IN LISTS links)
  string(REPLACE "|" ";" parts "${link}")
  list(GET parts 0 library)
  list(GET parts 1 other)
  list(GET parts 2 expect)
  program_layer_link_allowed(${library} ${other} ok)
  if(ok STREQUAL "")
    set(ok "-")
  endif()
  if(NOT ok STREQUAL expect)
    string(APPEND failures "${library} linking ${other}: ${ok}, expected ${expect}\n")
  endif()
endforeach()

file(REMOVE_RECURSE "${copy}")
if(failures)
  message(FATAL_ERROR "The layer check let through what it must refuse:\n${failures}")
endif()
message(STATUS "Layer check: ${copied} files copied; every added upward include and the circular table refused")
