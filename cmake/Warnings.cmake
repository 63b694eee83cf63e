# Warnings for the project's own targets only; consumers of the library get none of them.
function(contfrac_warnings target)
    if(CONTFRAC_WARNINGS)
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion
                                                 -Wsign-conversion -Wshadow)
    endif()
    if(CONTFRAC_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
