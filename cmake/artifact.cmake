# The module under test in the artifact suite (android-qemu): the android build's
# libCelestrova.so itself, byte for byte the file that ships, as an imported target, so that
# every suite and the simulator load that very file. With the default path the android build is
# brought up to date first (configured if it never was); any other file must exist already.
# The trees are those of the presets named here (build/<preset>): the CI presets name their own.
set(CELESTROVA_ANDROID_PRESET android CACHE STRING "The preset whose build gives the artifact and the release package")
set(CELESTROVA_HOST32_PRESET host32 CACHE STRING "The preset whose celestrova-sim plays the reference day and checks the package")
set(_android_build ${CMAKE_SOURCE_DIR}/build/${CELESTROVA_ANDROID_PRESET})
set(_default ${_android_build}/src/libCelestrova.so)
set(CELESTROVA_ARTIFACT ${_default} CACHE FILEPATH "The Android artifact the suites load (default: the android preset's)")

add_library(Celestrova SHARED IMPORTED GLOBAL)
set_target_properties(Celestrova PROPERTIES IMPORTED_LOCATION ${CELESTROVA_ARTIFACT} IMPORTED_NO_SONAME ON)

if(CELESTROVA_ARTIFACT STREQUAL _default)
  add_custom_target(android_artifact
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPRESET=${CELESTROVA_ANDROID_PRESET} -DTARGET=Celestrova
      -P ${CMAKE_CURRENT_LIST_DIR}/build_in_preset.cmake
    BYPRODUCTS ${CELESTROVA_ARTIFACT}
    COMMENT "Bringing the android build's libCelestrova.so up to date"
    USES_TERMINAL)
  add_dependencies(Celestrova android_artifact)
  # The build that made the artifact, whose release package is checked too.
  set(CELESTROVA_ARTIFACT_BUILD ${_android_build})
elseif(NOT EXISTS ${CELESTROVA_ARTIFACT})
  message(FATAL_ERROR "CELESTROVA_ARTIFACT ${CELESTROVA_ARTIFACT} does not exist: build the android artifact first")
endif()
unset(_default)
unset(_android_build)

# host32's simulator, brought up to date (its preset configured if it never was): the reference
# of the artifact's day, and the reader of the package's manifest template.
set(CELESTROVA_HOST32_SIM ${CMAKE_SOURCE_DIR}/build/${CELESTROVA_HOST32_PRESET}/tools/sim/celestrova-sim)
add_custom_target(host32_sim ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPRESET=${CELESTROVA_HOST32_PRESET} -DTARGET=celestrova-sim
    -P ${CMAKE_CURRENT_LIST_DIR}/build_in_preset.cmake
  BYPRODUCTS ${CELESTROVA_HOST32_SIM}
  COMMENT "Bringing host32's celestrova-sim up to date"
  USES_TERMINAL)
