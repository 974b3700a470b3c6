# SPDX-License-Identifier: MIT
# Installs a build into a fresh prefix, for the consumer tests:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P cmake/QuillowTestInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD_DIR} into ${PREFIX} failed: ${status}")
endif()
