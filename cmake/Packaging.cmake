# Debian packages of the Linux build, made with CPack (cpack -G DEB in the build tree; scripts/release):
#   libkelvo0.1   the shared libraries: libkelvo.so.0.1 and the stand-in it runs on here
#   libkelvo-dev  the headers, the development links, the CMake package and the pkg-config files
#   kelvo-tools   the kelvo command-line program (kelvo standin ... included)
# Each carries its copyright and a Debian changelog, as lintian asks of every package. The
# packages' contents are install components of their own (deb-*), excluded from a plain
# `cmake --install`, so that the install components (library, tool, standin) stay as they are.
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "KELVO developers")
set(CPACK_PACKAGE_CONTACT "KELVO developers <kelvo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Our own libraries, which the tool and libkelvo.so need, are found in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/standin)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/kelvo")

# The soname is libkelvo.so.0.1, so the runtime package is libkelvo0.1 (Debian's library
# package naming); the stand-in's library travels with it, since libkelvo.so needs it here.
set(KELVO_DEBIAN_RUNTIME libkelvo${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(KELVO_DEBIAN_EXACT "(= ${PROJECT_VERSION})")

set(CPACK_COMPONENTS_ALL deb-runtime deb-development deb-tool)
set(CPACK_DEBIAN_DEB-RUNTIME_PACKAGE_NAME ${KELVO_DEBIAN_RUNTIME})
set(CPACK_DEBIAN_DEB-RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_DEB-RUNTIME_DESCRIPTION "blocking, status-code access to app-package deployment (library)
KELVO is a small C library for installer programs: twelve plain C
functions that install, stage, register and remove app packages, answer
whether they are installed, compose their names and launch URIs, each
returning a status with the platform's error code and error text.
.
This package holds the shared library and, on this system, the stand-in
platform it runs on.")
set(CPACK_DEBIAN_DEB-RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/triggers)
set(CPACK_DEBIAN_DEB-RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEB-DEVELOPMENT_PACKAGE_NAME libkelvo-dev)
set(CPACK_DEBIAN_DEB-DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEB-DEVELOPMENT_PACKAGE_DEPENDS "${KELVO_DEBIAN_RUNTIME} ${KELVO_DEBIAN_EXACT}")
set(CPACK_DEBIAN_DEB-DEVELOPMENT_PACKAGE_ARCHITECTURE amd64)
set(CPACK_COMPONENT_DEB-DEVELOPMENT_DESCRIPTION "blocking, status-code access to app-package deployment (headers)
KELVO is a small C library for installer programs: twelve plain C
functions that install, stage, register and remove app packages, answer
whether they are installed, compose their names and launch URIs, each
returning a status with the platform's error code and error text.
.
This package holds the header kelvo.h, the stand-in's control headers,
the development links, the CMake package (find_package(kelvo CONFIG))
and the pkg-config files.")

set(CPACK_DEBIAN_DEB-TOOL_PACKAGE_NAME kelvo-tools)
set(CPACK_DEBIAN_DEB-TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEB-TOOL_PACKAGE_DEPENDS "${KELVO_DEBIAN_RUNTIME} ${KELVO_DEBIAN_EXACT}")
set(CPACK_COMPONENT_DEB-TOOL_DESCRIPTION "command-line program calling every KELVO function
KELVO is a small C library for installer programs. The kelvo program
calls each of its twelve functions from a shell and prints the status,
the error code and the error text, or one JSON object. On this system it
runs on KELVO's stand-in platform, whose state it keeps in a file;
'kelvo standin' reaches the stand-in's controls.")


set(KELVO_STANDIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kelvo-standin)
install(TARGETS kelvo kelvo-standin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT deb-runtime NAMELINK_SKIP EXCLUDE_FROM_ALL)
install(TARGETS kelvo kelvo-standin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT deb-development NAMELINK_ONLY EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/include/kelvo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT deb-development EXCLUDE_FROM_ALL)
install(FILES
    ${PROJECT_SOURCE_DIR}/standin/control.h
    ${PROJECT_SOURCE_DIR}/standin/launcher_controls.h
    ${PROJECT_SOURCE_DIR}/standin/collection_controls.h
  DESTINATION ${KELVO_STANDIN_INCLUDEDIR}/standin COMPONENT deb-development EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/standin/sdk/platform_sdk.h
  DESTINATION ${KELVO_STANDIN_INCLUDEDIR} COMPONENT deb-development EXCLUDE_FROM_ALL)
install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${KELVO_INSTALL_CMAKEDIR}
  COMPONENT deb-development EXCLUDE_FROM_ALL)
install(EXPORT kelvoStandinTargets NAMESPACE kelvo:: DESTINATION ${KELVO_INSTALL_CMAKEDIR}
  COMPONENT deb-development EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${KELVO_INSTALL_CMAKEDIR} COMPONENT deb-development EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc ${PROJECT_BINARY_DIR}/kelvo-standin.pc
  DESTINATION ${KELVO_INSTALL_PKGCONFIGDIR} COMPONENT deb-development EXCLUDE_FROM_ALL)
install(TARGETS kelvo-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT deb-tool EXCLUDE_FROM_ALL)

# The shared libraries' package tells dpkg to run ldconfig.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/triggers "activate-noawait ldconfig\n")

# Per package: the licence as its copyright file and a one-entry Debian changelog (the
# project's changes are in CHANGELOG.md). Dated from SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP KELVO_DEBIAN_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KELVO_LICENSE_TEXT)
foreach(component deb-runtime deb-development deb-tool)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(dir ${PROJECT_BINARY_DIR}/packaging/${package})
  file(WRITE ${dir}/copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kelvo

Files: *
Copyright: (c) The KELVO developers
License: Expat

License: Expat
")
  string(REGEX REPLACE "\n" "\n " license_body "${KELVO_LICENSE_TEXT}")
  string(REGEX REPLACE "\n \n" "\n .\n" license_body "${license_body}")
  file(APPEND ${dir}/copyright " ${license_body}\n")
  file(WRITE ${dir}/changelog "kelvo (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; its changes are listed in the project's CHANGELOG.md.

 -- ${CPACK_PACKAGE_CONTACT}  ${KELVO_DEBIAN_DATE}
")
  execute_process(COMMAND gzip -n -9 -f ${dir}/changelog)
  install(FILES ${dir}/copyright ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
