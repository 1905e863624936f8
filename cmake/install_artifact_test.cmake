# The Android build's install: the artifact alone, under lib/ of the prefix, byte for byte the
# file that was built and checked.
#   cmake -DBUILD_DIR=... -DARTIFACT=... -DPREFIX=... -DLIBDIR=... -P install_artifact_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT installed STREQUAL "${LIBDIR}/libCelestrova.so")
  message(FATAL_ERROR "the install holds \"${installed}\", not ${LIBDIR}/libCelestrova.so alone")
endif()
file(SHA256 "${ARTIFACT}" built)
file(SHA256 "${PREFIX}/${LIBDIR}/libCelestrova.so" copied)
if(NOT built STREQUAL copied)
  message(FATAL_ERROR "the installed library differs from ${ARTIFACT}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
