# kelvo try's harness, beside the stand-in's DLLs: kelvo-try-launch.exe starts the installer
# with kelvo-try-names.dll loaded into it, which points KELVO.dll's GetProcAddress at the
# stand-in's (kelvo-standin-runtime.dll) when the installer loads it, so that the package-name
# routines that Wine lacks answer from the stand-in. System headers only; no stand-in SDK.
add_executable(kelvo-try-launch ${standin_windows}/src/try_launch.cpp)
add_library(kelvo-try-names SHARED ${standin_windows}/src/try_names_hook.cpp)
target_include_directories(kelvo-try-names PRIVATE ${standin_windows}/src)
set_target_properties(kelvo-try-names PROPERTIES PREFIX "")
foreach(target kelvo-try-launch kelvo-try-names)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0602 WINVER=0x0602
    NOMINMAX WIN32_LEAN_AND_MEAN)
  if(MINGW)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endforeach()
if(MINGW)
  target_link_options(kelvo-try-launch PRIVATE -municode)
endif()
# It loads the stand-in's runtime from its own directory.
add_dependencies(kelvo-try-names kelvo-standin-runtime)
