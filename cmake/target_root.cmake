# Included by the cross toolchain files: the target's own root folder (its C library, headers and
# dynamic linker), asked of the cross compiler rather than assumed, for CMake's find commands and
# for qemu-arm's -L.

# celestrova_target_root(<compiler> <out-var>): the folder above the compiler's lib/libc.so.6.
function(celestrova_target_root compiler out)
  execute_process(COMMAND ${compiler} -print-file-name=libc.so.6
    OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT IS_ABSOLUTE "${libc}" OR NOT EXISTS "${libc}")
    message(FATAL_ERROR "${compiler} names no C library of its target (libc.so.6): install it and its C library (scripts/install-deps)")
  endif()
  file(REAL_PATH ${libc} libc)
  get_filename_component(lib_dir ${libc} DIRECTORY)
  get_filename_component(root ${lib_dir} DIRECTORY)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# celestrova_use_target_root(<compiler>): CMake's find commands search the target's root for
# libraries (headers there and on the host; programs on the host only), and the tests run under
# qemu-arm with that root's dynamic linker and C library. A macro: the toolchain file's scope.
macro(celestrova_use_target_root compiler)
  celestrova_target_root(${compiler} _celestrova_root)
  set(CMAKE_FIND_ROOT_PATH ${_celestrova_root})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${_celestrova_root})
  unset(_celestrova_root)
endmacro()
