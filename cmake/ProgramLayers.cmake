# The program's folders bottom up, each with its library and the program folders its files
# use directly. The build links each library with the libraries of the folders it uses
# (program/CMakeLists.txt); the layer check (CheckProgramLayers.cmake) lets a file include
# only from its own folder and from what its folder reaches through these uses, and refuses a
# table in which a folder reaches itself. A folder may name only folders above it in the list.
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
