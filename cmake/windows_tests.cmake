# SPDX-License-Identifier: Apache-2.0
# The Windows tests, cross-built with mingw-w64 and run under Wine (ctest runs them
# through CMAKE_CROSSCOMPILING_EMULATOR):
# - the unit tests on the scripted device, one binary run whole (Wine starts once);
# - the DLL's export table against the description of the exports (objdump -p);
# - a host that loads zemdrv.dll and resolves exports by ordinal with GetProcAddress;
# - end to end: the Linux virtual reader (ZEM_NATIVE_ZEMSIM) serves a pseudo-terminal
#   that the Wine prefix presents as COM5.
enable_testing()

# GoogleTest from Debian's source package, built with the same toolchain.
set(ZEM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZEM_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Test files that need what only POSIX has (pseudo-terminals, child processes, ELF)
# stay out, and so do the C++ header's tests on the pseudo-terminal; the rest is the same
# suite as on Linux.
file(GLOB_RECURSE ZEM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER ZEM_TEST_SOURCES EXCLUDE REGEX ".*/tests/(fake|fuzz|windows|install|cpp|zemgate)/.*")
set(ZEM_WINDOWS_TEST_SOURCES)
foreach(f ${ZEM_TEST_SOURCES})
  file(READ ${f} text)
  if(NOT text MATCHES "PtyServer|sys/wait\\.h|openpty|<elf\\.h>|ZEM_LIBRARY_PATH|posix_device_path|zemctl_run\\.hpp|zemsim_child\\.hpp")
    list(APPEND ZEM_WINDOWS_TEST_SOURCES ${f})
  endif()
endforeach()
add_executable(zemdrv_tests ${ZEM_WINDOWS_TEST_SOURCES})
target_link_libraries(zemdrv_tests PRIVATE zemdrv_static zemdrv_testing gtest gtest_main gmock)
target_include_directories(zemdrv_tests PRIVATE ${ZEM_GENERATED_DIR})
add_dependencies(zemdrv_tests zemdrv_exports)
if(TARGET zemsim_lib)
  target_link_libraries(zemdrv_tests PRIVATE zemsim_lib)
endif()
target_compile_definitions(zemdrv_tests PRIVATE
  ZEM_FAKE_ELSERIAL_DIR="${CMAKE_BINARY_DIR}/fake"
  ZEM_BINARY_DIR="${CMAKE_BINARY_DIR}"
  ZEM_SCENARIO_DIR="${CMAKE_SOURCE_DIR}/tests/scenarios")

# The Wine prefix of every test of this tree (CI keeps one between runs, see
# .ci/windows.sh).
set(ZEM_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the Windows tests run in")
set(ZEM_WINE_ENV "WINEPREFIX=${ZEM_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")

# The prefix is made once, before the tests that run Windows programs (a prefix kept
# from an earlier run is used as it is).
find_program(ZEM_WINE NAMES wine64 wine REQUIRED)
add_test(NAME windows_prefix COMMAND ${CMAKE_COMMAND} -E env ${ZEM_WINE_ENV}
         sh -c "[ -f \"\$WINEPREFIX/system.reg\" ] || exec \"$0\" wineboot --init" ${ZEM_WINE})
set_tests_properties(windows_prefix PROPERTIES TIMEOUT 300 FIXTURES_SETUP wine_prefix)

add_test(NAME windows_unit_tests COMMAND zemdrv_tests --gtest_brief=1)
set_tests_properties(windows_unit_tests PROPERTIES TIMEOUT 600 ENVIRONMENT "${ZEM_WINE_ENV}"
  FIXTURES_REQUIRED wine_prefix)

find_program(ZEM_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME windows_dll_ordinals
  COMMAND ${CMAKE_COMMAND} -E env --unset=WINEPREFIX
          ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/check_dll_exports.py
          ${ZEM_MINGW_OBJDUMP} $<TARGET_FILE:zemdrv> ${ZEM_EXPORT_TABLE})
# (the check runs natively: no emulator)
set_tests_properties(windows_dll_ordinals PROPERTIES TIMEOUT 60)

add_executable(load_by_ordinal ${CMAKE_SOURCE_DIR}/tests/windows/load_by_ordinal.cpp)
target_include_directories(load_by_ordinal PRIVATE ${CMAKE_SOURCE_DIR}/include)
add_dependencies(load_by_ordinal zemdrv)
set_target_properties(load_by_ordinal PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:zemdrv>)
add_test(NAME windows_load_by_ordinal COMMAND load_by_ordinal ${ZEM_EXPORT_TABLE})
set_tests_properties(windows_load_by_ordinal PROPERTIES TIMEOUT 120 ENVIRONMENT "${ZEM_WINE_ENV}"
  FIXTURES_REQUIRED wine_prefix)

# The version resources of the DLL and zemctl.exe, read as Windows reads them.
add_executable(version_info ${CMAKE_SOURCE_DIR}/tests/windows/version_info.cpp)
target_link_libraries(version_info PRIVATE version)
set_target_properties(version_info PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:zemdrv>)
add_test(NAME windows_version_resources
  COMMAND version_info ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} $<TARGET_FILE_NAME:zemdrv>
          $<$<TARGET_EXISTS:zemctl>:$<TARGET_FILE_NAME:zemctl>>
  WORKING_DIRECTORY $<TARGET_FILE_DIR:zemdrv>)
set_tests_properties(windows_version_resources PROPERTIES TIMEOUT 120 ENVIRONMENT "${ZEM_WINE_ENV}"
  FIXTURES_REQUIRED wine_prefix)

set(ZEM_NATIVE_ZEMSIM "" CACHE FILEPATH "The Linux zemsim that serves the end-to-end tests")
if(ZEM_NATIVE_ZEMSIM)
  add_executable(e2e_host ${CMAKE_SOURCE_DIR}/tests/windows/e2e_host.cpp)
  target_link_libraries(e2e_host PRIVATE zemdrv)
  target_include_directories(e2e_host PRIVATE ${CMAKE_SOURCE_DIR}/include)
  set_target_properties(e2e_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:zemdrv>)
  add_test(NAME windows_end_to_end
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/end_to_end.sh ${ZEM_NATIVE_ZEMSIM} ${ZEM_WINEPREFIX}
            $<TARGET_FILE:e2e_host> $<$<TARGET_EXISTS:zemctl>:$<TARGET_FILE:zemctl>>)
  set_tests_properties(windows_end_to_end PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE FIXTURES_REQUIRED wine_prefix)

  # The ZIP package: made, unpacked, and a host built against it with find_package and
  # run under Wine.
  add_test(NAME windows_package_consumer
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/package_consumer.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_CPACK_COMMAND} ${ZEM_MINGW_OBJDUMP} ${ZEM_NATIVE_ZEMSIM} ${ZEM_WINEPREFIX} ${PROJECT_VERSION})
  set_tests_properties(windows_package_consumer PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE FIXTURES_REQUIRED wine_prefix)
endif()
