# SPDX-License-Identifier: MIT
# Run by the install (cmake_install.cmake), with the install's
# CMAKE_INSTALL_PREFIX: writes vistrel_blank.pc for that prefix and installs
# it. Package.cmake sets the VISTREL_PC_* variables:
#   VISTREL_PC_TEMPLATE          the .pc.in file
#   VISTREL_PC_WORK_DIR          where in the build tree the .pc is written
#   VISTREL_PC_SYSTEM_PREFIXES   prefixes named outright in the .pc
#   VISTREL_PC_DIR, VISTREL_PC_LIBDIR, VISTREL_PC_INCLUDEDIR
#                                the install directories, as GNUInstallDirs
#                                names them (relative to the prefix or absolute)
#   VISTREL_PC_DESCRIPTION, VISTREL_PC_VERSION
# The install script sets no policies; include() gives this file a scope of
# its own for them.
cmake_policy(VERSION 3.25)
string(REGEX REPLACE "(.)/+$" "\\1" install_prefix "${CMAKE_INSTALL_PREFIX}")
if(install_prefix IN_LIST VISTREL_PC_SYSTEM_PREFIXES OR IS_ABSOLUTE "${VISTREL_PC_DIR}")
    # pkg-config leaves out -I/usr/include and -L/usr/lib only when they are
    # spelled so.
    set(pc_prefix "${install_prefix}")
    set(pc_dir "${VISTREL_PC_DIR}")
    if(NOT IS_ABSOLUTE "${pc_dir}")
        set(pc_dir "${install_prefix}/${pc_dir}")
    endif()
else()
    # ${pcfiledir} is the directory the .pc was found in.
    file(RELATIVE_PATH up "/prefix/${VISTREL_PC_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" up "${up}")
    set(pc_prefix "\${pcfiledir}/${up}")
    set(pc_dir "${install_prefix}/${VISTREL_PC_DIR}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${VISTREL_PC_${dir}}")
        set(pc_${dir} "${VISTREL_PC_${dir}}")
    else()
        set(pc_${dir} "\${prefix}/${VISTREL_PC_${dir}}")
    endif()
endforeach()

# Installs into different prefixes may run at once: each writes its own file.
string(MD5 key "$ENV{DESTDIR}|${install_prefix}")
set(pc_file "${VISTREL_PC_WORK_DIR}/${key}/vistrel_blank.pc")
configure_file("${VISTREL_PC_TEMPLATE}" "${pc_file}" @ONLY)
# file(INSTALL) puts DESTDIR in front and lists the file in the manifest.
file(INSTALL DESTINATION "${pc_dir}" TYPE FILE FILES "${pc_file}")
