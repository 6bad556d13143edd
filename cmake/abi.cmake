# SPDX-License-Identifier: Apache-2.0
# The library's ABI against the baseline in the tree (abi/zemdrv.abi), with libabigail
# (Debian abigail-tools): the test abi_compatible fails on a removed or changed export
# or public type, and passes on an added export. The baseline is written anew on
# purpose only: cmake --build build --target abi_baseline. It needs the debug
# information of a Debug or RelWithDebInfo build by GCC, as the baseline was made.
find_program(ZEM_ABIDW abidw)
find_program(ZEM_ABIDIFF abidiff)
set(ZEM_ABI_BASELINE ${CMAKE_SOURCE_DIR}/abi/zemdrv.abi)
if(ZEM_ABIDW AND ZEM_ABIDIFF AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  add_custom_target(abi_baseline
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/abi_check.sh update ${ZEM_ABI_BASELINE} $<TARGET_FILE:zemdrv>
            ${CMAKE_SOURCE_DIR}/include
    DEPENDS zemdrv
    COMMENT "Writing the ABI baseline abi/zemdrv.abi")
  if(ZEM_BUILD_TESTS)
    add_test(NAME abi_compatible
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/abi_check.sh check ${ZEM_ABI_BASELINE} $<TARGET_FILE:zemdrv>
              ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/zemdrv.abi)
    set_tests_properties(abi_compatible PROPERTIES TIMEOUT 120)
  endif()
endif()
