# Runs each program once, under a heading, with standard input at end of file; then, given
# COMMAND, the contfrac command on two examples.
# Usage: cmake -DPROGRAM_DIR=<dir> -DPROGRAMS=<a;b;...> [-DCOMMAND=<contfrac>] -P run_programs.cmake
function(run_under_heading heading)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "== ${heading} ==")
    execute_process(COMMAND ${ARGN} INPUT_FILE /dev/null RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${heading} exited with ${status}")
    endif()
endfunction()

foreach(program IN LISTS PROGRAMS)
    run_under_heading(${program} ${PROGRAM_DIR}/${program})
endforeach()
if(DEFINED COMMAND)
    run_under_heading("contfrac pell 61" ${COMMAND} pell 61)
    run_under_heading("contfrac real pi --terms 20" ${COMMAND} real pi --terms 20)
endif()
