# Writes the module's export list: the template with the tunables' names in its place, one a line,
# taken from the list header's rows (the lines that begin with X(type, name, key, default)).
#
#   cmake -DLIST=tunable_list.h -DTEMPLATE=exports.map.in -DOUTPUT=exports.map -P exports_map.cmake

cmake_minimum_required(VERSION 3.25)

set(row_start "\n[ \t]*X\\([ \t]*[A-Za-z0-9_]+[ \t]*,[ \t]*")
file(READ ${LIST} list_text)
string(REGEX MATCHALL "${row_start}[A-Za-z_][A-Za-z0-9_]*" rows "${list_text}")
if(NOT rows)
  message(FATAL_ERROR "${LIST}: no row X(type, name, key, default)")
endif()
set(CELESTROVA_TUNABLE_EXPORTS "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "${row_start}" "" name "${row}")
  string(APPEND CELESTROVA_TUNABLE_EXPORTS "    ${name};\n")
endforeach()
string(REGEX REPLACE "\n$" "" CELESTROVA_TUNABLE_EXPORTS "${CELESTROVA_TUNABLE_EXPORTS}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
