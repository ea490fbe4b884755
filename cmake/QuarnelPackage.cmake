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
set(CPACK_PACKAGE_HOMEPAGE_URL ${QUARNEL_WEBSITE})
set(CPACK_PACKAGE_INSTALL_DIRECTORY quarnel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUARNEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
