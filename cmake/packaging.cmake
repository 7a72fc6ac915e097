# The Debian package `spacetab` made by CPack (`make deb`): /usr/bin/spt and its manual page.
# Only package metadata lives here; what is installed is said by the install() rules.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "spacetab")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The SPACETAB developers")
set(CPACK_PACKAGE_CONTACT "The SPACETAB developers <maintainers@spacetab.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-screen disk-space report for the terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
# Release builds carry debug information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "spacetab")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# spt is linked statically; dpkg-shlibdeps still looks, so that a dynamic build gets its Depends.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents each line of this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "spt fills one 80 x 25 text screen with a disk-space report: one line per
drive with its size, free bytes, free kilobytes and cluster size, a bar of
free against used space on a 0-100 % scale, and a panel of machine facts,
with a live clock and a scrolling banner. Drive letters stand for mounted
file systems (C: is the one holding /). It exits with a status worked out
from the free space of the last drive, for shell scripts to test.")

include(CPack)
