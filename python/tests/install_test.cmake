# Installs the build tree under a fresh prefix and imports the package from there, away from
# the build tree.  Arguments: BUILD_DIR, WORK_DIR, PYTHON, SITE (site-packages under a prefix).
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed (${status}):\n${out}")
endif()
foreach(file IN ITEMS __init__.py __init__.pyi display.py display.pyi plot.py plot.pyi py.typed)
    if(NOT EXISTS ${WORK_DIR}/${SITE}/contfrac/${file})
        message(FATAL_ERROR "not installed: ${SITE}/contfrac/${file}")
    endif()
endforeach()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${WORK_DIR}/${SITE} ${PYTHON} -c
            "import sys, contfrac; assert contfrac.__file__.startswith(sys.argv[1]), contfrac.__file__; print(contfrac.pell(61))"
            ${WORK_DIR}
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "[(1766319049, 226153980)]\n")
    message(FATAL_ERROR "the installed package (${status}): ${out}")
endif()
message(STATUS "installed under ${WORK_DIR}/${SITE} and imported")
