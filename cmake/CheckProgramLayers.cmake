# Fails when a folder of the program includes from a folder it may not use, or when the table
# of the program's layers (ProgramLayers.cmake) has a circle. Run as
#   cmake -DPROGRAM_DIR=<program folder> -P CheckProgramLayers.cmake
# A file may include from its own folder and from every folder its folder reaches through the
# uses of the table; includes outside the program (libraries, Qt, the standard library) are
# not checked, nor the tests and main.cpp. An include that climbs out with "../" is refused.
cmake_policy(VERSION 3.25)
# LAYERS_FILE: another table in place of ProgramLayers.cmake (the check's own test).
if(DEFINED LAYERS_FILE)
  include(${LAYERS_FILE})
else()
  include(${CMAKE_CURRENT_LIST_DIR}/ProgramLayers.cmake)
endif()
get_filename_component(PROGRAM_DIR "${PROGRAM_DIR}" ABSOLUTE)
if(NOT PROGRAM_DIR)
  message(FATAL_ERROR "PROGRAM_DIR not set")
endif()

# The table: every folder uses only folders listed before it, so no folder reaches itself.
program_layer_reach()
set(folders ${program_layer_folders})
if(program_layer_circles)
  message(FATAL_ERROR "The program's layers run in a circle:\n${program_layer_circles}")
endif()

# The first part of every folder path: an include naming one of them is the program's.
set(tops "")
foreach(folder IN LISTS folders)
  string(REGEX MATCH "^[^/]+" top "${folder}")
  list(APPEND tops ${top})
endforeach()

set(violations "")
foreach(folder IN LISTS folders)
  file(GLOB sources "${PROGRAM_DIR}/${folder}/*.cpp" "${PROGRAM_DIR}/${folder}/*.h"
       "${PROGRAM_DIR}/${folder}/*.inc")
  set(allowed ${folder} ${reach_of_${folder}})
  foreach(src IN LISTS sources)
    file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      string(REGEX MATCH "^[^/]+" top "${inc}")
      if(NOT top IN_LIST tops AND NOT inc MATCHES "^\\.\\.")
        continue()
      endif()
      get_filename_component(target "${inc}" DIRECTORY)
      if(NOT target IN_LIST allowed)
        file(RELATIVE_PATH rel "${PROGRAM_DIR}" "${src}")
        string(APPEND violations "  ${rel} includes \"${inc}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that the program's layers do not allow:\n${violations}")
endif()
message(STATUS "Program layers: every include runs downward, no circle")
