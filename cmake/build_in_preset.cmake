# cmake -DSOURCE_DIR=<repo> -DPRESET=<preset> -DTARGET=<target> -P build_in_preset.cmake: builds
# one target of another preset's tree (build/<preset>), configuring the preset first if it never
# was. The artifact suite uses it for the android build's artifact and host32's simulator.
set(build_dir ${SOURCE_DIR}/build/${PRESET})
if(NOT EXISTS ${build_dir}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the ${PRESET} preset does not configure: build it first (cmake --preset ${PRESET})")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build_dir} --target ${TARGET} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "${TARGET} of the ${PRESET} preset does not build: build that preset first (cmake --build --preset ${PRESET})")
endif()
