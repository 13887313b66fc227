# The conformance suite as kelvo_conformance.exe: kelvo.h as it ships (wchar_t texts) and the
# DLL's import library, nothing of the stand-in; run under plain Wine by scripts/wine-suite and
# on Windows by hand (docs/conformance.md).
add_executable(kelvo_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/conformance_test.cpp)
target_include_directories(kelvo_conformance PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(kelvo_conformance PRIVATE $<TARGET_LINKER_FILE:kelvo> gtest)
add_dependencies(kelvo_conformance kelvo)
if(MINGW)
  target_link_options(kelvo_conformance PRIVATE -static -static-libgcc -static-libstdc++)
endif()
