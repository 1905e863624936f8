# stb's headers (Debian's libstb-dev), found rather than assumed: CELESTROVA_STB_INCLUDE_DIR is the
# folder holding stb/. The targets reach them through `stb_headers`, a folder of the build tree
# that holds only stb/, so that no build (the Android one least of all) has a whole system include
# folder on its path for them.
find_path(CELESTROVA_STB_INCLUDE_DIR stb/stb_sprintf.h NO_CMAKE_FIND_ROOT_PATH
  DOC "The folder holding stb/ with stb_sprintf.h (libstb-dev)")
if(NOT EXISTS "${CELESTROVA_STB_INCLUDE_DIR}/stb/stb_sprintf.h")
  message(FATAL_ERROR "stb/stb_sprintf.h not found in \"${CELESTROVA_STB_INCLUDE_DIR}\": install libstb-dev (scripts/install-deps) or set CELESTROVA_STB_INCLUDE_DIR")
endif()
set(_stb_only ${CMAKE_BINARY_DIR}/stb-include)
file(MAKE_DIRECTORY ${_stb_only})
file(CREATE_LINK ${CELESTROVA_STB_INCLUDE_DIR}/stb ${_stb_only}/stb SYMBOLIC)
add_library(stb_headers INTERFACE)
target_include_directories(stb_headers SYSTEM INTERFACE ${_stb_only})
unset(_stb_only)
