# Native helper programs: the ones that need a library installed here only for the build
# machine's own architecture (cairo, libwebp, cpp-httplib), each built with the native compiler as
# a small project of its own, whatever the tree's target, with the flags of the tree's own programs
# (cmake/native_project.cmake): warnings as errors where the tree has them (CELESTROVA_WERROR).
#
# They are the same programs in every tree of one source, so the trees may build them once, in a
# folder they share (CELESTROVA_NATIVE_DIR; the presets share build/native): one tree at a time
# (flock), each then copying the program into its own build folder, where the programs that start
# it look for it. The trees with warnings as errors (the CI presets) share a folder of their own
# (werror/ in it): one folder configured with and without would be built again at every switch.
include(ExternalProject)
find_program(CELESTROVA_NATIVE_CXX NAMES g++ c++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(CELESTROVA_FLOCK flock NO_CMAKE_FIND_ROOT_PATH)
set(CELESTROVA_NATIVE_DIR "" CACHE PATH
  "A folder in which the trees of this source build the native helper programs once (empty: in each tree)")

# celestrova_native_program(<target> <folder> <program>): builds the project in <folder> (beside
# the calling CMakeLists.txt); <target>_PROGRAM is then the built program's path in this tree,
# in the same folder of the build tree.
function(celestrova_native_program target folder program)
  set(placed ${CMAKE_CURRENT_BINARY_DIR}/${folder})
  set(werror OFF)
  if(CELESTROVA_WERROR)
    set(werror ON)
  endif()
  set(configure_args -DCMAKE_CXX_COMPILER=${CELESTROVA_NATIVE_CXX} -DCMAKE_BUILD_TYPE=Release
    -DCELESTROVA_WERROR=${werror})
  if(CELESTROVA_NATIVE_DIR AND CELESTROVA_FLOCK)
    file(RELATIVE_PATH from_top ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
    set(binary ${CELESTROVA_NATIVE_DIR}/${from_top})
    if(werror)
      set(binary ${CELESTROVA_NATIVE_DIR}/werror/${from_top})
    endif()
    set(one_at_a_time ${CELESTROVA_FLOCK} ${binary}.lock)
    ExternalProject_Add(${target}
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
      BINARY_DIR ${binary}
      CONFIGURE_COMMAND ${one_at_a_time} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR}
        ${configure_args}
      BUILD_COMMAND ${one_at_a_time} ${CMAKE_COMMAND} --build <BINARY_DIR>
      INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${placed}
        COMMAND ${one_at_a_time} ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/${program} ${placed}/${program}
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${placed}/${program})
  else()
    ExternalProject_Add(${target}
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
      BINARY_DIR ${placed}
      CMAKE_ARGS ${configure_args}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${placed}/${program})
  endif()
  set(${target}_PROGRAM ${placed}/${program} PARENT_SCOPE)
endfunction()
