# SPDX-License-Identifier: MIT
# Run by the install (see QuillowInstall.cmake): writes quillow.pc for the
# prefix being installed to, and installs it. Given QUILLOW_PC_TEMPLATE (the
# file with every line but the prefix filled in), QUILLOW_PC_TO_PREFIX (the
# way up from the file's folder to the prefix, such as "../.." or
# "../../..") and QUILLOW_PC_DESTINATION (that folder, relative to the
# prefix).
cmake_path(SET quillow_pc_install_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" quillow_pc_install_prefix "${quillow_pc_install_prefix}")
if(quillow_pc_install_prefix STREQUAL "/usr")
  set(QUILLOW_PC_PREFIX "/usr")
else()
  set(QUILLOW_PC_PREFIX "\${pcfiledir}/${QUILLOW_PC_TO_PREFIX}")
endif()
get_filename_component(quillow_pc_dir "${QUILLOW_PC_TEMPLATE}" DIRECTORY)
configure_file("${QUILLOW_PC_TEMPLATE}" "${quillow_pc_dir}/pkgconfig-install/quillow.pc" @ONLY)
# file(INSTALL) puts DESTDIR in front and lists the file in the install
# manifest, as install(FILES) does.
file(INSTALL "${quillow_pc_dir}/pkgconfig-install/quillow.pc"
     DESTINATION "${quillow_pc_install_prefix}/${QUILLOW_PC_DESTINATION}")
