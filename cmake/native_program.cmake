# Native helper programs: the ones that need a library installed here only for the build
# machine's own architecture (cairo, libwebp), each built with the native compiler as a small
# project of its own, whatever the tree's target.
include(ExternalProject)
find_program(CELESTROVA_NATIVE_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# celestrova_native_program(<target> <folder> <program>): builds the project in <folder> (beside
# the calling CMakeLists.txt) into the same folder of the build tree; <target>_PROGRAM is then the
# built program's path.
function(celestrova_native_program target folder program)
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${folder})
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
    BINARY_DIR ${binary}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CELESTROVA_NATIVE_CXX} -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${binary}/${program})
  set(${target}_PROGRAM ${binary}/${program} PARENT_SCOPE)
endfunction()
