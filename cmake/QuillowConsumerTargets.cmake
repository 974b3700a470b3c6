# SPDX-License-Identifier: MIT
# Checks what a consumer's Ninja build links, for the consumer tests:
#   cmake -DNINJA=<ninja> -DBUILD_DIR=<consumer build> -DEXPECTED=<target;...> -P cmake/QuillowConsumerTargets.cmake
# Every library and program the build links must be one of EXPECTED, and
# each of EXPECTED must be linked: a project that builds Quillow inside its
# own wants the library, not the programs and their tools' library.
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t targets all
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja could not list the targets of ${BUILD_DIR}: ${status}")
endif()
# Each linked output stands on a line "OUTPUT: <LANG>_<KIND>_LINKER__<target>_<config>".
string(REGEX MATCHALL "_LINKER__[^\n]*" rules "${listing}")
set(linked "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "^_LINKER__(.*)_[^_]*$" "\\1" target "${rule}")
  list(APPEND linked "${target}")
endforeach()
list(REMOVE_DUPLICATES linked)
list(SORT linked)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT linked STREQUAL expected)
  message(FATAL_ERROR "${BUILD_DIR} links: ${linked}; it should link ${expected} and nothing else")
endif()
message(STATUS "${BUILD_DIR} links ${linked} and nothing else")
