# The shipped artifact, armeabi-v7a at API 21, built without an NDK: the system clang and lld,
# the project's own minimal sysroot (platform/android-sysroot) and, for the compiler helpers,
# libgcc.a of Debian's soft-float ARM EABI cross toolchain (found by platform/android-sysroot,
# CELESTROVA_ANDROID_LIBGCC). A real NDK toolchain file can be used instead; the build then uses
# nothing of this file.
set(CMAKE_SYSTEM_NAME Linux)          # "Android" would make CMake look for an NDK
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET armv7a-linux-androideabi21)
set(CMAKE_CXX_COMPILER_TARGET armv7a-linux-androideabi21)

get_filename_component(CELESTROVA_ANDROID_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../platform/android-sysroot" ABSOLUTE)
set(CMAKE_SYSROOT "${CELESTROVA_ANDROID_SYSROOT}")

# The sysroot's headers come first and no system header is searched at all: -nostdlibinc keeps
# clang's own stddef.h, stdarg.h and stdint.h but drops the system's include folders.
set(_abi "-mthumb -march=armv7-a -mfloat-abi=softfp -mfpu=vfpv3-d16")
set(_inc "-nostdlibinc -isystem ${CELESTROVA_ANDROID_SYSROOT}/include")
set(CMAKE_C_FLAGS_INIT "${_abi} ${_inc}")
set(CMAKE_CXX_FLAGS_INIT "${_abi} ${_inc} -nostdinc++")
foreach(kind SHARED MODULE EXE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -Wno-unused-command-line-argument")
endforeach()
unset(_abi)
unset(_inc)

# Nothing can be linked into an executable here, so the compiler checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH "${CELESTROVA_ANDROID_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
