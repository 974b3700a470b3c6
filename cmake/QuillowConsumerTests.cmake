# SPDX-License-Identifier: MIT
# Tests that build examples/consumer as another project would and run it:
# with Quillow's source tree inside it (add_subdirectory), and against this
# build installed into a prefix of its own (find_package). The consumer must
# print the decoding of the request it encoded.
set(QUILLOW_CONSUMER_OPTIONS -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(NOT MSVC)
  set(QUILLOW_CONSUMER_FLAGS "-Wall -Wextra -Wpedantic -Wconversion")
  if(QUILLOW_WERROR)
    string(APPEND QUILLOW_CONSUMER_FLAGS " -Werror")
  endif()
  # A library built under the sanitizers needs their run-time in whatever
  # links it, so the consumer is built under them too.
  if(QUILLOW_SANITIZER_FLAGS)
    list(JOIN QUILLOW_SANITIZER_FLAGS " " QUILLOW_CONSUMER_SANITIZER_FLAGS)
    string(APPEND QUILLOW_CONSUMER_FLAGS " ${QUILLOW_CONSUMER_SANITIZER_FLAGS}")
    list(APPEND QUILLOW_CONSUMER_OPTIONS "-DCMAKE_EXE_LINKER_FLAGS=${QUILLOW_CONSUMER_SANITIZER_FLAGS}")
  endif()
  list(APPEND QUILLOW_CONSUMER_OPTIONS "-DCMAKE_CXX_FLAGS=${QUILLOW_CONSUMER_FLAGS}")
endif()
set(QUILLOW_CONSUMER_OUTPUT "decoded: version 0, community harbour, pdu 0xA0, request-id 4242, 1 binding\\(s\\)")

# quillow_consumer_test(NAME CMAKE_OPTIONS...)
function(quillow_consumer_test name)
  add_test(NAME ${name}
           COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${PROJECT_SOURCE_DIR}/examples/consumer
                   ${PROJECT_BINARY_DIR}/${name} --build-generator ${CMAKE_GENERATOR}
                   --build-makeprogram ${CMAKE_MAKE_PROGRAM}
                   --build-options ${QUILLOW_CONSUMER_OPTIONS} ${ARGN}
                   --test-command consumer)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS consumer
                       PASS_REGULAR_EXPRESSION "${QUILLOW_CONSUMER_OUTPUT}")
endfunction()

quillow_consumer_test(consumer_add_subdirectory -DQUILLOW_SOURCE_DIR=${PROJECT_SOURCE_DIR})
# Built inside another project, Quillow gives the library alone: the
# programs, the tools' library and the examples stay out of its build.
if(CMAKE_GENERATOR STREQUAL "Ninja")
  add_test(NAME consumer_add_subdirectory_library_only
           COMMAND ${CMAKE_COMMAND} -DNINJA=${CMAKE_MAKE_PROGRAM}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}/consumer_add_subdirectory "-DEXPECTED=consumer\;quillow_snmp"
                   -P ${PROJECT_SOURCE_DIR}/cmake/QuillowConsumerTargets.cmake)
  set_tests_properties(consumer_add_subdirectory PROPERTIES FIXTURES_SETUP quillow_consumer_built)
  set_tests_properties(consumer_add_subdirectory_library_only PROPERTIES FIXTURES_REQUIRED quillow_consumer_built
                       LABELS consumer)
endif()

if(QUILLOW_INSTALL)
  set(QUILLOW_CONSUMER_PREFIX ${PROJECT_BINARY_DIR}/consumer-prefix)
  add_test(NAME consumer_install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${QUILLOW_CONSUMER_PREFIX}
                   -P ${PROJECT_SOURCE_DIR}/cmake/QuillowTestInstall.cmake)
  set_tests_properties(consumer_install PROPERTIES FIXTURES_SETUP quillow_installed LABELS consumer)
  quillow_consumer_test(consumer_find_package -DCMAKE_PREFIX_PATH=${QUILLOW_CONSUMER_PREFIX})
  set_tests_properties(consumer_find_package PROPERTIES FIXTURES_REQUIRED quillow_installed)
endif()
