# The fuzz build: clang, 32-bit x86 like every host build, with ASan and UBSan everywhere and
# libFuzzer's coverage in every library (module and stand-ins), so the fuzzers are guided into
# the module's branches and the stand-in game's reader. Only the fuzz executables link libFuzzer
# itself (-fsanitize=fuzzer, in fuzz/CMakeLists.txt).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# UBSan findings abort, so libFuzzer counts them as crashes instead of printing and going on.
# Not -fsanitize=function: a loader calls every entry and hook through a pointer from dlsym of a
# type of its own (the stand-ins never see the module's declarations), so the C++ types of the
# two sides cannot be the same even where the calling convention is.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/biarch_headers.cmake)
celestrova_biarch_flags(${CMAKE_C_COMPILER} -m32 _biarch)
set(_fuzz_flags "-m32 ${_biarch} -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=all -fno-omit-frame-pointer")
set(CMAKE_C_FLAGS_INIT "${_fuzz_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_fuzz_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32 -fsanitize=address,undefined")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32 -fsanitize=address,undefined")
unset(_biarch)
unset(_fuzz_flags)
