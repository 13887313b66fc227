# The stand-in's own tests for Windows that read real files and URIs (package files, what the
# machine accepts of them, the Uri class), cross-built and run under Wine by scripts/wine-standin-suite, against the stand-in's
# sources linked in whole, as the whole platform of the process (as kelvo-standin-runtime.dll
# is, its error information included): the same test sources as on Linux, package files
# written with libzip as there.
get_target_property(standin_sources kelvo-standin-runtime SOURCES)
get_target_property(standin_includes kelvo-standin-runtime INCLUDE_DIRECTORIES)
get_target_property(standin_links kelvo-standin-runtime LINK_LIBRARIES)
list(REMOVE_ITEM standin_sources ${PROJECT_SOURCE_DIR}/standin/windows/src/import_redirects.cpp)
add_library(kelvo_standin_internal STATIC ${standin_sources})
target_include_directories(kelvo_standin_internal PUBLIC ${standin_includes})
target_compile_definitions(kelvo_standin_internal
  PUBLIC KELVO_HOST_PLATFORM_SDK _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN
  # One binary holds the stand-in and its tests: its controls are no imports there.
  PUBLIC KELVO_STANDIN_BUILDING)
target_compile_options(kelvo_standin_internal PRIVATE -Wno-restrict)
target_link_libraries(kelvo_standin_internal PUBLIC ${standin_links})

add_library(kelvo_package_builder STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/package_builder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/package_footprint.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/footprint_writer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/block_deflate_zlib.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/archive_writer_libzip.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_certificates.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/package_signer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/timestamp_signer.cpp
  ${PROJECT_SOURCE_DIR}/standin/src/package_file/certificate_name.cpp)
# Block hashes with the stand-in's own digests, from its package-file library.
target_include_directories(kelvo_package_builder PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
  PRIVATE ${PROJECT_SOURCE_DIR}/standin/src)
target_link_libraries(kelvo_package_builder PUBLIC libzip::zip OpenSSL::Crypto ZLIB::ZLIB
  kelvo-standin-package-source)
# GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
target_compile_options(kelvo_package_builder PRIVATE -Wno-restrict)

add_library(kelvo_bundle_builder STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/bundle_builder.cpp)
target_link_libraries(kelvo_bundle_builder PUBLIC kelvo_package_builder)
target_compile_options(kelvo_bundle_builder PRIVATE -Wno-restrict)

file(GLOB WINDOWS_STANDIN_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/package_file_*_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/applicability_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/bundle_deployment_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/uri_*_test.cpp)
# FIFOs, sockets and character devices as files are POSIX's: Windows has no such files to
# name (its device, NUL, is refused in package_file_hostile_test.cpp on both hosts).
list(FILTER WINDOWS_STANDIN_TEST_SOURCES EXCLUDE REGEX "package_file_special_test\\.cpp$")
add_executable(kelvo_standin_tests ${WINDOWS_STANDIN_TEST_SOURCES})
target_link_libraries(kelvo_standin_tests PRIVATE kelvo_standin_internal kelvo_package_builder
  kelvo_bundle_builder gtest_main)
target_link_options(kelvo_standin_tests PRIVATE -static -static-libgcc -static-libstdc++)
