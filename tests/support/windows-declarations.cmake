# Our interface declarations against the toolchain's own headers, where both declare an
# interface: ids and vtable slots (run under Wine by scripts/wine-suite). The slots of ours are
# read from GCC's member pointers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  enable_language(C)
  add_executable(kelvo_declarations_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/declarations/toolchain_declarations_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/declarations/toolchain_vtables.c)
  target_include_directories(kelvo_declarations_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(kelvo_declarations_tests PRIVATE
    _WIN32_WINNT=0x0602 WINVER=0x0602 NOMINMAX WIN32_LEAN_AND_MEAN)
  target_link_libraries(kelvo_declarations_tests PRIVATE gtest_main ole32)
  target_link_options(kelvo_declarations_tests PRIVATE -static -static-libgcc -static-libstdc++)
endif()
