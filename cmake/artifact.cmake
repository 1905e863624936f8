# The module under test in the artifact suite (android-qemu): the android build's
# libCelestrova.so itself, byte for byte the file that ships, as an imported target, so that
# every suite and the simulator load that very file. With the default path the android build is
# brought up to date first (configured if it never was); any other file must exist already.
set(_default ${CMAKE_SOURCE_DIR}/build/android/src/libCelestrova.so)
set(CELESTROVA_ARTIFACT ${_default} CACHE FILEPATH "The Android artifact the suites load (default: the android preset's)")

add_library(Celestrova SHARED IMPORTED GLOBAL)
set_target_properties(Celestrova PROPERTIES IMPORTED_LOCATION ${CELESTROVA_ARTIFACT} IMPORTED_NO_SONAME ON)

if(CELESTROVA_ARTIFACT STREQUAL _default)
  add_custom_target(android_artifact
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DPRESET=android -DTARGET=Celestrova
      -P ${CMAKE_CURRENT_LIST_DIR}/build_in_preset.cmake
    BYPRODUCTS ${CELESTROVA_ARTIFACT}
    COMMENT "Bringing the android build's libCelestrova.so up to date"
    USES_TERMINAL)
  add_dependencies(Celestrova android_artifact)
elseif(NOT EXISTS ${CELESTROVA_ARTIFACT})
  message(FATAL_ERROR "CELESTROVA_ARTIFACT ${CELESTROVA_ARTIFACT} does not exist: build the android artifact first")
endif()
unset(_default)
