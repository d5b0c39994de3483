# The installed package: the libraries as Orbique::<name> for find_package(Orbique), and a
# pkg-config file for builds without CMake.
include(CMakePackageConfigHelpers)

set(ORBIQUE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orbique)
install(EXPORT OrbiqueTargets NAMESPACE Orbique:: DESTINATION ${ORBIQUE_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrbiqueConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrbiqueConfig.cmake INSTALL_DESTINATION ${ORBIQUE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrbiqueConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrbiqueConfig.cmake ${PROJECT_BINARY_DIR}/OrbiqueConfigVersion.cmake
        DESTINATION ${ORBIQUE_CMAKE_DIR} COMPONENT development)

# The pkg-config file finds the prefix from its own place, so the installed tree may move.
file(RELATIVE_PATH ORBIQUE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/orbique.pc.in ${PROJECT_BINARY_DIR}/orbique.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orbique.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
