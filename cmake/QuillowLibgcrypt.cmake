# SPDX-License-Identifier: MIT
# Finds libgcrypt, the cryptography behind the SNMPv3 security layer, and
# makes the imported target Quillow::libgcrypt. Quillow's build includes
# this file, and so does the installed package for users of the static
# library, which must link libgcrypt themselves.
#
# Always the shared library: libgcrypt.so, or on Windows the import library
# of libgcrypt-20.dll (libgcrypt.dll.a), never libgcrypt.a, even where the
# Windows toolchain links everything else statically. On Windows
# QUILLOW_GCRYPT_DLLS also lists the DLLs a program needs beside it at run
# time: libgcrypt's and libgpg-error's, from the bin folder next to the
# import library's lib folder.
#
# Sets Quillow_libgcrypt_FOUND. A prefix of one's own is found through
# CMAKE_PREFIX_PATH, or through pkg-config's libgcrypt.pc in a native build.
if(TARGET Quillow::libgcrypt)
  set(Quillow_libgcrypt_FOUND TRUE)
  return()
endif()

set(_quillow_gcrypt_hints "")
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(_QUILLOW_GCRYPT_PC QUIET libgcrypt)
    set(_quillow_gcrypt_hints ${_QUILLOW_GCRYPT_PC_INCLUDE_DIRS} ${_QUILLOW_GCRYPT_PC_LIBRARY_DIRS})
  endif()
endif()

if(WIN32)
  set(_quillow_gcrypt_name ${CMAKE_IMPORT_LIBRARY_PREFIX}gcrypt${CMAKE_IMPORT_LIBRARY_SUFFIX})
else()
  set(_quillow_gcrypt_name ${CMAKE_SHARED_LIBRARY_PREFIX}gcrypt${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()
find_path(QUILLOW_GCRYPT_INCLUDE_DIR gcrypt.h HINTS ${_quillow_gcrypt_hints})
find_library(QUILLOW_GCRYPT_LIBRARY NAMES ${_quillow_gcrypt_name} HINTS ${_quillow_gcrypt_hints})
mark_as_advanced(QUILLOW_GCRYPT_INCLUDE_DIR QUILLOW_GCRYPT_LIBRARY)

set(Quillow_libgcrypt_FOUND FALSE)
if(QUILLOW_GCRYPT_INCLUDE_DIR AND QUILLOW_GCRYPT_LIBRARY)
  set(Quillow_libgcrypt_FOUND TRUE)
  add_library(Quillow::libgcrypt UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Quillow::libgcrypt PROPERTIES IMPORTED_LOCATION "${QUILLOW_GCRYPT_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${QUILLOW_GCRYPT_INCLUDE_DIR}")
  if(WIN32)
    get_filename_component(_quillow_gcrypt_lib_dir "${QUILLOW_GCRYPT_LIBRARY}" DIRECTORY)
    file(GLOB QUILLOW_GCRYPT_DLLS "${_quillow_gcrypt_lib_dir}/../bin/libgcrypt-*.dll"
         "${_quillow_gcrypt_lib_dir}/../bin/libgpg-error-*.dll")
    unset(_quillow_gcrypt_lib_dir)
  endif()
endif()
unset(_quillow_gcrypt_hints)
unset(_quillow_gcrypt_name)
