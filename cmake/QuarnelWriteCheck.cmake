# The write check's compiler half: every object of ours is compiled with a
# g++ plugin (scripts/check-writes-plugin.cpp) that records the calls that
# may change a file by its path, as the compiler resolved them, in a section
# of the object that no link keeps. scripts/check-writes judges the records
# (tests Boundary.*). The plugin costs its one compile and well under a
# hundredth of each compile it runs in.
#
# quarnel_write_check_setup()
#   builds the plugin where g++'s plugin headers are installed (Debian
#   package gcc-12-plugin-dev), or sets QUARNEL_WRITE_CHECK_PROBLEM to why not.
# quarnel_write_checked(<target> [ROOT folder])
#   compiles the target's sources with the plugin, keeping the calls located
#   beneath ROOT (the source folder unless given).

set(quarnel_write_check_source ${PROJECT_SOURCE_DIR}/scripts/check-writes-plugin.cpp)
# Only the plugin's name is given to g++; its argument "version" changes
# with its source, so that every object is compiled again, its records made
# anew, when the plugin changes.
set(quarnel_write_check_name quarnel_write_check)

function(quarnel_write_check_setup)
  set(QUARNEL_WRITE_CHECK_PROBLEM "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(QUARNEL_WRITE_CHECK_PROBLEM "the write check runs in g++, and this build compiles with ${CMAKE_CXX_COMPILER_ID}"
        PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[0-9]+" major ${CMAKE_CXX_COMPILER_VERSION})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=plugin
                  OUTPUT_VARIABLE plugin_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS ${plugin_dir}/include/gcc-plugin.h)
    set(QUARNEL_WRITE_CHECK_PROBLEM
        "g++'s plugin headers are not installed (Debian package gcc-${major}-plugin-dev)" PARENT_SCOPE)
    return()
  endif()
  set(plugin ${CMAKE_BINARY_DIR}/write-check/${quarnel_write_check_name}.so)
  # Built apart from the project's flags: a sanitizer's runtime can't be
  # loaded into the compiler.
  add_custom_command(OUTPUT ${plugin}
    COMMAND ${CMAKE_CXX_COMPILER} -std=gnu++17 -O1 -fPIC -shared -fno-rtti -fno-exceptions -Wall -Werror
            -I${plugin_dir}/include ${quarnel_write_check_source} -o ${plugin}
    # Made again for another g++, which refuses a plugin built for another.
    DEPENDS ${quarnel_write_check_source} ${plugin_dir}/include/plugin-version.h
    COMMENT "Building the write check's g++ plugin")
  add_custom_target(quarnel_write_check_plugin DEPENDS ${plugin})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quarnel_write_check_source})
  file(SHA256 ${quarnel_write_check_source} digest)
  string(SUBSTRING ${digest} 0 12 digest)
  set(QUARNEL_WRITE_CHECK_PLUGIN ${plugin} PARENT_SCOPE)
  set(QUARNEL_WRITE_CHECK_VERSION ${digest} PARENT_SCOPE)
endfunction()

function(quarnel_write_checked target)
  cmake_parse_arguments(A "" "ROOT" "" ${ARGN})
  if(QUARNEL_WRITE_CHECK_PROBLEM OR NOT QUARNEL_WRITE_CHECK_PLUGIN)
    return()
  endif()
  if(NOT A_ROOT)
    set(A_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  set(arg -fplugin-arg-${quarnel_write_check_name})
  target_compile_options(${target} PRIVATE -fplugin=${QUARNEL_WRITE_CHECK_PLUGIN} ${arg}-root=${A_ROOT}
    ${arg}-own=core/support/Files.hpp:core/support/ScratchFolder.hpp ${arg}-version=${QUARNEL_WRITE_CHECK_VERSION})
  add_dependencies(${target} quarnel_write_check_plugin)
endfunction()
