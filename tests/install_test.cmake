# Installs the build tree into a fresh prefix, then configures, builds and runs a consumer
# project against it.  Arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CXX,
# CXX_FLAGS, LINK_FLAGS; PROGRAMS and HEADERS, the programs and the public headers (full
# paths under HEADER_BASE) separated by commas; ENGINE, whether the engine and the contfrac
# command were built, whose package component, command and manual are then checked too.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" headers "${HEADERS}")
if(programs STREQUAL "" OR headers STREQUAL "")
    message(FATAL_ERROR "no programs or no headers to look for")
endif()
foreach(program IN LISTS programs)
    if(NOT EXISTS ${prefix}/bin/${program})
        message(FATAL_ERROR "not installed: bin/${program}")
    endif()
endforeach()
foreach(header IN LISTS headers)
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${HEADER_BASE})
    if(NOT EXISTS ${prefix}/include/${header})
        message(FATAL_ERROR "not installed: include/${header}")
    endif()
endforeach()

# The core alone needs none of the engine's libraries: none is found under /usr here.
function(build_and_run consumer)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/${consumer} -B ${WORK_DIR}/${consumer}
        -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" ${ARGN})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/${consumer})
    run(${WORK_DIR}/${consumer}/app)
    set(output "${output}" PARENT_SCOPE)
endfunction()

build_and_run(consumer "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/usr/local")
if(NOT output STREQUAL "1766319049 226153980\n")
    message(FATAL_ERROR "consumer printed: ${output}")
endif()

if(ENGINE)
    foreach(file IN ITEMS bin/contfrac share/man/man1/contfrac.1 include/contfrac/engine/pell/pell.hpp)
        if(NOT EXISTS ${prefix}/${file})
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
    build_and_run(consumer_engine)
    if(NOT output STREQUAL "379516400906811930638014896080 12055735790331359447442538767\n")
        message(FATAL_ERROR "engine consumer printed: ${output}")
    endif()
endif()
message(STATUS "installed package found, built against and run")
