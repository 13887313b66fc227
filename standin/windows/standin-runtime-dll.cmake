# The stand-in as the whole platform of a Windows process, as kelvo-standin-runtime.dll: the
# same sources as on Linux (runtime, classes, controls, identity), against the stand-in's own
# platform SDK instead of the system's, with the Windows parts where the toolchain lacks a
# library (the in-memory repository, the URI syntax; package files through XmlLite and zlib). The suite's redirected run
# patches KELVO.dll's imports with its routines (import_redirects.h).
set(standin_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
set(standin_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)

# The host side of the package-file reader (the archive through zlib, the file through kernel32,
# the hash through BCrypt, the manifest through XmlLite) needs the system's headers, which
# cannot meet the stand-in's own SDK in one file: it is built against the system's SDK, as for
# kelvo-standin.dll, and meets the rest at SDK-neutral functions (ReadPackageArchive,
# ReadManifestDocument, the text conversions). Its read errors are built with it.
add_library(kelvo-standin-file-reader STATIC
  ${standin_src}/package_file/read_error.cpp
  ${standin_windows}/src/content_hash_bcrypt.cpp
  ${standin_windows}/src/host_file.cpp
  ${standin_windows}/src/manifest_document_xmllite.cpp
  ${standin_windows}/src/package_archive_zip.cpp
  ${standin_windows}/src/zip_directory.cpp)
target_include_directories(kelvo-standin-file-reader
  PRIVATE ${standin_windows}/sdk ${PROJECT_SOURCE_DIR}/src ${standin_src} ${standin_windows}/src
          ${KELVO_MINGW_ZLIB_INCLUDE})
target_compile_definitions(kelvo-standin-file-reader
  PRIVATE _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN KELVO_STANDIN_BUILDING)
target_compile_options(kelvo-standin-file-reader PRIVATE -Wno-restrict)
target_link_libraries(kelvo-standin-file-reader PUBLIC bcrypt shlwapi kelvo-xmllite ${KELVO_MINGW_ZLIB})

file(GLOB STANDIN_RUNTIME_SOURCES CONFIGURE_DEPENDS
  ${standin_src}/classes/*.cpp ${standin_src}/control/*.cpp ${standin_src}/identity/*.cpp
  ${standin_src}/runtime/*.cpp)
# The system's own last error: the library reads it from kernel32.
list(REMOVE_ITEM STANDIN_RUNTIME_SOURCES ${standin_src}/runtime/last_error.cpp)
# The repository file's controls (busy wait, kill points): the repository is in memory here.
list(REMOVE_ITEM STANDIN_RUNTIME_SOURCES ${standin_src}/control/repository_controls.cpp)
add_library(kelvo-standin-runtime SHARED
  ${STANDIN_RUNTIME_SOURCES}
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
  ${standin_windows}/src/handle_ownership.cpp
  ${standin_windows}/src/import_redirects.cpp
  ${standin_windows}/src/repository_in_memory.cpp
  ${standin_windows}/src/system_sha256.cpp
  ${standin_windows}/src/uri_syntax.cpp)
target_include_directories(kelvo-standin-runtime
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src
         ${standin_windows}/src
  PRIVATE ${standin_src})
target_compile_definitions(kelvo-standin-runtime
  PUBLIC KELVO_HOST_PLATFORM_SDK NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0602 WINVER=0x0602
  PRIVATE KELVO_STANDIN_BUILDING)
target_link_libraries(kelvo-standin-runtime PRIVATE bcrypt kelvo-standin-file-reader)
set_target_properties(kelvo-standin-runtime PROPERTIES PREFIX "")
target_compile_options(kelvo-standin-runtime PRIVATE -Wno-restrict)
if(MINGW)
  # Its routines are reached through its import library and the redirect table, by their
  # decorated names.
  target_link_options(kelvo-standin-runtime PRIVATE -static -static-libgcc -static-libstdc++)
endif()
