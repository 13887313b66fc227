# The suites for Windows, cross-built and run under Wine (scripts/wine-suite), against KELVO.dll
# as it ships, in two runs. The plain run: the behaviour suite against Wine's own runtime, with
# the stand-in's runtime classes as kelvo-standin.dll (their controls through its import
# library). The redirected run: the behaviour, reliability and unload suites, with the whole
# stand-in as kelvo-standin-runtime.dll and KELVO.dll's imports patched to it once loaded.
# GoogleTest is built here from Debian's sources.
add_subdirectory(${PROJECT_SOURCE_DIR}/standin ${PROJECT_BINARY_DIR}/standin)

set(KELVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KELVO_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own warnings are not ours to fail on.
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)

# The test sources write texts as char16_t (u"..."), the header's Windows text type is
# wchar_t: both are UTF-16 code units at the binary interface. The suite sees the public header
# with char16_t as its text type, made from the header itself at configure time.
set(wine_include ${CMAKE_CURRENT_BINARY_DIR}/wine-include)
file(READ ${PROJECT_SOURCE_DIR}/include/kelvo.h kelvo_header)
string(REPLACE "typedef wchar_t kelvoChar;" "typedef char16_t kelvoChar;" suite_header "${kelvo_header}")
if(suite_header STREQUAL kelvo_header)
  message(FATAL_ERROR "include/kelvo.h: the Windows text type was not found")
endif()
file(CONFIGURE OUTPUT ${wine_include}/kelvo.h CONTENT "${suite_header}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/kelvo.h)

add_library(kelvo_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/platform_test.cpp)
target_include_directories(kelvo_test_support BEFORE PUBLIC ${wine_include})
target_include_directories(kelvo_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# Some tests set up their thread for the platform themselves.
target_link_libraries(kelvo_test_support PUBLIC kelvo-standin gtest runtimeobject ole32
  kelvo_package_builder)
target_compile_definitions(kelvo_test_support PUBLIC KELVO_WINE_PLAIN_RUN)

# The plain run leaves out the end-to-end suites: the redirected run has them.
file(GLOB BEHAVIOUR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/behaviour/*.cpp)
list(FILTER BEHAVIOUR_SOURCES EXCLUDE REGEX "_end_to_end_test\\.cpp$")
add_executable(kelvo_behaviour_tests ${BEHAVIOUR_SOURCES})
# The library's import library, without its include directory: the suite's header comes first.
target_link_libraries(kelvo_behaviour_tests PRIVATE $<TARGET_LINKER_FILE:kelvo> kelvo_test_support gtest_main)
add_dependencies(kelvo_behaviour_tests kelvo)
if(MINGW)
  target_link_options(kelvo_behaviour_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()

# The redirected run. The tests see the stand-in's own platform SDK, so that their platform
# calls are the stand-in's as the library's are.
add_library(kelvo_redirected_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/platform_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/import_redirect.cpp)
target_include_directories(kelvo_redirected_support BEFORE PUBLIC ${wine_include})
target_include_directories(kelvo_redirected_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(kelvo_redirected_support PUBLIC kelvo-standin-runtime gtest)

function(kelvo_redirected_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kelvo_redirected_support)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  # GCC 12 sees overlapping copies in inlined std::basic_string code at -O2 that cannot happen.
  target_compile_options(${name} PRIVATE -Wno-restrict)
endfunction()

# Real package and bundle files: the builders that windows-standin-suite.cmake makes (libzip).
target_link_libraries(kelvo_redirected_support PUBLIC kelvo_package_builder kelvo_bundle_builder)

kelvo_redirected_suite(kelvo_redirected_behaviour_tests ${BEHAVIOUR_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/redirected_main.cpp)
target_link_libraries(kelvo_redirected_behaviour_tests PRIVATE $<TARGET_LINKER_FILE:kelvo>)
add_dependencies(kelvo_redirected_behaviour_tests kelvo)

file(GLOB RELIABILITY_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reliability/*.cpp)
kelvo_redirected_suite(kelvo_redirected_reliability_tests ${RELIABILITY_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/redirected_main.cpp)
target_link_libraries(kelvo_redirected_reliability_tests PRIVATE $<TARGET_LINKER_FILE:kelvo>)
add_dependencies(kelvo_redirected_reliability_tests kelvo)

# The host loads KELVO.dll itself (LoadLibraryW) and unloads it: the suite does not link it.
kelvo_redirected_suite(kelvo_unload_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/unload/library_unload_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unload/library_loader_windows.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/redirected_main.cpp)

# The end-to-end suites install, find and remove real package files.
file(GLOB END_TO_END_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/behaviour/*_end_to_end_test.cpp)
kelvo_redirected_suite(kelvo_redirected_end_to_end_tests ${END_TO_END_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/support/windows/redirected_main.cpp)
target_link_libraries(kelvo_redirected_end_to_end_tests PRIVATE $<TARGET_LINKER_FILE:kelvo>)
add_dependencies(kelvo_redirected_end_to_end_tests kelvo)
# The catalogue test reads the one export list, which scripts/wine-suite puts beside it.
target_compile_definitions(kelvo_redirected_reliability_tests PRIVATE
  KELVO_EXPORT_LIST_FILE="exports.txt")
