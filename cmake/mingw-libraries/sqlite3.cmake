# SQLite's amalgamation, made from Debian's source package by scripts/mingw-libraries, as a
# static library for the stand-in on Windows. The options that change behaviour are Debian's
# own (debian/rules), so the repository acts on both hosts as it does with libsqlite3 on Linux;
# extensions are not loaded from files there.
cmake_minimum_required(VERSION 3.25)
project(sqlite3 LANGUAGES C)
add_library(sqlite3 STATIC sqlite3.c)
target_compile_definitions(sqlite3 PRIVATE
  SQLITE_SECURE_DELETE SQLITE_OMIT_LOOKASIDE=1 SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_THREADSAFE=1 SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOAD_EXTENSION)
target_compile_options(sqlite3 PRIVATE -fno-strict-aliasing)
install(TARGETS sqlite3 ARCHIVE DESTINATION lib)
install(FILES sqlite3.h DESTINATION include)
