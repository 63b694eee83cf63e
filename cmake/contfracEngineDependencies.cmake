# The engine's libraries, as imported targets: GMP with its C++ interface through pkg-config
# (PkgConfig::GMPXX), FLINT (contfrac::flint) and Arb (contfrac::arb) by their headers and
# libraries, oneTBB (TBB::tbb) and the threads the engine runs on.  Read by the build and by the installed package's config file alike.
include_guard(DIRECTORY)

find_package(Threads REQUIRED)
find_package(TBB CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)
find_path(FLINT_INCLUDE_DIR flint/fmpq.h REQUIRED)
find_library(FLINT_LIBRARY flint REQUIRED)
find_path(ARB_INCLUDE_DIR arb.h PATH_SUFFIXES flint REQUIRED)
find_library(ARB_LIBRARY NAMES flint-arb arb REQUIRED)

foreach(library IN ITEMS flint arb)
    string(TOUPPER ${library} prefix)
    if(NOT TARGET contfrac::${library})
        add_library(contfrac::${library} UNKNOWN IMPORTED)
        set_target_properties(contfrac::${library} PROPERTIES
            IMPORTED_LOCATION ${${prefix}_LIBRARY}
            INTERFACE_INCLUDE_DIRECTORIES ${${prefix}_INCLUDE_DIR})
    endif()
endforeach()
# Arb is built on FLINT.
set_property(TARGET contfrac::arb APPEND PROPERTY INTERFACE_LINK_LIBRARIES contfrac::flint)
