# Cross build of the 32-bit Windows DLL with Debian's mingw-w64, posix-thread variant
# (g++-mingw-w64-i686-posix). Its C++ runtime needs winpthread, which the library links
# statically together with libgcc and libstdc++ (src/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KELVO_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KELVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVO_MINGW_TRIPLET}-windres)

# Headers and libraries come from the toolchain's sysroot only; programs run on the build host.
# The stand-in's libraries, built from Debian's source packages by scripts/mingw-libraries, are
# found under build/mingw-i686/ (one prefix per library).
set(CMAKE_FIND_ROOT_PATH /usr/${KELVO_MINGW_TRIPLET})
file(GLOB KELVO_MINGW_LIBRARIES LIST_DIRECTORIES true ${CMAKE_CURRENT_LIST_DIR}/../../build/mingw-i686/*)
list(APPEND CMAKE_FIND_ROOT_PATH ${KELVO_MINGW_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
