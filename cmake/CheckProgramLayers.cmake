# Fails when a lower folder of the program includes from a higher one. Run as
#   cmake -DPROGRAM_DIR=<program folder> -P CheckProgramLayers.cmake
# Each rule: the files of a folder (with "/**" its subfolders too) and the program folders they
# may include from. Includes outside the program (libraries, Qt, the standard library) are not
# checked. The layers, bottom up: base; widgets; the project model; services (what the features
# may ask of the application); the features; app, which nothing includes.
cmake_policy(VERSION 3.25)
get_filename_component(PROGRAM_DIR "${PROGRAM_DIR}" ABSOLUTE)
if(NOT PROGRAM_DIR)
  message(FATAL_ERROR "PROGRAM_DIR not set")
endif()

set(program_folders app base batch document editing instrument model processing projects
    report services viewbase views widgets)
set(below_app "base/|widgets/|model/|projects/|services/|viewbase/|batch/|document/|editing/|instrument/|processing/|report/|views/")
# folder=allowed include patterns, "|"-separated
set(rules
  "base=base/"
  "widgets=base/|widgets/"
  "model=base/|model/"
  "services=base/|widgets/|model/|services/"
  "viewbase=base/|widgets/|model/|services/|viewbase/"
  "batch/**=${below_app}"
  "document/**=${below_app}"
  "editing/**=${below_app}"
  "instrument/**=${below_app}"
  "processing/**=${below_app}"
  "projects/dialogs/**=${below_app}"
  "projects/view/**=${below_app}"
  "report/**=${below_app}"
  "views/**=${below_app}")

set(violations "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "[=|]" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  if(folder MATCHES "/\\*\\*$")
    string(REGEX REPLACE "/\\*\\*$" "" folder "${folder}")
    file(GLOB_RECURSE sources "${PROGRAM_DIR}/${folder}/*.cpp" "${PROGRAM_DIR}/${folder}/*.h"
         "${PROGRAM_DIR}/${folder}/*.inc")
  else()
    file(GLOB sources "${PROGRAM_DIR}/${folder}/*.cpp" "${PROGRAM_DIR}/${folder}/*.h"
         "${PROGRAM_DIR}/${folder}/*.inc")
  endif()
  foreach(src IN LISTS sources)
    file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
      # Only includes that name a program folder are layered.
      string(REGEX MATCH "^[^/]+" top "${inc}")
      if(NOT top IN_LIST program_folders AND NOT inc MATCHES "^\\.\\.")
        continue()
      endif()
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        if(inc MATCHES "^${prefix}")
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH rel "${PROGRAM_DIR}" "${src}")
        string(APPEND violations "  ${rel} includes \"${inc}\"\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Include arrows running up the program's layers:\n${violations}")
endif()
message(STATUS "Program layers: no include runs upward")
