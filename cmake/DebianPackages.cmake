# Debian packages of the install, with CPack's DEB generator:
#
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
#
# writes into the build folder one .deb per install component:
#
#   liblumen-nluN       runtime      liblumen_nlu.so.N, the engine and its C interface
#   libcorvellumennluN  exports      libCorvelLumenNlu.so.N, the four exports
#   liblumen-nlu-dev    development  headers, .so links, CMake package, pkg-config files
#   lumen-nlu           tool         lumen-nlu, its man page, the examples, the schema,
#                                    the systemd unit, the documentation
#   python3-lumen-nlu   python       the Python package lumen_nlu
#
# CPack rather than a debian/ folder built by dpkg-buildpackage: the
# packages come from the build folder the tests ran in, so the ctest
# debian_packages (tests/package) checks them in seconds, with no second
# build of the tree and no debhelper; CMake's own install rules say what
# goes where, once, for `cmake --install` and the packages alike.
#
# The packages install under /usr. Their libraries are in the loader's own
# directories, so the install drops the RUNPATH a prefix of its own needs
# (lumen_install_without_system_runpath, cmake/Packaging.cmake). A build
# configured with -DCMAKE_INSTALL_PREFIX=/usr puts them in Debian's
# multiarch folder (GNUInstallDirs); any other puts them in /usr/lib.
# Dependencies on Debian's libraries come from dpkg-shlibdeps; those
# between the packages are exact versions.
#
# Every package holds share/doc/<package>/copyright (the licence, machine
# readable) and changelog.Debian.gz; the tool's also README.md, NOTICE,
# docs/ and CHANGELOG.md as changelog.gz. A plain `cmake --install` puts
# the same files under its prefix.

set(LUMEN_DEB_RELEASE 1)
set(LUMEN_DEB_VERSION ${PROJECT_VERSION}-${LUMEN_DEB_RELEASE})
set(LUMEN_DEB_MAINTAINER "The Corvel Lumen NLU Authors <lumen-nlu@corvel.example.org>")

set(LUMEN_DEB_COMPONENTS runtime exports development)
if(LUMEN_BUILD_TOOLS)
  list(APPEND LUMEN_DEB_COMPONENTS tool)
endif()
if(LUMEN_BUILD_PYTHON)
  list(APPEND LUMEN_DEB_COMPONENTS python)
endif()

set(_runtime liblumen-nlu${PROJECT_VERSION_MAJOR})
set(_exports libcorvellumennlu${PROJECT_VERSION_MAJOR})
set(LUMEN_DEB_runtime_NAME ${_runtime})
set(LUMEN_DEB_exports_NAME ${_exports})
set(LUMEN_DEB_development_NAME liblumen-nlu-dev)
set(LUMEN_DEB_tool_NAME lumen-nlu)
set(LUMEN_DEB_python_NAME python3-lumen-nlu)

set(LUMEN_DEB_runtime_SECTION libs)
set(LUMEN_DEB_exports_SECTION libs)
set(LUMEN_DEB_development_SECTION libdevel)
set(LUMEN_DEB_tool_SECTION utils)
set(LUMEN_DEB_python_SECTION python)

set(_same "(= ${LUMEN_DEB_VERSION})")
set(LUMEN_DEB_exports_DEPENDS "${_runtime} ${_same}")
set(LUMEN_DEB_development_DEPENDS "${_runtime} ${_same}, ${_exports} ${_same}")
set(LUMEN_DEB_tool_DEPENDS "${_runtime} ${_same}, ${_exports} ${_same}")
# The compiled module is built for one minor version of Python 3.
if(LUMEN_BUILD_PYTHON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  math(EXPR _python_next "${Python3_VERSION_MINOR} + 1")
  set(LUMEN_DEB_python_DEPENDS "${_runtime} ${_same}, python3 (>= 3.${Python3_VERSION_MINOR}), python3 (<< 3.${_python_next})")
endif()

set(_about "Corvel Lumen NLU names the intent of a short query and its slot values
from configured vocabularies, regular expressions and rules, with no
statistical model: a JSON configuration decides everything.")
set(LUMEN_DEB_runtime_DESCRIPTION "rule-based natural-language understanding (library)
${_about}
This package holds liblumen_nlu, the engine behind its C interface.")
set(LUMEN_DEB_exports_DESCRIPTION "rule-based natural-language understanding (host exports)
${_about}
This package holds libCorvelLumenNlu, the four exports AttachServiceManager,
InitEngin, BuildEngin and Process, forwarded to liblumen_nlu.")
set(LUMEN_DEB_development_DESCRIPTION "rule-based natural-language understanding (development files)
${_about}
This package holds the headers (lumen_nlu.h, lumen_nlu.hpp, CorvelLumenNlu.h,
cp/ServiceInterfaces.h), the CMake package CorvelLumenNlu and the pkg-config
files lumen_nlu and CorvelLumenNlu.")
set(LUMEN_DEB_tool_DESCRIPTION "rule-based natural-language understanding (command-line tool)
${_about}
This package holds lumen-nlu, which answers, evaluates, lints and explains
configurations and serves them over HTTP, with example configurations, their
JSON Schema and a systemd unit.")
set(LUMEN_DEB_python_DESCRIPTION "rule-based natural-language understanding (Python 3)
${_about}
This package holds the Python 3 package lumen_nlu, a compiled module over
liblumen_nlu's C interface.")

# changelog.Debian.gz, the same for every package; the date honours
# SOURCE_DATE_EPOCH.
string(TIMESTAMP LUMEN_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_deb_doc ${PROJECT_BINARY_DIR}/debian-doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${_deb_doc}/changelog.Debian @ONLY)
# gzip -n: no name or time stamp in the file (lintian asks for it).
foreach(_pair "changelog.Debian:${_deb_doc}/changelog.Debian" "changelog:${PROJECT_SOURCE_DIR}/CHANGELOG.md")
  string(REPLACE ":" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _source)
  execute_process(COMMAND gzip -9nc INPUT_FILE ${_source} OUTPUT_FILE ${_deb_doc}/${_name}.gz
    RESULT_VARIABLE _code)
  if(NOT _code EQUAL 0)
    message(FATAL_ERROR "gzip -9nc ${_source} failed (${_code})")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in)

foreach(_component ${LUMEN_DEB_COMPONENTS})
  set(_name ${LUMEN_DEB_${_component}_NAME})
  string(TOUPPER ${_component} _upper)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${_deb_doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_name} COMPONENT ${_component})
  set(CPACK_DEBIAN_${_upper}_PACKAGE_NAME ${_name})
  set(CPACK_DEBIAN_${_upper}_PACKAGE_SECTION ${LUMEN_DEB_${_component}_SECTION})
  set(CPACK_DEBIAN_${_upper}_PACKAGE_DEPENDS "${LUMEN_DEB_${_component}_DEPENDS}")
  set(CPACK_COMPONENT_${_upper}_DESCRIPTION "${LUMEN_DEB_${_component}_DESCRIPTION}")
endforeach()
if(LUMEN_BUILD_TOOLS)
  set(_tool_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${LUMEN_DEB_tool_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NOTICE ${_deb_doc}/changelog.gz
    DESTINATION ${_tool_doc} COMPONENT tool)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${_tool_doc}/docs COMPONENT tool
    FILES_MATCHING PATTERN "*.md")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvel-lumen-nlu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvel Lumen NLU Authors")
set(CPACK_PACKAGE_CONTACT "${LUMEN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMEN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE corvel-lumen-nlu)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LUMEN_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${LUMEN_DEB_COMPONENTS})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install sees CMAKE_INSTALL_PREFIX /usr (and the staging folder as
# DESTDIR), which the RUNPATH and the systemd unit's path are decided on.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the project's own libraries in the build folder;
# the packages' dependencies on each other are the exact ones above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
# A shlibs file for each library package, so that a program built against
# them depends on the package it needs.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library packages run ldconfig through dpkg's trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_EXPORTS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
include(CPack)
