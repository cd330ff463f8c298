# The program's folders bottom up, each with its library and the program folders its files
# use directly. The build links each library with the libraries of the folders it uses
# (program/CMakeLists.txt); the layer check (CheckProgramLayers.cmake) lets a file include
# only from its own folder and from what its folder reaches through these uses, and refuses a
# table in which a folder reaches itself; configuring refuses a library that links one its
# folder does not reach (program_layer_check_links). A folder may name only folders above it
# in the list.
set(PROGRAM_LAYERS
  "base              kalviro_core         :"
  "model             kalviro_core         : base"
  "instrument/link   kalviro_link         :"
  "instrument        kalviro_instrument   : instrument/link base"
  "widgets           kalviro_widgets      : base"
  "services          kalviro_services     : widgets model"
  "viewbase          kalviro_viewbase     : services"
  "views/grids       kalviro_grids        : viewbase"
  "views             kalviro_views        : views/grids viewbase"
  "projects/dialogs  kalviro_projectdialogs : views views/grids viewbase"
  "projects/view     kalviro_projectview  : projects/dialogs views viewbase"
  "processing        kalviro_processing   : views views/grids viewbase"
  "report            kalviro_report       : projects/dialogs views views/grids viewbase"
  "document          kalviro_document     : report views views/grids viewbase"
  "editing           kalviro_editing      : document views views/grids viewbase"
  "batch             kalviro_batch        : document processing projects/dialogs views views/grids viewbase"
  "instrument/ui     kalviro_instrumentui : instrument viewbase"
  "instrument/remote kalviro_remote       : instrument/ui instrument"
  "instrument/transfer kalviro_transfer   : instrument/ui instrument"
  "app               kalviro_windows      : batch document editing instrument/ui instrument/remote instrument/transfer processing projects/dialogs projects/view report views views/grids viewbase")

# Splits one entry: <prefix>_FOLDER, <prefix>_LIBRARY, <prefix>_USES (a list).
function(program_layer_parse entry prefix)
  if(NOT entry MATCHES "^ *([^ ]+) +([^ ]+) *:(.*)$")
    message(FATAL_ERROR "Program layers: bad entry \"${entry}\"")
  endif()
  set(folder "${CMAKE_MATCH_1}")
  set(library "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" uses)
  if(uses)
    string(REGEX REPLACE " +" ";" uses "${uses}")
  endif()
  set(${prefix}_FOLDER "${folder}" PARENT_SCOPE)
  set(${prefix}_LIBRARY "${library}" PARENT_SCOPE)
  set(${prefix}_USES "${uses}" PARENT_SCOPE)
endfunction()

# The libraries of the folders that the folder uses directly (its own library left out).
function(program_layer_libraries folder out)
  set(libs "")
  set(own "")
  foreach(entry IN LISTS PROGRAM_LAYERS)
    program_layer_parse("${entry}" e)
    set(library_of_${e_FOLDER} ${e_LIBRARY})
    if(e_FOLDER STREQUAL folder)
      set(own ${e_LIBRARY})
      set(uses ${e_USES})
    endif()
  endforeach()
  foreach(used IN LISTS uses)
    if(NOT library_of_${used} STREQUAL own)
      list(APPEND libs ${library_of_${used}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  set(${out} "${libs}" PARENT_SCOPE)
endfunction()

# The folders each folder reaches through its uses: reach_of_<folder>, set in the caller's
# scope, with program_layer_folders (the folders in order). A use of a folder not listed before
# it goes to program_layer_circles (empty when none).
macro(program_layer_reach)
  set(program_layer_folders "")
  set(program_layer_circles "")
  foreach(_entry IN LISTS PROGRAM_LAYERS)
    program_layer_parse("${_entry}" _e)
    set(_reach "")
    foreach(_used IN LISTS _e_USES)
      if(NOT _used IN_LIST program_layer_folders)
        string(APPEND program_layer_circles "  ${_e_FOLDER} uses ${_used}, which is not below it\n")
        continue()
      endif()
      list(APPEND _reach ${_used} ${reach_of_${_used}})
    endforeach()
    list(REMOVE_DUPLICATES _reach)
    set(reach_of_${_e_FOLDER} ${_reach})
    set(library_of_${_e_FOLDER} ${_e_LIBRARY})
    list(APPEND program_layer_folders ${_e_FOLDER})
  endforeach()
endmacro()

# Whether the program library may link the other: a folder of the other is reached by a folder
# of the first. out: TRUE, FALSE, or "" when the other is none of the program's libraries.
function(program_layer_link_allowed library other out)
  program_layer_reach()
  set(known FALSE)
  set(allowed FALSE)
  foreach(folder IN LISTS program_layer_folders)
    if(library_of_${folder} STREQUAL other)
      set(known TRUE)
    endif()
  endforeach()
  foreach(folder IN LISTS program_layer_folders)
    if(NOT library_of_${folder} STREQUAL library)
      continue()
    endif()
    foreach(reached IN LISTS reach_of_${folder})
      if(library_of_${reached} STREQUAL other)
        set(allowed TRUE)
      endif()
    endforeach()
  endforeach()
  if(NOT known)
    set(allowed "")
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# Configure-time check of the libraries made from the table: each links only program libraries
# of the folders its folders reach. Call once every library has its links.
function(program_layer_check_links)
  program_layer_reach()
  set(refused "")
  foreach(folder IN LISTS program_layer_folders)
    set(library ${library_of_${folder}})
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(links ${library} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      program_layer_link_allowed(${library} "${link}" ok)
      if(ok STREQUAL "FALSE")
        string(APPEND refused "  ${library} links ${link}\n")
      endif()
    endforeach()
  endforeach()
  if(refused)
    list(REMOVE_DUPLICATES refused)
    message(FATAL_ERROR "Program libraries linking what their layers may not use:\n${refused}")
  endif()
endfunction()
