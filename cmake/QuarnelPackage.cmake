# `cpack -G DEB` in the build folder makes a Debian package of the installed
# tree. The libraries the programs link are found by dpkg-shlibdeps; the
# other packages are those scripts/packages.txt marks "(depends)" (what the
# window needs at run time) and "(recommends)" (the outside tools it runs).
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt quarnel_package_lines)
set(quarnel_package_depends "")
set(quarnel_package_recommends "")
foreach(line IN LISTS quarnel_package_lines)
  if(line MATCHES "^([a-z0-9.+-]+)[ \t]*#[ \t]*\\((depends|recommends)\\)")
    list(APPEND quarnel_package_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  endif()
endforeach()
list(JOIN quarnel_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN quarnel_package_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)

set(QUARNEL_PACKAGE_MAINTAINER "Quarnel <packages@quarnel.dev>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VENDOR Quarnel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Development environment for FPGA designs in Verilog and SystemVerilog")
set(CPACK_PACKAGE_DESCRIPTION "\
Quarnel is one window to write, build, simulate, program and look inside an
FPGA design in Verilog or SystemVerilog, with the open-source toolchains
(yosys, nextpnr, Project IceStorm, Icarus Verilog, Verilator,
openFPGALoader) doing the work. It ships boards, project templates, a
library of tested cores and generators of clocks, memories, FIFOs, filters
and ROMs.

Its operations are also MCP tools: quarnel-mcp, the server an agent such
as Claude Code starts, lets the agent build, simulate and inspect the same
project beside the user.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUARNEL_WEBSITE})
set(CPACK_PACKAGE_INSTALL_DIRECTORY quarnel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARNEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package is made from this tree rather than from a Debian source
# package: revision 1 of the upstream version, whose changelog is one entry
# dated as the commit built.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
include(CPack)

execute_process(COMMAND git log -1 --format=%cD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE quarnel_changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(quarnel_changelog_date STREQUAL "")
  string(TIMESTAMP quarnel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(quarnel_changelog_build "the Quarnel source tree")
if(NOT QUARNEL_COMMIT STREQUAL "")
  set(quarnel_changelog_build "commit ${QUARNEL_COMMIT} of the Quarnel source tree")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/changelog.Debian
     "quarnel (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
     "  * Packaged by cpack from ${quarnel_changelog_build}.\n\n"
     " -- ${QUARNEL_PACKAGE_MAINTAINER}  ${quarnel_changelog_date}\n")
execute_process(COMMAND ${QUARNEL_GZIP} -9n -c ${CMAKE_BINARY_DIR}/changelog.Debian
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION share/doc/quarnel)
