# The stand-in's runtime classes as a Windows DLL (kelvo-standin.dll), for the behaviour suite
# under Wine. The platform itself provides the runtime there (strings, activation, error
# information, events, waits, kernel32): the DLL carries only the classes and what they need,
# and the platform finds them through DllGetActivationFactory and the registry. The toolchain
# has no SQLite or URI library: the repository is kept in memory and the URI syntax is our own.
# Package files are read with the platform's XmlLite and BCrypt and Debian's zlib for mingw
# (the platform's OPC packaging API would be the first choice, but Wine's reads no package).
set(standin_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
set(standin_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)

file(GLOB STANDIN_CLASS_SOURCES CONFIGURE_DEPENDS ${standin_src}/classes/*.cpp)
add_library(kelvo-standin SHARED
  ${STANDIN_CLASS_SOURCES}
  ${standin_src}/control/launcher_controls.cpp
  ${standin_src}/control/observation_controls.cpp
  ${standin_src}/control/platform_controls.cpp
  ${standin_src}/identity/name_composition.cpp
  ${standin_src}/repository/deployment.cpp
  ${standin_src}/repository/deployment_rules.cpp
  ${standin_src}/repository/provisioning.cpp
  ${standin_src}/repository/registration.cpp
  ${standin_src}/repository/removal.cpp
  ${standin_src}/repository/staging.cpp
  ${standin_src}/package_file/identity_text.cpp
  ${standin_src}/package_file/manifest_document.cpp
  ${standin_src}/package_file/manifest_parser.cpp
  ${standin_src}/package_file/package_file.cpp
  ${standin_src}/package_file/read_error.cpp
  ${standin_src}/runtime/call_gate.cpp
  ${standin_src}/runtime/clock.cpp
  ${standin_src}/runtime/interface_names.cpp
  ${standin_src}/runtime/live_objects.cpp
  ${standin_src}/runtime/system_texts.cpp
  ${standin_src}/runtime/text.cpp
  ${standin_src}/runtime/trace.cpp
  ${standin_src}/runtime/withdrawals.cpp
  ${standin_src}/runtime/workers.cpp
  ${standin_windows}/src/activation_entry.cpp
  ${standin_windows}/src/error_info.cpp
  ${standin_windows}/src/content_hash_bcrypt.cpp
  ${standin_windows}/src/host_file.cpp
  ${standin_windows}/src/manifest_document_xmllite.cpp
  ${standin_windows}/src/package_archive_zip.cpp
  ${standin_windows}/src/zip_directory.cpp
  ${standin_windows}/src/repository_in_memory.cpp
  ${standin_windows}/src/runtime_controls.cpp
  ${standin_windows}/src/system_sha256.cpp
  ${standin_windows}/src/uri_syntax.cpp)
target_include_directories(kelvo-standin
  PUBLIC ${standin_windows}/sdk ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src
  PRIVATE ${standin_src} ${standin_windows}/src)
target_compile_definitions(kelvo-standin
  PUBLIC _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN
  PRIVATE KELVO_STANDIN_BUILDING)
# zlib linked in (libz-mingw-w64-dev), like the compiler's runtimes: no zlib1.dll beside it.
find_library(KELVO_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(KELVO_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)
target_include_directories(kelvo-standin PRIVATE ${KELVO_MINGW_ZLIB_INCLUDE})
# The toolchain has no import library for the platform's XmlLite: one made from its export.
find_program(KELVO_MINGW_DLLTOOL NAMES ${CMAKE_DLLTOOL} i686-w64-mingw32-dlltool REQUIRED)
set(xmllite_import ${CMAKE_CURRENT_BINARY_DIR}/libxmllite.a)
add_custom_command(OUTPUT ${xmllite_import}
  COMMAND ${KELVO_MINGW_DLLTOOL} -k -d ${standin_windows}/src/xmllite.def -l ${xmllite_import}
  DEPENDS ${standin_windows}/src/xmllite.def VERBATIM)
add_custom_target(kelvo-xmllite-import DEPENDS ${xmllite_import})
add_library(kelvo-xmllite STATIC IMPORTED GLOBAL)
set_target_properties(kelvo-xmllite PROPERTIES IMPORTED_LOCATION ${xmllite_import})
add_dependencies(kelvo-xmllite kelvo-xmllite-import)
target_link_libraries(kelvo-standin PRIVATE runtimeobject ole32 oleaut32 bcrypt shlwapi
  kelvo-xmllite ${KELVO_MINGW_ZLIB})
set_target_properties(kelvo-standin PROPERTIES PREFIX "")
# GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
target_compile_options(kelvo-standin PRIVATE -Wno-restrict)
if(MINGW)
  # As the library: the compiler's runtimes linked in, the system's DLLs alone beside it.
  target_link_options(kelvo-standin PRIVATE -static -static-libgcc -static-libstdc++)
  # The runtime looks the entry points up by their plain names.
  target_link_options(kelvo-standin PRIVATE "LINKER:--kill-at")
endif()
