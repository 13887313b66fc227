# KELVO.dll's manners: a version resource that installers' replace-if-newer rules and Explorer
# read, and (mingw-w64) the debug information in KELVO.dll.debug beside the DLL instead of in it.
include(GNUInstallDirs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.rc.in ${PROJECT_BINARY_DIR}/kelvo.rc @ONLY)
target_sources(kelvo PRIVATE ${PROJECT_BINARY_DIR}/kelvo.rc)

if(MINGW)
  # The shipped DLL keeps a .gnu_debuglink (name and CRC of the debug file) through which a
  # debugger finds the rest.
  set(KELVO_DEBUG_FILE $<TARGET_FILE:kelvo>.debug)
  add_custom_command(TARGET kelvo POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:kelvo> ${KELVO_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${KELVO_DEBUG_FILE}
            $<TARGET_FILE:kelvo>
    COMMENT "Moving KELVO.dll's debug information to KELVO.dll.debug"
    VERBATIM)
  install(FILES ${KELVO_DEBUG_FILE} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debug)
endif()
