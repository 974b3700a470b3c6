# SPDX-License-Identifier: MIT
# Windows: every program the build makes, tests included, finds the DLLs it
# imports beside it, so that it runs (under wine, or copied to a Windows
# machine with its folder) without a PATH of its own. libgcrypt's and
# libgpg-error's DLLs are copied into each folder that holds a program or a
# DLL of this project. Programs that never call the security layer import
# neither (quillow.exe among them); the copies beside them are unused.
function(quillow_runtime_folders dir out)
  set(folders "")
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY")
      get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT folder)
        get_property(folder DIRECTORY "${dir}" PROPERTY BINARY_DIR)
      endif()
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quillow_runtime_folders("${subdir}" more)
    list(APPEND folders ${more})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

if(NOT QUILLOW_GCRYPT_DLLS)
  message(WARNING "libgcrypt's DLLs were not found beside its import library ${QUILLOW_GCRYPT_LIBRARY}: "
                  "programs that use the security layer will not start without them")
  return()
endif()
quillow_runtime_folders("${PROJECT_SOURCE_DIR}" quillow_folders)
foreach(folder IN LISTS quillow_folders)
  file(COPY ${QUILLOW_GCRYPT_DLLS} DESTINATION "${folder}")
endforeach()
