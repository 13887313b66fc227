# The stand-in's runtime classes as a Windows DLL (kelvo-standin.dll), for the behaviour suite
# under Wine. The platform itself provides the runtime there (strings, activation, error
# information, events, waits, kernel32): the DLL carries the classes and what they need, from
# the same sources and libraries as on Linux, and the platform finds them through
# DllGetActivationFactory and the registry. The host's own parts: the entry for activation,
# the package file through kernel32, error information (Wine keeps none) and the runtime
# controls that the platform's runtime leaves the stand-in no part in.
set(standin_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
set(standin_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)
include(${standin_windows}/libraries.cmake)

# The package file's host side (the file through kernel32) needs the system's headers, which
# cannot meet the stand-in's own SDK in one file: it is built against the system's SDK, with the
# archive reading that calls it and the digests (host-neutral, OpenSSL's on both hosts), and
# meets the rest at SDK-neutral functions (ReadPackageArchive, the read errors).
# kelvo-standin-runtime.dll links it too.
add_library(kelvo-standin-package-source STATIC
  ${standin_src}/package_file/package_archive.cpp
  ${standin_src}/package_file/footprint.cpp
  ${standin_src}/package_file/content_types.cpp
  ${standin_src}/package_file/block_map.cpp
  ${standin_src}/package_file/block_reader.cpp
  ${standin_src}/package_file/package_source.cpp
  ${standin_src}/package_file/read_error.cpp
  ${standin_src}/package_file/certificate.cpp
  ${standin_src}/package_file/signature.cpp
  ${standin_src}/package_file/signature_chain.cpp
  ${standin_src}/package_file/signature_timestamp.cpp
  ${standin_src}/package_file/signer_info.cpp
  ${standin_src}/package_file/signature_digests.cpp
  ${standin_src}/package_file/signature_errors.cpp
  ${standin_src}/package_file/signature_p7x.cpp
  ${standin_src}/package_file/trust_list.cpp
  ${standin_src}/package_file/zip_structure.cpp
  ${standin_src}/package_file/zip_directory.cpp
  ${standin_src}/package_file/content_hash.cpp
  ${standin_src}/runtime/digest_openssl.cpp
  ${standin_windows}/src/package_source_windows.cpp
  ${standin_windows}/src/process_end_windows.cpp)
target_include_directories(kelvo-standin-package-source
  PRIVATE ${standin_windows}/sdk ${PROJECT_SOURCE_DIR}/src ${standin_src})
target_compile_definitions(kelvo-standin-package-source
  PRIVATE _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN KELVO_STANDIN_BUILDING)
# GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
target_compile_options(kelvo-standin-package-source PRIVATE -Wno-restrict)
target_link_libraries(kelvo-standin-package-source PUBLIC libzip::zip OpenSSL::Crypto)

# The repository and the manifest, compiled into each DLL against its SDK, as on Linux.
file(GLOB STANDIN_REPOSITORY_SOURCES CONFIGURE_DEPENDS ${standin_src}/repository/*.cpp)
list(REMOVE_ITEM STANDIN_REPOSITORY_SOURCES ${standin_src}/repository/process_end_posix.cpp)
set(STANDIN_PACKAGE_FILE_SOURCES
  ${standin_src}/package_file/bundle_choice.cpp
  ${standin_src}/package_file/bundle_manifest.cpp
  ${standin_src}/package_file/bundle_file.cpp
  ${standin_src}/package_file/bundle_payload.cpp
  ${standin_src}/package_file/certificate_name.cpp
  ${standin_src}/package_file/identity_text.cpp
  ${standin_src}/package_file/manifest_document.cpp
  ${standin_src}/package_file/manifest_document_pugixml.cpp
  ${standin_src}/package_file/manifest_parser.cpp
  ${standin_src}/package_file/package_file.cpp)

file(GLOB STANDIN_CLASS_SOURCES CONFIGURE_DEPENDS ${standin_src}/classes/*.cpp)
add_library(kelvo-standin SHARED
  ${STANDIN_CLASS_SOURCES}
  ${standin_src}/control/launcher_controls.cpp
  ${standin_src}/control/observation_controls.cpp
  ${standin_src}/control/platform_controls.cpp
  ${standin_src}/control/repository_controls.cpp
  ${standin_src}/control/trust_controls.cpp
  ${standin_src}/identity/name_composition.cpp
  ${STANDIN_REPOSITORY_SOURCES}
  ${STANDIN_PACKAGE_FILE_SOURCES}
  ${standin_src}/runtime/call_gate.cpp
  ${standin_src}/runtime/clock.cpp
  ${standin_src}/runtime/controls.cpp
  ${standin_src}/runtime/interface_names.cpp
  ${standin_src}/runtime/live_objects.cpp
  ${standin_src}/runtime/system_texts.cpp
  ${standin_src}/runtime/text.cpp
  ${standin_src}/runtime/trace.cpp
  ${standin_src}/runtime/withdrawals.cpp
  ${standin_src}/runtime/workers.cpp
  ${standin_windows}/src/activation_entry.cpp
  ${standin_windows}/src/error_info.cpp
  ${standin_windows}/src/platform_runtime.cpp)
target_include_directories(kelvo-standin
  PUBLIC ${standin_windows}/sdk ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src
  PRIVATE ${standin_src} ${standin_windows}/src)
target_compile_definitions(kelvo-standin
  PUBLIC _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN
  PRIVATE KELVO_STANDIN_BUILDING)
target_link_libraries(kelvo-standin PRIVATE
  kelvo-standin-package-source ${KELVO_STANDIN_LIBRARIES} runtimeobject ole32 oleaut32 shlwapi)
set_target_properties(kelvo-standin PROPERTIES PREFIX "")
target_compile_options(kelvo-standin PRIVATE -Wno-restrict)
if(MINGW)
  # As the library: the compiler's runtimes linked in, the system's DLLs alone beside it.
  target_link_options(kelvo-standin PRIVATE -static -static-libgcc -static-libstdc++)
  # The runtime looks the entry points up by their plain names.
  target_link_options(kelvo-standin PRIVATE "LINKER:--kill-at")
endif()
