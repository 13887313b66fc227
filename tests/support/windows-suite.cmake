# The behaviour suite for Windows, cross-built and run under Wine (scripts/wine-suite):
# the same test sources against KELVO.dll, the stand-in's runtime classes as kelvo-standin.dll
# (their controls through its import library), GoogleTest built here from Debian's sources.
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
target_link_libraries(kelvo_test_support PUBLIC kelvo-standin gtest runtimeobject ole32)

# Package files are neither written (no ZIP library in the toolchain) nor read there: the
# suites that install real package files end to end stay on the stand-in's own hosts.
file(GLOB BEHAVIOUR_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/behaviour/*.cpp)
list(FILTER BEHAVIOUR_SOURCES EXCLUDE REGEX "_end_to_end_test\\.cpp$")
add_executable(kelvo_behaviour_tests ${BEHAVIOUR_SOURCES})
# The library's import library, without its include directory: the suite's header comes first.
target_link_libraries(kelvo_behaviour_tests PRIVATE $<TARGET_LINKER_FILE:kelvo> kelvo_test_support gtest_main)
add_dependencies(kelvo_behaviour_tests kelvo)
if(MINGW)
  target_link_options(kelvo_behaviour_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()
