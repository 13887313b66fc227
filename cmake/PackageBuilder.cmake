# The package builder (tests/support/package_builder.*) for the machine the build runs on: real
# package files for the suites, the benchmarks and the sample packages (tools/kelvo-pack), with
# block hashes by the stand-in's own digests, and the test certificates and the signer (with
# the stand-in's rendering of certificate names they check their subjects with). Included by the project and by kelvo-pack's own
# build.
get_filename_component(kelvo_builder_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BUILDER_LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
add_library(kelvo_package_builder STATIC
  ${kelvo_builder_root}/tests/support/package_builder.cpp
  ${kelvo_builder_root}/tests/support/package_footprint.cpp
  ${kelvo_builder_root}/tests/support/footprint_writer.cpp
  ${kelvo_builder_root}/tests/support/block_deflate_zlib.cpp
  ${kelvo_builder_root}/tests/support/archive_writer_libzip.cpp
  ${kelvo_builder_root}/tests/support/test_certificates.cpp
  ${kelvo_builder_root}/tests/support/package_signer.cpp
  ${kelvo_builder_root}/tests/support/timestamp_signer.cpp
  ${kelvo_builder_root}/standin/src/package_file/certificate_name.cpp)
target_include_directories(kelvo_package_builder PUBLIC ${kelvo_builder_root}/tests
  PRIVATE ${kelvo_builder_root}/standin/src)
target_link_libraries(kelvo_package_builder PUBLIC PkgConfig::BUILDER_LIBZIP ZLIB::ZLIB
  OpenSSL::Crypto)
if(TARGET standin_digest)
  target_link_libraries(kelvo_package_builder PRIVATE standin_digest)
else()  # kelvo-pack's own build, without the stand-in
  target_sources(kelvo_package_builder PRIVATE
    ${kelvo_builder_root}/standin/src/runtime/digest_openssl.cpp)
endif()
