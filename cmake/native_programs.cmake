# The native helper programs (cmake/native/, one project), built with the native compiler whatever
# the tree's target, with the flags of the tree's own programs: warnings as errors where the tree
# has them (CELESTROVA_WERROR). Each is then copied into this tree, into the folder of its sources'
# counterpart (tools/sim/chart/celestrova-sim-chart, ...), where the programs that start it look
# for it; native_programs is the target to depend on.
#
# They are the same programs in every tree of one source, so the trees may build them once, in a
# folder they share (CELESTROVA_NATIVE_DIR; the presets share build/native): one tree at a time
# (flock). The trees with warnings as errors (the CI presets) share a build of their own (werror/
# in it, plain/ for the others): one build configured with and without would be built again at
# every switch.
include(ExternalProject)
find_program(CELESTROVA_NATIVE_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(CELESTROVA_FLOCK flock NO_CMAKE_FIND_ROOT_PATH)
set(CELESTROVA_NATIVE_DIR "" CACHE PATH
  "A folder in which the trees of this source build the native helper programs once (empty: in each tree)")

set(CELESTROVA_NATIVE_PROGRAMS tools/sim/chart/celestrova-sim-chart tools/sim/timelapse/celestrova-sim-timelapse
  tools/studio/server/celestrova-studio tests/sim/webp/webp-frames tools/texdb/program/celestrova-texdb
  bench/texdb_speed/texdb-speed)

set(_werror OFF)
set(_flavour plain)
if(CELESTROVA_WERROR)
  set(_werror ON)
  set(_flavour werror)
endif()
set(_lock)
if(CELESTROVA_NATIVE_DIR AND CELESTROVA_FLOCK)
  set(_binary ${CELESTROVA_NATIVE_DIR}/${_flavour})
  set(_lock ${CELESTROVA_FLOCK} ${_binary}.lock)
else()
  set(_binary ${CMAKE_BINARY_DIR}/native)
endif()
set(_copies)
set(_placed)
foreach(program ${CELESTROVA_NATIVE_PROGRAMS})
  get_filename_component(_folder ${CMAKE_BINARY_DIR}/${program} DIRECTORY)
  list(APPEND _copies COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
    COMMAND ${_lock} ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/${program} ${CMAKE_BINARY_DIR}/${program})
  list(APPEND _placed ${CMAKE_BINARY_DIR}/${program})
endforeach()
ExternalProject_Add(native_programs
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/native
  BINARY_DIR ${_binary}
  CONFIGURE_COMMAND ${_lock} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR}
    -DCMAKE_CXX_COMPILER=${CELESTROVA_NATIVE_CXX} -DCMAKE_BUILD_TYPE=Release -DCELESTROVA_WERROR=${_werror}
  BUILD_COMMAND ${_lock} ${CMAKE_COMMAND} --build <BINARY_DIR>
  INSTALL_COMMAND ${_copies}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_placed})
unset(_werror)
unset(_flavour)
unset(_lock)
unset(_binary)
unset(_copies)
unset(_placed)

# celestrova_native_program(<variable> <program>): the path in this tree of one of
# CELESTROVA_NATIVE_PROGRAMS.
function(celestrova_native_program variable program)
  if(NOT program IN_LIST CELESTROVA_NATIVE_PROGRAMS)
    message(FATAL_ERROR "${program} is not one of the native programs (cmake/native/)")
  endif()
  set(${variable} ${CMAKE_BINARY_DIR}/${program} PARENT_SCOPE)
endfunction()
