# The stand-in as the whole platform of a Windows process, as kelvo-standin-runtime.dll: the
# same sources as on Linux (runtime, classes, controls, identity), against the stand-in's own
# platform SDK instead of the system's, with the Windows parts where the toolchain lacks a
# library (the in-memory repository, the URI syntax, package files). The suite's redirected run
# patches KELVO.dll's imports with its routines (import_redirects.h).
set(standin_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
set(standin_windows ${CMAKE_CURRENT_SOURCE_DIR}/windows)

file(GLOB STANDIN_RUNTIME_SOURCES CONFIGURE_DEPENDS
  ${standin_src}/classes/*.cpp ${standin_src}/control/*.cpp ${standin_src}/identity/*.cpp
  ${standin_src}/runtime/*.cpp)
# The system's own last error: the library reads it from kernel32.
list(REMOVE_ITEM STANDIN_RUNTIME_SOURCES ${standin_src}/runtime/last_error.cpp)
add_library(kelvo-standin-runtime SHARED
  ${STANDIN_RUNTIME_SOURCES}
  ${standin_src}/repository/deployment.cpp
  ${standin_src}/repository/deployment_rules.cpp
  ${standin_src}/repository/provisioning.cpp
  ${standin_src}/repository/registration.cpp
  ${standin_src}/repository/removal.cpp
  ${standin_src}/repository/staging.cpp
  ${standin_src}/package_file/identity_text.cpp
  ${standin_src}/package_file/read_error.cpp
  ${standin_windows}/src/handle_ownership.cpp
  ${standin_windows}/src/import_redirects.cpp
  ${standin_windows}/src/package_files_unread.cpp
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
target_link_libraries(kelvo-standin-runtime PRIVATE bcrypt)
set_target_properties(kelvo-standin-runtime PROPERTIES PREFIX "")
target_compile_options(kelvo-standin-runtime PRIVATE -Wno-restrict)
if(MINGW)
  # Its routines are reached through its import library and the redirect table, by their
  # decorated names.
  target_link_options(kelvo-standin-runtime PRIVATE -static -static-libgcc -static-libstdc++)
endif()
