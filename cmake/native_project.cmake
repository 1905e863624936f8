# What each native helper program's project shares (cmake/native_program.cmake builds them): C++17,
# the flags of the tree's own programs (cmake/build_flags.cmake: celestrova_build, and
# celestrova_warnings, errors with the CELESTROVA_WERROR the tree hands on), and the tools' common
# layer (tools/common/: the library common).
get_filename_component(CELESTROVA_REPO_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
option(CELESTROVA_WERROR "Treat the project's warnings as errors (the CI presets)" OFF)
include(${CELESTROVA_REPO_DIR}/cmake/build_flags.cmake)
add_subdirectory(${CELESTROVA_REPO_DIR}/tools/common ${CMAKE_BINARY_DIR}/common)
