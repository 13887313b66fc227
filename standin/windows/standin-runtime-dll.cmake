# The stand-in as the whole platform of a Windows process, as kelvo-standin-runtime.dll: the
# same sources and libraries as on Linux (runtime, classes, controls, identity, repository,
# package files), against the stand-in's own platform SDK instead of the system's, with the
# host's glue for the package file (kelvo-standin-package-source, from standin-dll.cmake). The
# suite's redirected run patches KELVO.dll's imports with its routines (import_redirects.h).
file(GLOB STANDIN_RUNTIME_SOURCES CONFIGURE_DEPENDS
  ${standin_src}/classes/*.cpp ${standin_src}/control/*.cpp ${standin_src}/identity/*.cpp
  ${standin_src}/runtime/*.cpp)
# The system's own last error: the library reads it from kernel32. The digests come with the
# package file's host side.
list(REMOVE_ITEM STANDIN_RUNTIME_SOURCES ${standin_src}/runtime/last_error.cpp
  ${standin_src}/runtime/digest_openssl.cpp)
add_library(kelvo-standin-runtime SHARED
  ${STANDIN_RUNTIME_SOURCES}
  ${STANDIN_REPOSITORY_SOURCES}
  ${STANDIN_PACKAGE_FILE_SOURCES}
  ${standin_windows}/src/handle_ownership.cpp
  ${standin_windows}/src/import_redirects.cpp)
target_include_directories(kelvo-standin-runtime
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/sdk ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src
         ${standin_windows}/src
  PRIVATE ${standin_src})
target_compile_definitions(kelvo-standin-runtime
  PUBLIC KELVO_HOST_PLATFORM_SDK NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0602 WINVER=0x0602
  PRIVATE KELVO_STANDIN_BUILDING)
target_link_libraries(kelvo-standin-runtime PRIVATE kelvo-standin-package-source
  ${KELVO_STANDIN_LIBRARIES})
set_target_properties(kelvo-standin-runtime PROPERTIES PREFIX "")
# GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
target_compile_options(kelvo-standin-runtime PRIVATE -Wno-restrict)
if(MINGW)
  # Its routines are reached through its import library and the redirect table, by their
  # decorated names.
  target_link_options(kelvo-standin-runtime PRIVATE -static -static-libgcc -static-libstdc++)
endif()
