# Fuzz targets: parsers of what outside programs and devices send, built
# with clang's libFuzzer, address and undefined-behaviour sanitizers and
# run for a few seconds each as tests (label "fuzz").
#
# libFuzzer needs clang, and clang 16 only compiles C++23's <expected>
# with its own libc++; the targets therefore compile their few sources
# apart from the rest of the build. libFuzzer's runtime is built against
# libstdc++, which is linked beside libc++ (the two never share a type).
#
# quarnel_fuzz_target(<Name> SOURCES file... [LIBS flag...] SEEDS folder)

find_program(QUARNEL_FUZZ_CXX NAMES clang++-16)
set(quarnel_fuzz_libcxx /usr/lib/llvm-16/include/c++/v1/expected)

function(quarnel_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QUARNEL_FUZZ_CXX OR NOT EXISTS ${quarnel_fuzz_libcxx})
    add_test(NAME Fuzz.${name} COMMAND ${CMAKE_COMMAND} -E echo
             "clang-16 and libc++-16-dev are needed for the fuzz targets")
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz SKIP_REGULAR_EXPRESSION "are needed")
    return()
  endif()
  set(binary ${CMAKE_BINARY_DIR}/fuzz/${name})
  list(TRANSFORM F_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${QUARNEL_FUZZ_CXX} -std=c++2b -stdlib=libc++ -g -O1
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -DFMT_HEADER_ONLY -I${PROJECT_SOURCE_DIR}/core
            ${F_SOURCES} -o ${binary} ${F_LIBS} ${libstdcxx}
    DEPENDS ${F_SOURCES}
    IMPLICIT_DEPENDS CXX ${F_SOURCES}
    COMMENT "Building fuzz target ${name}"
    VERBATIM)
  add_custom_target(fuzz_${name} ALL DEPENDS ${binary})
  # New inputs go to a scratch folder; the seeds in the tree stay as they are.
  add_test(NAME Fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${binary} -max_total_time=10 -rss_limit_mb=2048 -timeout=5 -seed=1
                   ${CMAKE_BINARY_DIR}/fuzz/${name}-found ${PROJECT_SOURCE_DIR}/${F_SEEDS})
  set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/${name}-found)
endfunction()
