# The stand-in's repository, measured by programs of its own; run by hand.
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)

# kelvo_bench_processes: many kelvo processes on one repository file. It starts the tool itself
# (the one built here, or any other given with --kelvo=) and takes about a minute:
# build/default/bench/kelvo_bench_processes [--seconds=N].
add_executable(kelvo_bench_processes processes.cpp)
target_link_libraries(kelvo_bench_processes PRIVATE
  kelvo_package_builder benchmark::benchmark SQLite::SQLite3 Threads::Threads)
target_compile_definitions(kelvo_bench_processes PRIVATE
  KELVO_TOOL_BINARY="$<TARGET_FILE:kelvo-tool>")
add_dependencies(kelvo_bench_processes kelvo-tool)

# kelvo_bench_repository_reset: the stand-in's Reset, which the fuzz targets make per input.
add_executable(kelvo_bench_repository_reset repository_reset.cpp)
target_link_libraries(kelvo_bench_repository_reset PRIVATE kelvo-standin benchmark::benchmark)
