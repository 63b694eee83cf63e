# Installs the programs, the contfrac command and its manual, the library with its public
# headers, and a CMake package, so that another project can find_package(contfrac CONFIG) and
# link contfrac::contfrac, or with COMPONENTS engine also contfrac::engine.
include(CMakePackageConfigHelpers)

set(CONTFRAC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/contfrac)

install(TARGETS ${CONTFRAC_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET contfrac_command)
    install(TARGETS contfrac_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS contfrac_serve LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/contfrac)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/contfrac.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(TARGETS contfrac EXPORT contfracTargets FILE_SET HEADERS)
install(EXPORT contfracTargets NAMESPACE contfrac:: DESTINATION ${CONTFRAC_CMAKE_DIR})
# The engine in an export set of its own, whose libraries the config file finds only when the
# engine is asked for.
if(TARGET engine)
    install(TARGETS engine EXPORT contfracEngineTargets)
    install(EXPORT contfracEngineTargets NAMESPACE contfrac:: DESTINATION ${CONTFRAC_CMAKE_DIR})
    install(FILES ${PROJECT_SOURCE_DIR}/cmake/contfracEngineDependencies.cmake
            DESTINATION ${CONTFRAC_CMAKE_DIR})
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/contfracConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/contfracConfig.cmake
                              INSTALL_DESTINATION ${CONTFRAC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/contfracConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/contfracConfig.cmake
              ${PROJECT_BINARY_DIR}/contfracConfigVersion.cmake
        DESTINATION ${CONTFRAC_CMAKE_DIR})
