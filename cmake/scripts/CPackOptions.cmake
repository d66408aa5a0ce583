# SPDX-License-Identifier: MIT
# Read by CPack before each generator runs the install (CPACK_PROJECT_CONFIG_FILE):
# the install rules that differ between packages read the generator's name
# (see vistrel_install_document in Package.cmake).
set(ENV{VISTREL_PACKAGE_GENERATOR} "${CPACK_GENERATOR}")
if(CPACK_GENERATOR STREQUAL "DEB")
    # Debian's file system layout: the prefix is /usr.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
