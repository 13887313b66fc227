# The stand-in's runtime classes as a Windows DLL (kelvo-standin.dll), for the behaviour suite
# under Wine. The platform itself provides the runtime there (strings, activation, error
# information, events, waits, kernel32): the DLL carries only the classes and what they need,
# and the platform finds them through DllGetActivationFactory and the registry. The toolchain
# has no SQLite, URI, ZIP or XML library: the repository is kept in memory, the URI syntax is
# our own, and no package file is read.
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
  ${standin_windows}/src/package_files_unread.cpp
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
target_link_libraries(kelvo-standin PRIVATE runtimeobject ole32 oleaut32 bcrypt)
set_target_properties(kelvo-standin PROPERTIES PREFIX "")
# GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
target_compile_options(kelvo-standin PRIVATE -Wno-restrict)
if(MINGW)
  # As the library: the compiler's runtimes linked in, the system's DLLs alone beside it.
  target_link_options(kelvo-standin PRIVATE -static -static-libgcc -static-libstdc++)
  # The runtime looks the entry points up by their plain names.
  target_link_options(kelvo-standin PRIVATE "LINKER:--kill-at")
endif()
