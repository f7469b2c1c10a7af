# `cmake --install` puts the public headers, the library and a package config under
# the prefix, so that a consumer writes
#   find_package(tarnwick REQUIRED)
#   target_link_libraries(app PRIVATE tarnwick::tarnwick)
# PCRE2 and ICU stay private: a shared library carries them itself, a static
# one has the package config find them again.
include(CMakePackageConfigHelpers)

set(TARNWICK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnwick)

install(TARGETS tarnwick EXPORT tarnwickTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Only the public headers (cmake/public_headers.cmake): tarnwick/tarnwick.hpp
# and those it includes.
install(CODE "include([[${PROJECT_SOURCE_DIR}/cmake/public_headers.cmake]])
tarnwick_install_public_headers([[${PROJECT_SOURCE_DIR}/src]] [[${CMAKE_INSTALL_INCLUDEDIR}]])")
install(EXPORT tarnwickTargets NAMESPACE tarnwick:: DESTINATION ${TARNWICK_CMAKE_DIR})

get_target_property(TARNWICK_LIBRARY_TYPE tarnwick TYPE)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarnwickConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnwickConfig.cmake
  INSTALL_DESTINATION ${TARNWICK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnwickConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnwickConfig.cmake ${PROJECT_BINARY_DIR}/tarnwickConfigVersion.cmake
  DESTINATION ${TARNWICK_CMAKE_DIR})
