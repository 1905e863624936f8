# cmake -DSOURCE_DIR=<repo> -DBUILD_DIR=<repo>/build/android -P build_android_artifact.cmake:
# configures the android preset if it never was, then builds its libCelestrova.so.
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset android WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the android preset does not configure: build it first (cmake --preset android)")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target Celestrova RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "the android artifact does not build: build the android preset first (cmake --build --preset android)")
endif()
