# What `cmake --install` puts into the prefix: the shared library (with its
# SOVERSION links), the two host headers, the C interface's library
# liblumen_nlu.so with lumen_nlu.h and lumen_nlu.hpp, a CMake package giving
# the targets CorvelLumenNlu::CorvelLumenNlu and CorvelLumenNlu::lumen_nlu,
# the pkg-config files CorvelLumenNlu and lumen_nlu, and (from
# tools/lumen-nlu) the lumen-nlu tool. The core, the tests and the
# benchmarks are never installed. Included only with LUMEN_INSTALL (on for a
# top-level build), so that a parent build's install holds none of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LUMEN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvelLumenNlu)

# A consumer of the install finds the headers under the prefix.
target_include_directories(CorvelLumenNlu INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(lumen_nlu INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS CorvelLumenNlu lumen_nlu EXPORT CorvelLumenNluTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The C interface and its C++ wrapper.
install(FILES ${PROJECT_SOURCE_DIR}/include/lumen_nlu.h ${PROJECT_SOURCE_DIR}/include/lumen_nlu.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/CorvelLumenNlu.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/cp/ServiceInterfaces.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cp)

install(EXPORT CorvelLumenNluTargets
  NAMESPACE CorvelLumenNlu::
  DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelLumenNluConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvelLumenNluConfig.cmake
  INSTALL_DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR})
# The library's interface changes only with the major version (the
# SOVERSION), so any 0.x asks for any 0.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvelLumenNluConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvelLumenNluConfig.cmake
  ${PROJECT_BINARY_DIR}/CorvelLumenNluConfigVersion.cmake
  DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR})

# The .pc file finds its prefix from where it lies (${pcfiledir}), so that
# `cmake --install --prefix` anywhere gives a working file.
file(RELATIVE_PATH LUMEN_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" LUMEN_PC_TO_PREFIX "${LUMEN_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/CorvelLumenNlu.pc.in
  ${PROJECT_BINARY_DIR}/CorvelLumenNlu.pc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/lumen_nlu.pc.in
  ${PROJECT_BINARY_DIR}/lumen_nlu.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/CorvelLumenNlu.pc ${PROJECT_BINARY_DIR}/lumen_nlu.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The example configurations (with their test sets) and the schema their
# $schema members name, in the same relative places as in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/examples)
install(FILES ${PROJECT_SOURCE_DIR}/schema/lumen-nlu-config.schema.json
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/schema)

# A systemd unit for lumen-nlu serve (docs/serving.md).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lumen-nlu.service
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/systemd)
