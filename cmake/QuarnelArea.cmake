# quarnel_area(<name> SOURCES ... [DEPENDS area...] [LIBS target...]
#              [TESTS file...] [TEST_DIR folder] [TEST_LIBS target...] [TEST_LABELS label...])
#
# Creates the static library quarnel_<name> (alias quarnel::<name>) from
# core/<name>/, and, when tests are on, its one test executable
# <name>_tests from tests/<name>/, registered with CTest per test case.
# Without SOURCES or TESTS, every .cpp file of the folder is taken.
# Headers are included as "<name>/Header.hpp" relative to core/. TESTS are
# relative to tests/<TEST_DIR>, which is tests/<name> unless given.
function(quarnel_area name)
  cmake_parse_arguments(A "" "TEST_DIR" "SOURCES;DEPENDS;LIBS;TESTS;TEST_LIBS;TEST_LABELS" ${ARGN})
  set(target quarnel_${name})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/${name}/*.cpp)
  endif()
  if(NOT A_SOURCES)
    return()  # an area that holds no code yet
  endif()
  if(NOT A_TEST_DIR)
    set(A_TEST_DIR ${name})
  endif()
  if(NOT A_TESTS)
    file(GLOB A_TESTS CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/tests/${A_TEST_DIR}
         ${PROJECT_SOURCE_DIR}/tests/${A_TEST_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${A_SOURCES})
  add_library(quarnel::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/core)
  target_compile_options(${target} PRIVATE ${QUARNEL_WARNINGS} -Wpedantic)
  target_precompile_headers(${target} REUSE_FROM quarnel_core_pch)
  quarnel_write_checked(${target})
  target_compile_definitions(${target} PRIVATE
    QUARNEL_SOURCE_RESOURCES="${QUARNEL_RESOURCES_DIR}")
  foreach(dep IN LISTS A_DEPENDS)
    target_link_libraries(${target} PUBLIC quarnel::${dep})
  endforeach()
  target_link_libraries(${target} PUBLIC ${A_LIBS})

  if(QUARNEL_TESTS AND A_TESTS)
    set(test_target ${name}_tests)
    list(TRANSFORM A_TESTS PREPEND ${PROJECT_SOURCE_DIR}/tests/${A_TEST_DIR}/)
    add_executable(${test_target} ${A_TESTS})
    target_include_directories(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # Fixtures are found from the source tree, not from __FILE__, which a
    # compiler cache may have made relative.
    target_compile_definitions(${test_target} PRIVATE
      QUARNEL_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests"
      QUARNEL_SOURCE_RESOURCES="${QUARNEL_RESOURCES_DIR}")
    target_compile_options(${test_target} PRIVATE ${QUARNEL_TEST_OPTIONS})
    target_precompile_headers(${test_target} REUSE_FROM quarnel_testsupport)
    target_link_libraries(${test_target} PRIVATE ${target} quarnel_testsupport
      ${A_TEST_LIBS} GTest::gmock GTest::gtest)
    quarnel_test_environment(${test_target})
    # Suites named *RealTools run the installed outside tools; they carry
    # the one label "realtools" so that they can be run or left out as a
    # group (test discovery cannot pass a list of labels through).
    set(labels ${name} ${A_TEST_LABELS})
    gtest_discover_tests(${test_target}
      TEST_FILTER "-*RealTools.*:*RealTools/*"
      NO_PRETTY_VALUES
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      PROPERTIES LABELS "${labels}"
      DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${test_target}
      TEST_FILTER "*RealTools.*:*RealTools/*"
      NO_PRETTY_VALUES
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      PROPERTIES LABELS realtools
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quarnel_test_environment(<target>): in a sanitizer build, CTest lists
# and runs the test program's cases through tests/sanitizers/run, which
# gives them (and the programs they start) the tree's suppressions.
function(quarnel_test_environment target)
  if(NOT QUARNEL_SANITIZE STREQUAL "")
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/sanitizers/run)
  endif()
endfunction()

# quarnel_benchmark(<name> SOURCES ... LIBS ...): one Google Benchmark
# program under bench/.
function(quarnel_benchmark name)
  cmake_parse_arguments(A "" "TEST_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE QUARNEL_BENCH_FIXTURES="${PROJECT_SOURCE_DIR}/bench/fixtures")
endfunction()
