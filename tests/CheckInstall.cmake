# Installs the build folder BUILD into a fresh PREFIX and checks that the
# window and the command line land side by side in its bin folder, and that
# the command line installed there runs.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD} failed: ${result}")
endif()
foreach(program lumaris-convertor lumaris-convert)
    if(NOT EXISTS "${PREFIX}/bin/${program}")
        message(FATAL_ERROR "${program} is not installed into ${PREFIX}/bin")
    endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/lumaris-convert" --version OUTPUT_VARIABLE version RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^lumaris-convert ")
    message(FATAL_ERROR "the installed lumaris-convert does not run: ${result} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
