# What keeps a full build short: sources compiled in batches (most of a
# file's cost is the headers it shares with its neighbours and the inline
# code they bring, which a batch compiles once), the mold linker where it
# is installed, debug information kept beside the objects instead of copied
# into every program (but in a sanitizer build), and precompiled headers for what nearly every file
# includes.
#
# Precompiled headers are made once per kind of target and reused by every
# target of that kind: the core areas (the standard library, nlohmann/json
# and fmt), the test programs (those with GoogleTest), and the window. A
# header made with other flags than a file's is rejected by the compiler,
# which then reads the headers as usual, so the kinds keep their flags
# alike (see quarnel_area).

# scripts/build turns batches on for whole builds; repeated small builds of
# one file are quicker without them.
option(QUARNEL_UNITY_BUILD "Compile the sources of each target in batches" OFF)
set(CMAKE_UNITY_BUILD ${QUARNEL_UNITY_BUILD})
# Thirty-two sources a batch cost a fifth less than two batches of sixteen
# (what a batch's files share is compiled once instead of twice) for a
# third more memory; a sanitizer's compiles need far more memory, so they
# keep sixteen. A batch is one translation unit: the names a file keeps to
# itself (its anonymous namespace, its aliases) must differ from those of
# the other files of its folder.
if(QUARNEL_SANITIZE STREQUAL "")
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 32)
else()
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# g++ collects its garbage each time its memory has doubled; a batch grows
# to gigabytes, and the collections were a tenth of its compile. Waiting
# until the memory has grown fivefold takes a tenth off a batch for a sixth
# more memory (sanitizer builds, short of memory already, keep g++'s
# default).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND QUARNEL_SANITIZE STREQUAL "")
  add_compile_options(--param=ggc-min-expand=400)
endif()

# A batch takes up to 4 GB to compile, most of them one to three. Where a
# machine has less memory than 3 GB for each of its cores, compiles at once
# are held to one per 3 GB, so that the largest batches never meet in more
# than its memory. Fewer at once also cost less processor time each where
# they share a machine's caches and memory bandwidth: a clean run on 15
# cores and 24 GB took 99 processor-minutes at fifteen compiles at once and
# 91 at seven, with no paging in either.
cmake_host_system_information(RESULT quarnel_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR quarnel_compile_jobs "${quarnel_memory_mib} / 3072")
if(quarnel_compile_jobs LESS 1)
  set(quarnel_compile_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS quarnel_compile=${quarnel_compile_jobs})
set(CMAKE_JOB_POOL_COMPILE quarnel_compile)

find_program(QUARNEL_MOLD mold)
if(QUARNEL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
# The sanitizers' symbolizer reads only the program's own debug
# information: split off, their reports lose our files, lines and inlined
# functions (Qt's header code in ours among them).
if(CMAKE_BUILD_TYPE MATCHES "Deb" AND QUARNEL_SANITIZE STREQUAL "")
  add_compile_options(-gsplit-dwarf)
endif()

set(quarnel_core_headers
  <algorithm> <array> <chrono> <cstdint> <expected> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <set> <span> <string> <string_view> <thread>
  <unordered_map> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)

# The host of the core areas' precompiled header: an empty library with the
# areas' flags and the libraries whose definitions they all see.
function(quarnel_precompiled_core_headers)
  set(source ${CMAKE_BINARY_DIR}/quarnel_core_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The host of the core areas' precompiled header.\n")
  add_library(quarnel_core_pch STATIC ${source})
  target_compile_options(quarnel_core_pch PRIVATE ${QUARNEL_WARNINGS} -Wpedantic)
  target_link_libraries(quarnel_core_pch PUBLIC nlohmann_json::nlohmann_json fmt::fmt Threads::Threads)
  target_precompile_headers(quarnel_core_pch PRIVATE ${quarnel_core_headers})
  # The areas that reuse the header compile with the write check's plugin.
  quarnel_write_checked(quarnel_core_pch)
endfunction()

# The options every test program compiles with: its warnings and, in an
# optimised build, no optimisation. A test's own code is checks and set-up,
# not the work it measures, which the libraries it links do at full
# optimisation. Against -O2, -O1 halved its compile time and -O0 takes a
# further seventh off; the suite's run cost the same at either.
set(QUARNEL_TEST_OPTIONS ${QUARNEL_WARNINGS})
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  list(APPEND QUARNEL_TEST_OPTIONS -O0)
endif()

# The test programs' header, made in `host` (the shared test support).
function(quarnel_precompiled_test_headers host)
  target_compile_options(${host} PRIVATE ${QUARNEL_TEST_OPTIONS})
  target_link_libraries(${host} PUBLIC nlohmann_json::nlohmann_json fmt::fmt GTest::gmock)
  target_precompile_headers(${host} PRIVATE ${quarnel_core_headers} <gmock/gmock.h> <gtest/gtest.h>)
endfunction()
