# SPDX-License-Identifier: MIT
# Install rules, the CMake package configuration and the pkg-config file. Two
# components: Runtime (the tools quillow, quillow-get, quillow-walk and
# quillow-set, their manual pages, and the shared library when there is one)
# and Development (headers, static library or link name, package files).
# debian/ builds its packages from these rules.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUILLOW_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Quillow" CACHE STRING
    "Where the CMake package configuration is installed, relative to the prefix")
mark_as_advanced(QUILLOW_CMAKE_DIR)

# An installed tool finds the installed shared library next to it, wherever
# the prefix was moved. (A distribution's package turns this off with
# CMAKE_SKIP_INSTALL_RPATH: its library lies where the loader looks anyway.)
if(QUILLOW_PROGRAMS AND QUILLOW_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY" AND NOT WIN32)
  # bin and sbin stand side by side, so one relative path serves both.
  file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  if(APPLE)
    set_target_properties(${QUILLOW_TOOLS} PROPERTIES INSTALL_RPATH "@loader_path/${bin_to_lib}")
  else()
    set_target_properties(${QUILLOW_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  endif()
endif()

set_target_properties(quillow_snmp PROPERTIES EXPORT_NAME snmp)

if(QUILLOW_PROGRAMS)
  set(QUILLOW_USER_TOOLS ${QUILLOW_TOOLS})
  list(REMOVE_ITEM QUILLOW_USER_TOOLS quillow-trapd)
  install(TARGETS ${QUILLOW_USER_TOOLS}
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
  # The receiver is a system service: sbin, and its page in section 8.
  install(TARGETS quillow-trapd
    RUNTIME DESTINATION "${CMAKE_INSTALL_SBINDIR}" COMPONENT Runtime)
  install(FILES docs/quillow-trapd.8
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man8" COMPONENT Runtime)
  install(FILES docs/quillow.1 docs/quillow-get.1 docs/quillow-walk.1 docs/quillow-set.1
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT Runtime)
endif()

# On Windows, libgcrypt and libgpg-error are DLLs that any program using the
# security layer imports: they go beside the tools, with their licence
# notices (LGPL-2.1+) and the licence's text.
if(WIN32)
  set(QUILLOW_GCRYPT_NOTICES "" CACHE STRING
      "The licence notices of the libgcrypt and libgpg-error DLLs, installed with them")
  if(NOT QUILLOW_GCRYPT_NOTICES)
    foreach(notice /usr/share/doc/libgcrypt-mingw-w64-dev/copyright /usr/share/doc/libgpg-error-mingw-w64-dev/copyright
                   /usr/share/common-licenses/LGPL-2.1)
      if(EXISTS "${notice}")
        list(APPEND QUILLOW_GCRYPT_NOTICES "${notice}")
      endif()
    endforeach()
  endif()
  if(NOT QUILLOW_GCRYPT_DLLS OR NOT QUILLOW_GCRYPT_NOTICES)
    message(WARNING "libgcrypt's DLLs (${QUILLOW_GCRYPT_DLLS}) or their licence notices "
                    "(QUILLOW_GCRYPT_NOTICES) were not found: the install leaves them out")
  endif()
  install(FILES ${QUILLOW_GCRYPT_DLLS} DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT Runtime)
  # Each notice under the name of its package: Debian calls them all "copyright".
  foreach(notice IN LISTS QUILLOW_GCRYPT_NOTICES)
    get_filename_component(notice_dir "${notice}" DIRECTORY)
    get_filename_component(notice_name "${notice_dir}" NAME)
    get_filename_component(notice_file "${notice}" NAME)
    string(REGEX REPLACE "-mingw-w64-dev$" "" notice_name "${notice_name}")
    if(notice_file STREQUAL "copyright")
      set(notice_file "${notice_name}-copyright.txt")
    else()
      set(notice_file "${notice_file}.txt")
    endif()
    install(FILES "${notice}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/third-party" RENAME "${notice_file}"
            COMPONENT Runtime)
  endforeach()
endif()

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
# QuillowLibgcrypt.cmake goes along: a user of the static library links
# libgcrypt itself, and the package finds it with the same rules.
install(FILES "${PROJECT_BINARY_DIR}/QuillowConfig.cmake" "${PROJECT_BINARY_DIR}/QuillowConfigVersion.cmake"
  cmake/QuillowLibgcrypt.cmake
  DESTINATION "${QUILLOW_CMAKE_DIR}" COMPONENT Development)

# The pkg-config file names every path from a normalised prefix. Paths
# such as /usr/lib/x86_64-linux-gnu/pkgconfig/../../../include work, but
# pkg-config cannot see that they are its system's own (/usr/include) and
# hands them to every compiler line. So the prefix is decided at install
# time, when the prefix of "cmake --install --prefix" is known: a tree
# installed under /usr, where the distribution's packages go and nothing is
# moved, names /usr; any other finds its prefix from the file's own place
# (${pcfiledir}), so that it still works after the whole tree is moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QUILLOW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QUILLOW_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QUILLOW_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH QUILLOW_PC_TO_PREFIX "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" QUILLOW_PC_TO_PREFIX "${QUILLOW_PC_TO_PREFIX}")
  # Left as a placeholder for the install to fill in.
  set(QUILLOW_PC_PREFIX "@QUILLOW_PC_PREFIX@")
  set(QUILLOW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QUILLOW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# libgcrypt, and Winsock on Windows, come along with a static library; a
# shared one carries them itself, and its users import from the DLL.
set(QUILLOW_PC_DEPENDENCIES "-lgcrypt")
if(WIN32)
  string(APPEND QUILLOW_PC_DEPENDENCIES " -lws2_32")
endif()
set(QUILLOW_PC_CFLAGS "")
if(QUILLOW_LIBRARY_KIND STREQUAL "shared")
  if(WIN32)
    set(QUILLOW_PC_CFLAGS " -DQUILLOW_DLL")
  endif()
  set(QUILLOW_PC_LIBS "")
  set(QUILLOW_PC_PRIVATE "Libs.private: ${QUILLOW_PC_DEPENDENCIES}")
else()
  set(QUILLOW_PC_LIBS " ${QUILLOW_PC_DEPENDENCIES}")
  set(QUILLOW_PC_PRIVATE "")
endif()
configure_file(cmake/quillow.pc.in "${PROJECT_BINARY_DIR}/quillow.pc.in" @ONLY)
if(QUILLOW_PC_PREFIX STREQUAL "@QUILLOW_PC_PREFIX@")
  install(CODE "set(QUILLOW_PC_TEMPLATE [[${PROJECT_BINARY_DIR}/quillow.pc.in]])
set(QUILLOW_PC_TO_PREFIX [[${QUILLOW_PC_TO_PREFIX}]])
set(QUILLOW_PC_DESTINATION [[${CMAKE_INSTALL_LIBDIR}/pkgconfig]])
include([[${PROJECT_SOURCE_DIR}/cmake/QuillowPkgConfig.cmake]])" COMPONENT Development)
else()
  install(FILES "${PROJECT_BINARY_DIR}/quillow.pc.in" RENAME quillow.pc
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT Development)
endif()
