# Fuzz targets: the parsers of what users, projects, agents, devices and
# outside programs hand the system, built with clang's libFuzzer, address
# and undefined-behaviour sanitizers, and run from their seeds for ten
# seconds each as tests (label "fuzz").
#
# clang 16 compiles C++23 against Debian's libstdc++ 12 once told that its
# concepts are those of C++20 (it reports an older __cpp_concepts, which
# hides <expected>), so the targets share the system's libraries. The core
# sources the targets need are compiled once into one archive with these
# flags, in batches of one folder as the areas' own builds batch them, and
# every target links only its own harness against it: about twenty targets
# cost little more than one. A batch brings code its target never reaches,
# and that code's calls into sources no target needs: lld's garbage
# collection leaves it out before it looks for the callees.
#
# quarnel_fuzz_target(<Name> SOURCES harness... [ALSO file...] SEEDS folder)
#   a target from its harness. The core sources it needs are found from the
#   includes: the .cpp beside every header reached, and theirs in turn;
#   ALSO names those that no header's name leads to (a second file of one
#   type, such as ChipIdentificationOutput.cpp). Paths from the project root.
# quarnel_fuzz_finish()
#   makes the archive and links the targets; called once every fuzz folder
#   was added. Without a compiler that can, each target's test is skipped
#   with the reason (and fails under QUARNEL_REQUIRE_TOOLS).

find_program(QUARNEL_FUZZ_CXX NAMES clang++-16)
# Each target's test replays its seeds and then fuzzes for this long; the
# suite's whole run pays it once per target.
set(QUARNEL_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz test runs")

set(quarnel_fuzz_language -std=c++2b -U__cpp_concepts -D__cpp_concepts=202002L)
# The address checks are calls into the runtime instead of code inlined at
# every load and store: a tenth less compile for the larger batches, and
# the five-second runs made as many executions as with them inlined.
set(quarnel_fuzz_flags ${quarnel_fuzz_language} -g1 -O1 -fsanitize-address-outline-instrumentation -ffunction-sections -fdata-sections -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -I${PROJECT_SOURCE_DIR}/core -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/tests)
if(QUARNEL_WERROR)
  list(APPEND quarnel_fuzz_flags -Werror)
endif()

# Why the fuzz targets can't be built here, or nothing when they can: the
# compiler must see <expected> and std::jthread in the system's library and
# link libFuzzer with the sanitizers (libclang-rt-16-dev) through lld. A
# compiler that passed is not asked again, so that a configure stays quick;
# one that failed is, as the missing package may have been installed since.
function(quarnel_fuzz_check out)
  if(NOT QUARNEL_FUZZ_CXX)
    set(${out} "clang++-16 was not found (Debian packages clang-16 and libclang-rt-16-dev)" PARENT_SCOPE)
    return()
  endif()
  if(NOT QUARNEL_FUZZ_CHECKED STREQUAL QUARNEL_FUZZ_CXX OR QUARNEL_FUZZ_PROBLEM)
    set(probe ${CMAKE_BINARY_DIR}/fuzz/probe)
    file(WRITE ${probe}.cpp [=[
#include <charconv>
#include <cstdint>
#include <expected>
#include <thread>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double number = 0;
  std::from_chars(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, number);
  std::expected<double, int> result = number;
  std::jthread([](std::stop_token) {}).join();
  return result ? 0 : 1;
}
]=])
    execute_process(COMMAND ${QUARNEL_FUZZ_CXX} ${quarnel_fuzz_language} -fsanitize=fuzzer,address,undefined
                            -fuse-ld=lld ${probe}.cpp -o ${probe} -lpthread
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    file(REMOVE ${probe}.cpp ${probe})
    set(problem "")
    if(NOT status EQUAL 0)
      string(REGEX MATCH "[^\n]*error[^\n]*" first "${errors}")
      if(NOT first)
        set(first "it ended with ${status}")
      endif()
      set(problem "${QUARNEL_FUZZ_CXX} can't build a fuzz target: ${first}")
    endif()
    set(QUARNEL_FUZZ_CHECKED ${QUARNEL_FUZZ_CXX} CACHE INTERNAL "The compiler the fuzz check was made with")
    set(QUARNEL_FUZZ_PROBLEM "${problem}" CACHE INTERNAL "Why the fuzz targets can't be built, if they can't")
  endif()
  set(${out} "${QUARNEL_FUZZ_PROBLEM}" PARENT_SCOPE)
endfunction()
# What the core sources link: every target gets all of them.
set(quarnel_fuzz_libraries -lfmt -lexpat -lsimdjson -lpcre2-8 -licui18n -licuuc -licudata -lpng16 -lz -lcrypto -lcurl -lusb-1.0 -lseccomp -lpthread)

# The definitions a source's own text asks for, and those its folder's
# build gives it (BuildSettings.cpp's settings).
function(quarnel_fuzz_definitions source out)
  set(definitions "")
  get_filename_component(folder ${source} DIRECTORY)
  if(EXISTS ${folder}/CMakeLists.txt)
    get_property(own SOURCE ${source} DIRECTORY ${folder} PROPERTY COMPILE_DEFINITIONS)
    list(TRANSFORM own PREPEND -D)
    list(APPEND definitions ${own})
  endif()
  file(READ ${source} text)
  if(text MATCHES "QUARNEL_SOURCE_RESOURCES")
    list(APPEND definitions -DQUARNEL_SOURCE_RESOURCES="${QUARNEL_RESOURCES_DIR}")
  endif()
  if(text MATCHES "QUARNEL_CHANGELOG_HOST")
    list(APPEND definitions -DQUARNEL_CHANGELOG_HOST="${QUARNEL_CHANGELOG_HOST}")
  endif()
  set(${out} ${definitions} PARENT_SCOPE)
endfunction()

# One object of the fuzz build from `sources`, with its header dependencies
# for Ninja. Several sources are compiled as one batch, as the areas' own
# builds batch them: the sanitized compile of the headers they share is
# most of each one's cost. They take their turn with the build's other
# compiles (QuarnelBuildSpeed.cmake), which otherwise all slow down.
function(quarnel_fuzz_object name object extra)
  set(sources ${ARGN})
  set(output ${CMAKE_BINARY_DIR}/fuzz/objects/${name}.o)
  set(${object} ${output} PARENT_SCOPE)
  set(definitions "")
  foreach(source IN LISTS sources)
    quarnel_fuzz_definitions(${source} own)
    list(APPEND definitions ${own})
  endforeach()
  list(REMOVE_DUPLICATES definitions)
  list(LENGTH sources count)
  if(count EQUAL 1)
    set(input ${sources})
  else()
    set(input ${CMAKE_BINARY_DIR}/fuzz/objects/${name}.cpp)
    set(text "")
    foreach(source IN LISTS sources)
      string(APPEND text "#include \"${source}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${input} CONTENT "${text}")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${QUARNEL_FUZZ_CXX} ${quarnel_fuzz_flags} ${extra} ${definitions}
            -MD -MF ${output}.d -c ${input} -o ${output}
    DEPENDS ${sources}
    DEPFILE ${output}.d
    JOB_POOL quarnel_compile
    COMMENT "Compiling ${name} for fuzzing"
    VERBATIM)
endfunction()

# A source's name in the fuzz build: its path from the project root.
function(quarnel_fuzz_name source out)
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

# The sources the files `files` need, through their includes (see above).
function(quarnel_fuzz_closure out)
  set(todo ${ARGN})
  set(seen "")
  set(sources "")
  while(todo)
    list(POP_FRONT todo file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
      foreach(base ${PROJECT_SOURCE_DIR}/core ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
        if(EXISTS ${base}/${header})
          list(APPEND todo ${base}/${header})
          string(REGEX REPLACE "\\.hpp$" ".cpp" source ${base}/${header})
          if(NOT source STREQUAL ${base}/${header} AND EXISTS ${source})
            list(APPEND sources ${source})
            list(APPEND todo ${source})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(quarnel_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;ALSO" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUARNEL_FUZZ_TARGETS ${name})
  list(TRANSFORM F_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  list(TRANSFORM F_ALSO PREPEND ${PROJECT_SOURCE_DIR}/)
  quarnel_fuzz_closure(needed ${F_SOURCES} ${F_ALSO})
  set_property(GLOBAL APPEND PROPERTY QUARNEL_FUZZ_CORE ${needed} ${F_ALSO})
  set_property(GLOBAL PROPERTY QUARNEL_FUZZ_${name}_SOURCES ${F_SOURCES})
  set_property(GLOBAL PROPERTY QUARNEL_FUZZ_${name}_SEEDS ${PROJECT_SOURCE_DIR}/${F_SEEDS})
endfunction()

# The object of the sources gathered in `batch`, of the folder `folder`.
macro(quarnel_fuzz_batch)
  quarnel_fuzz_name(${folder} batch_name)
  string(REPLACE "/" "_" batch_name "${batch_name}")
  quarnel_fuzz_object(batches/${batch_name}_${index} object "-fsanitize=fuzzer-no-link" ${batch})
  list(APPEND objects ${object})
  math(EXPR index "${index} + 1")
  set(batch "")
endmacro()

function(quarnel_fuzz_finish)
  get_property(targets GLOBAL PROPERTY QUARNEL_FUZZ_TARGETS)
  if(quarnel_fuzz_problem)
    # Skipped, saying why; under scripts/test, which installs clang, failed.
    foreach(name IN LISTS targets)
      add_test(NAME Fuzz.${name}
               COMMAND sh -c "echo \"$1\"; test -z \"$QUARNEL_REQUIRE_TOOLS\"" sh
                       "Not built: ${quarnel_fuzz_problem}.")
      set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz SKIP_RETURN_CODE 0)
    endforeach()
    return()
  endif()

  get_property(core GLOBAL PROPERTY QUARNEL_FUZZ_CORE)
  list(REMOVE_DUPLICATES core)
  # The core sources in batches of one folder each, as many as a batch of
  # the areas' own builds, numbered within their folder: the name is in
  # what ccache hashes, so a source added to another folder leaves every
  # batch here as cached.
  list(SORT core)
  set(objects "")
  set(batch "")
  set(folder "")
  set(index 0)
  foreach(source IN LISTS core)
    get_filename_component(here "${source}" DIRECTORY)
    list(LENGTH batch count)
    if(batch AND (NOT here STREQUAL folder OR count EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE))
      quarnel_fuzz_batch()
    endif()
    if(NOT here STREQUAL folder)
      set(index 0)
    endif()
    list(APPEND batch ${source})
    set(folder ${here})
  endforeach()
  quarnel_fuzz_batch()
  set(archive ${CMAKE_BINARY_DIR}/fuzz/libquarnel_fuzz_core.a)
  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${CMAKE_AR} qcs ${archive} ${objects}
    DEPENDS ${objects}
    COMMENT "Archiving the core sources for fuzzing"
    VERBATIM)

  foreach(name IN LISTS targets)
    get_property(sources GLOBAL PROPERTY QUARNEL_FUZZ_${name}_SOURCES)
    get_property(seeds GLOBAL PROPERTY QUARNEL_FUZZ_${name}_SEEDS)
    set(own "")
    foreach(source IN LISTS sources)
      quarnel_fuzz_name(${source} relative)
      quarnel_fuzz_object(${relative} object "-fsanitize=fuzzer-no-link" ${source})
      list(APPEND own ${object})
    endforeach()
    set(binary ${CMAKE_BINARY_DIR}/fuzz/${name})
    add_custom_command(
      OUTPUT ${binary}
      COMMAND ${QUARNEL_FUZZ_CXX} -fsanitize=fuzzer,address,undefined -fuse-ld=lld -Wl,--gc-sections ${own} ${archive} ${quarnel_fuzz_libraries}
              -o ${binary}
      DEPENDS ${own} ${archive}
      COMMENT "Linking fuzz target ${name}"
      VERBATIM)
    add_custom_target(fuzz_${name} ALL DEPENDS ${binary})
    # New inputs go to a scratch folder emptied at each run, so that a run
    # replays the seeds in the tree alone and stays at its seconds however
    # often it ran before; the input of a crash is kept beside it.
    set(found ${CMAKE_BINARY_DIR}/fuzz/${name}-found)
    add_test(NAME Fuzz.${name}
             COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" sh ${found}
                     ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
                     ${binary} -max_total_time=${QUARNEL_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=5 -seed=1
                     -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz/${name}- ${found} ${seeds})
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()
