# What `cmake --install` puts into the prefix: the shared library (with its
# SOVERSION links), the two host headers, the C interface's library
# liblumen_nlu.so with lumen_nlu.h and lumen_nlu.hpp, a CMake package giving
# the targets CorvelLumenNlu::CorvelLumenNlu and CorvelLumenNlu::lumen_nlu,
# the pkg-config files CorvelLumenNlu and lumen_nlu, the examples, the
# schema and a systemd unit, and (from tools/lumen-nlu) the lumen-nlu tool
# with its man page; cmake/DebianPackages.cmake adds the licence and the
# documentation under share/doc and makes Debian packages of it all. The core, the tests and the
# benchmarks are never installed. Included only with LUMEN_INSTALL (on for a
# top-level build), so that a parent build's install holds none of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Installed under a prefix of its own, a program or library finds the
# project's libraries through its RUNPATH ($ORIGIN, $ORIGIN/../lib). Under
# /usr the libraries are in the loader's own directories, and a RUNPATH
# there would override the system's search order (Debian's lintian rejects
# it): the install into /usr, a package's included, removes it. Decided
# when installing, so it follows `cmake --install --prefix` and CPack.
function(lumen_install_without_system_runpath component file)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
    endif()" COMPONENT ${component})
endfunction()

set(LUMEN_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CorvelLumenNlu)

# A consumer of the install finds the headers under the prefix.
target_include_directories(CorvelLumenNlu INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(lumen_nlu INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Every rule names the component it belongs to, one per Debian package
# (cmake/DebianPackages.cmake): "runtime" liblumen_nlu.so.N, "exports"
# libCorvelLumenNlu.so.N, "development" the headers, the .so links, the CMake
# package and the pkg-config files, "tool" lumen-nlu with its man page, the
# examples, the schema and the systemd unit, "python" the Python package. A
# plain `cmake --install` installs them all.
install(TARGETS lumen_nlu EXPORT CorvelLumenNluTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS CorvelLumenNlu EXPORT CorvelLumenNluTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT exports NAMELINK_COMPONENT development)
lumen_install_without_system_runpath(exports
  ${CMAKE_INSTALL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:CorvelLumenNlu>)
# The C interface and its C++ wrapper.
install(FILES ${PROJECT_SOURCE_DIR}/include/lumen_nlu.h ${PROJECT_SOURCE_DIR}/include/lumen_nlu.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/CorvelLumenNlu.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/cp/ServiceInterfaces.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cp COMPONENT development)

install(EXPORT CorvelLumenNluTargets
  NAMESPACE CorvelLumenNlu::
  DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/CorvelLumenNluConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CorvelLumenNluConfig.cmake
  INSTALL_DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR})
# The library's interface changes only with the major version (the
# SOVERSION), so any 0.x asks for any 0.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvelLumenNluConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CorvelLumenNluConfig.cmake
  ${PROJECT_BINARY_DIR}/CorvelLumenNluConfigVersion.cmake
  DESTINATION ${LUMEN_CMAKE_PACKAGE_DIR} COMPONENT development)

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
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The example configurations (with their test sets) and the schema their
# $schema members name, in the same relative places as in the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/examples COMPONENT tool)
install(FILES ${PROJECT_SOURCE_DIR}/schema/lumen-nlu-config.schema.json
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/schema COMPONENT tool)

# A systemd unit for lumen-nlu serve (docs/serving.md), written when it is
# installed, so that its ExecStart names the lumen-nlu of the prefix the
# install goes to (`cmake --install --prefix` included).
install(CODE "
  set(_unit_dir \"${PROJECT_BINARY_DIR}/packaging/\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  string(MD5 _unit_dir \"\${_unit_dir}\")
  set(_unit_dir \"${PROJECT_BINARY_DIR}/packaging/\${_unit_dir}\")
  if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
    set(LUMEN_NLU_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  else()
    set(LUMEN_NLU_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  endif()
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/lumen-nlu.service.in\"
    \"\${_unit_dir}/lumen-nlu.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/corvel-lumen-nlu/systemd\"
    TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES \"\${_unit_dir}/lumen-nlu.service\")
  file(REMOVE_RECURSE \"\${_unit_dir}\")" COMPONENT tool)
