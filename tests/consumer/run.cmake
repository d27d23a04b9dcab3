# cmake -DMODE=subdirectory|package -DSOURCE=<project> -DBUILD=<its build dir> -DWORK=<scratch dir>
#       [-DLAUNCHER=<compiler launcher>] [-DLINK_FLAGS=<extra link flags>] -P run.cmake
# Configures, builds and runs the consumer program against the project the way MODE says.
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(args -DQV_CONSUME=${MODE} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}
         "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
if(MODE STREQUAL "subdirectory")
  list(APPEND args -DQV_SOURCE_DIR=${SOURCE})
else()
  step(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
  # The libraries' directory name depends on the platform's conventions.
  file(GLOB_RECURSE pc_files ${WORK}/prefix/quorvane.pc)
  list(GET pc_files 0 pc_file)
  get_filename_component(pc_dir ${pc_file} DIRECTORY)
  list(APPEND args -DCMAKE_PREFIX_PATH=${WORK}/prefix -DQV_PKG_CONFIG_DIR=${pc_dir})
endif()
step(${CMAKE_COMMAND} -S ${SOURCE}/tests/consumer -B ${WORK}/build ${args})
step(${CMAKE_COMMAND} --build ${WORK}/build -j 2)
step(${WORK}/build/consumer)
if(MODE STREQUAL "package")
  step(${WORK}/build/consumer_pkgconfig)
endif()
