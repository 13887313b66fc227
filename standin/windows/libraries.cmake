# The stand-in's libraries on Windows, as on Linux: SQLite, uriparser, libzip, pugixml and
# OpenSSL's libcrypto, built as static mingw libraries from Debian's source packages by
# scripts/mingw-libraries (found under build/mingw-i686/ through the toolchain file), and zlib
# from libz-mingw-w64-dev. All are linked in, like the compiler's runtimes: no DLL of theirs
# beside the stand-in's.
set(kelvo_mingw_hint "run scripts/mingw-libraries (scripts/windows-build does) to build it from Debian's source packages")
# zlib linked in too: libz.a, not its import library (libzip's package names ZLIB::ZLIB).
find_library(KELVO_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(KELVO_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${KELVO_MINGW_ZLIB}
    INTERFACE_INCLUDE_DIRECTORIES ${KELVO_MINGW_ZLIB_INCLUDE})
endif()
find_package(SQLite3)
find_package(uriparser CONFIG)
find_package(libzip CONFIG)
find_package(pugixml CONFIG)
# Static libcrypto; CMake's FindOpenSSL adds the system libraries it calls then (ws2_32 and
# crypt32; its random source is in advapi32, which every program links).
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL COMPONENTS Crypto)
foreach(library SQLite3 uriparser libzip pugixml OpenSSL)
  if(NOT ${library}_FOUND)
    message(FATAL_ERROR "The stand-in's ${library} for mingw is missing: ${kelvo_mingw_hint}")
  endif()
endforeach()
set(KELVO_STANDIN_LIBRARIES SQLite::SQLite3 uriparser::uriparser libzip::zip pugixml::pugixml
  OpenSSL::Crypto)
# The suites for Windows link them too, from their own directory.
foreach(target ${KELVO_STANDIN_LIBRARIES} pugixml::static)
  set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
endforeach()
