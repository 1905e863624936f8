# Included by the 32-bit x86 toolchain files. A 32-bit x86 build on 64-bit Debian reads the
# kernel's headers of the 64-bit system, whose asm/ serves both; the compiler finds them as
# <asm/...> only through a link in the system's include folder that gcc-multilib adds (and
# gcc-multilib conflicts with the ARM cross compilers). Where the 32-bit compiler does not find
# them, a folder of the build tree holding only that link is searched after the system's own
# folders (-idirafter); nothing is written outside the build tree.

# celestrova_biarch_flags(<compiler> <32-bit flag> <out-var>): the flag to add, or "" if none is needed.
function(celestrova_biarch_flags compiler bits out)
  set(${out} "" PARENT_SCOPE)
  set(folder ${CMAKE_BINARY_DIR}/CMakeFiles/biarch-include)
  set(probe ${folder}/probe.c)
  file(WRITE ${probe} "#include <asm/types.h>\n")
  execute_process(COMMAND ${compiler} ${bits} -M ${probe} RESULT_VARIABLE found_32 OUTPUT_QUIET ERROR_QUIET)
  if(found_32 EQUAL 0)
    return()
  endif()
  # Where the compiler, for its own 64-bit target, finds them.
  execute_process(COMMAND ${compiler} -M ${probe} RESULT_VARIABLE found_64 OUTPUT_VARIABLE deps ERROR_QUIET)
  string(REGEX MATCH "[^ \t\r\n\\\\]+/asm/types\\.h" header "${deps}")
  if(NOT found_64 EQUAL 0 OR NOT header)
    message(FATAL_ERROR "${compiler} finds the kernel's asm/ headers neither for ${bits} nor for its own target: install linux-libc-dev (scripts/install-deps)")
  endif()
  get_filename_component(asm_dir ${header} DIRECTORY)
  file(CREATE_LINK ${asm_dir} ${folder}/asm SYMBOLIC)
  set(${out} "-idirafter ${folder}" PARENT_SCOPE)
endfunction()
