# The artifact suite: the stand-ins, the tests and the simulator as 32-bit ARM Thumb-2 code for
# armel, the soft-float EABI, run under qemu-arm with armel's C library. Android's armeabi-v7a
# code passes floats in core registers at its boundaries (softfp), as armel code does, so these
# programs load the Android artifact itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_ASM_COMPILER arm-linux-gnueabi-gcc)
set(_abi "-march=armv7-a -mthumb -mfloat-abi=softfp -mfpu=vfpv3-d16")
set(CMAKE_C_FLAGS_INIT "${_abi}")
set(CMAKE_CXX_FLAGS_INIT "${_abi}")
set(CMAKE_ASM_FLAGS_INIT "${_abi}")
unset(_abi)
include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)
celestrova_use_target_root(${CMAKE_C_COMPILER})
