# Configures the outside project in a fresh directory and builds tav8_instrument and its user.
#   cmake -DSOURCE=<tav8 checkout> -DBINARY=<scratch dir> [-DLAUNCHER=ccache] -P build.cmake
file(REMOVE_RECURSE ${BINARY})
set(launcher)
if(LAUNCHER)
    set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/outside -B ${BINARY} -DTAV8_CHECKOUT=${SOURCE}
            -DCMAKE_BUILD_TYPE=Debug ${launcher}
    RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the outside project does not configure")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j4 --target tav8_instrument outside_types
    RESULT_VARIABLE built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "tav8_instrument does not build inside the outside project")
endif()
execute_process(COMMAND ${BINARY}/outside_types RESULT_VARIABLE ran OUTPUT_QUIET)
if(NOT ran EQUAL 0)
    message(FATAL_ERROR "the outside program does not run")
endif()
