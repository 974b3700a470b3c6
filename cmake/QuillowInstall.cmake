# SPDX-License-Identifier: MIT
# Install rules, the CMake package configuration and the pkg-config file. Two
# components: Runtime (the tools quillow, quillow-get and quillow-walk, their
# manual pages, and the shared library when there is one) and Development
# (headers, static library or link name, package files). debian/ builds its
# packages from these rules.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUILLOW_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quillow" CACHE STRING
    "Where the CMake package configuration is installed, relative to the prefix")
mark_as_advanced(QUILLOW_CMAKE_DIR)

# An installed tool finds the installed shared library next to it, wherever
# the prefix was moved. (A distribution's package turns this off with
# CMAKE_SKIP_INSTALL_RPATH: its library lies where the loader looks anyway.)
if(QUILLOW_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY" AND NOT WIN32)
  # bin and sbin stand side by side, so one relative path serves both.
  file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  if(APPLE)
    set_target_properties(${QUILLOW_TOOLS} PROPERTIES INSTALL_RPATH "@loader_path/${bin_to_lib}")
  else()
    set_target_properties(${QUILLOW_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

set_target_properties(quillow_snmp PROPERTIES EXPORT_NAME snmp)

set(QUILLOW_USER_TOOLS ${QUILLOW_TOOLS})
list(REMOVE_ITEM QUILLOW_USER_TOOLS quillow-trapd)
install(TARGETS ${QUILLOW_USER_TOOLS}
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
# The receiver is a system service: sbin, and its page in section 8.
install(TARGETS quillow-trapd
  RUNTIME DESTINATION "${CMAKE_INSTALL_SBINDIR}" COMPONENT Runtime)
install(FILES docs/quillow-trapd.8
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man8" COMPONENT Runtime)
install(FILES docs/quillow.1 docs/quillow-get.1 docs/quillow-walk.1
  DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Runtime)

# The shared and the static library each get a targets file of their own, so
# that one prefix can hold both (as Debian's -dev package does) and
# QuillowConfig.cmake picks one.
if(QUILLOW_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(QUILLOW_LIBRARY_KIND shared)
else()
  set(QUILLOW_LIBRARY_KIND static)
endif()
install(TARGETS quillow_snmp EXPORT QuillowTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT Development
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

# The public headers only, each under quillow/ at the place it has in the
# source tree, so that their relative includes hold and nothing collides with
# another project's message.h; then the generated version.h and export.h.
foreach(header IN LISTS QUILLOW_PUBLIC_HEADERS)
  get_filename_component(header_dir "${header}" DIRECTORY)
  install(FILES "${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quillow/${header_dir}" COMPONENT Development)
endforeach()
install(FILES "${QUILLOW_INCLUDE_DIR}/quillow/version.h" "${QUILLOW_INCLUDE_DIR}/quillow/export.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/quillow" COMPONENT Development)

install(EXPORT QuillowTargets NAMESPACE Quillow:: FILE QuillowTargets-${QUILLOW_LIBRARY_KIND}.cmake
  DESTINATION "${QUILLOW_CMAKE_DIR}" COMPONENT Development)
configure_package_config_file(cmake/QuillowConfig.cmake.in
  "${PROJECT_BINARY_DIR}/QuillowConfig.cmake"
  INSTALL_DESTINATION "${QUILLOW_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QuillowConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QuillowConfig.cmake" "${PROJECT_BINARY_DIR}/QuillowConfigVersion.cmake"
  DESTINATION "${QUILLOW_CMAKE_DIR}" COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so an install with
# --prefix or DESTDIR somewhere else still gives the right paths.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QUILLOW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QUILLOW_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QUILLOW_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH pc_to_prefix "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(QUILLOW_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  set(QUILLOW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QUILLOW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# Winsock comes along with a static library; a shared one carries it itself,
# and its users import from the DLL.
set(QUILLOW_PC_CFLAGS "")
set(QUILLOW_PC_LIBS "")
set(QUILLOW_PC_PRIVATE "")
if(WIN32)
  if(QUILLOW_LIBRARY_KIND STREQUAL "shared")
    set(QUILLOW_PC_CFLAGS " -DQUILLOW_DLL")
    set(QUILLOW_PC_PRIVATE "Libs.private: -lws2_32")
  else()
    set(QUILLOW_PC_LIBS " -lws2_32")
  endif()
endif()
configure_file(cmake/quillow.pc.in "${PROJECT_BINARY_DIR}/quillow.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quillow.pc"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT Development)
