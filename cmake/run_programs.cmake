# Runs each program once, under a heading, with standard input at end of file.
# Usage: cmake -DPROGRAM_DIR=<dir> -DPROGRAMS=<a;b;...> -P run_programs.cmake
foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "== ${program} ==")
    execute_process(COMMAND ${PROGRAM_DIR}/${program} INPUT_FILE /dev/null
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${program} exited with ${status}")
    endif()
endforeach()
