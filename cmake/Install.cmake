# What `cmake --install` puts in place, by component:
#   library  the header, the library, the CMake package (find_package(kelvo CONFIG): kelvo::kelvo),
#            the pkg-config file kelvo.pc, LICENSE and README.md (in share/doc/kelvo)
#   tool     the kelvo command-line program
#   standin  (hosts without the platform) the stand-in platform the library runs on, with its
#            control and system headers (kelvo::standin, kelvo-standin.pc)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELVO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)
set(KELVO_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KELVO_STANDIN_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/kelvo-standin)

# The pkg-config files find the prefix from their own place, so that the tree stays relocatable
# (cmake --install --prefix <anywhere>).
file(RELATIVE_PATH KELVO_PKGCONFIG_TO_PREFIX
     /prefix/${KELVO_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" KELVO_PKGCONFIG_TO_PREFIX "${KELVO_PKGCONFIG_TO_PREFIX}")
set(KELVO_PKGCONFIG_PREFIX "\${pcfiledir}/${KELVO_PKGCONFIG_TO_PREFIX}")

if(NOT WIN32)
  # Installed libraries and the tool find their neighbours wherever the tree is put.
  file(RELATIVE_PATH KELVO_BIN_TO_LIB
       /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(kelvo PROPERTIES INSTALL_RPATH "$ORIGIN")
  # Versioned SONAMEs (libkelvo.so.0.1): while the major version is 0 a new minor version may
  # change the interface, so the minor is part of the name a program is bound to.
  set_target_properties(kelvo kelvo-standin PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set_target_properties(kelvo-tool PROPERTIES INSTALL_RPATH "$ORIGIN/${KELVO_BIN_TO_LIB}")

  set_target_properties(kelvo-standin PROPERTIES EXPORT_NAME standin)
  target_include_directories(kelvo-standin INTERFACE
    $<INSTALL_INTERFACE:${KELVO_STANDIN_INCLUDEDIR}>)
  install(TARGETS kelvo-standin EXPORT kelvoStandinTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT standin)
  install(FILES
      ${PROJECT_SOURCE_DIR}/standin/control.h
      ${PROJECT_SOURCE_DIR}/standin/launcher_controls.h
      ${PROJECT_SOURCE_DIR}/standin/collection_controls.h
    DESTINATION ${KELVO_STANDIN_INCLUDEDIR}/standin COMPONENT standin)
  install(FILES ${PROJECT_SOURCE_DIR}/standin/sdk/platform_sdk.h
    DESTINATION ${KELVO_STANDIN_INCLUDEDIR} COMPONENT standin)
  install(EXPORT kelvoStandinTargets NAMESPACE kelvo::
    DESTINATION ${KELVO_INSTALL_CMAKEDIR} COMPONENT standin)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo-standin.pc.in
    ${PROJECT_BINARY_DIR}/kelvo-standin.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kelvo-standin.pc
    DESTINATION ${KELVO_INSTALL_PKGCONFIGDIR} COMPONENT standin)
endif()

install(TARGETS kelvo EXPORT kelvoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(FILES ${PROJECT_SOURCE_DIR}/include/kelvo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(EXPORT kelvoTargets NAMESPACE kelvo::
  DESTINATION ${KELVO_INSTALL_CMAKEDIR} COMPONENT library)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvoConfig.cmake
  INSTALL_DESTINATION ${KELVO_INSTALL_CMAKEDIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${KELVO_INSTALL_CMAKEDIR} COMPONENT library)

if(WIN32)
  set(KELVO_PKGCONFIG_LIBRARY KELVO)
  set(KELVO_PKGCONFIG_REQUIRES "")
else()
  set(KELVO_PKGCONFIG_LIBRARY kelvo)
  # libkelvo.so needs libkelvo-standin.so (component standin); naming it lets pkg-config say
  # that it is missing. Private: a consumer calls only KELVO's functions, so it needs neither
  # the stand-in's headers nor its library on the link line.
  set(KELVO_PKGCONFIG_REQUIRES "Requires.private: kelvo-standin = ${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc
  DESTINATION ${KELVO_INSTALL_PKGCONFIGDIR} COMPONENT library)

install(TARGETS kelvo-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library)
