# 32-bit ARM, Thumb-2: the whole suite runs as target code under qemu-arm.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-mthumb -march=armv7-a -mfpu=vfpv3-d16")
set(CMAKE_CXX_FLAGS_INIT "-mthumb -march=armv7-a -mfpu=vfpv3-d16")
include(${CMAKE_CURRENT_LIST_DIR}/target_root.cmake)
celestrova_use_target_root(${CMAKE_C_COMPILER})
