# SPDX-License-Identifier: Apache-2.0
# The API reference (Doxygen, Debian: doxygen): cmake --build build --target docs writes
# build/docs/html. Part of the default build when Doxygen is found; without it there
# is no docs target and nothing else changes.
find_package(Doxygen QUIET)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT DOXYGEN_FOUND OR NOT Python3_FOUND)
  message(STATUS "Doxygen not found (Debian: doxygen): no docs target, no API reference installed")
  return()
endif()
set(ZEM_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
set(ZEM_DOCS_PYTHON ${Python3_EXECUTABLE})
configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${ZEM_DOCS_DIR}/Doxyfile @ONLY)
set(ZEM_DOCS_STAMP ${ZEM_DOCS_DIR}/html/index.html)
add_custom_command(OUTPUT ${ZEM_DOCS_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZEM_DOCS_DIR}/html ${ZEM_DOCS_DIR}/xml
  COMMAND ${DOXYGEN_EXECUTABLE} ${ZEM_DOCS_DIR}/Doxyfile
  DEPENDS ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${CMAKE_SOURCE_DIR}/docs/header_filter.py
          ${CMAKE_SOURCE_DIR}/docs/Doxyfile.in
  WORKING_DIRECTORY ${ZEM_DOCS_DIR}
  COMMENT "Rendering the API reference (docs/html)")
add_custom_target(docs ALL DEPENDS ${ZEM_DOCS_STAMP})

install(DIRECTORY ${ZEM_DOCS_DIR}/html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT docs)
# In the Debian package, the development package's documentation.
install(DIRECTORY ${ZEM_DOCS_DIR}/html DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzemdrv-dev
        COMPONENT dev EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/libzemdrv-dev.doc-base DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base
        RENAME libzemdrv-dev COMPONENT dev EXCLUDE_FROM_ALL)

if(ZEM_BUILD_TESTS)
  add_test(NAME api_reference
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/docs/check_reference.py ${ZEM_DOCS_DIR}
            ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${ZEM_EXPORT_TABLE})
  set_tests_properties(api_reference PROPERTIES TIMEOUT 120)
endif()
