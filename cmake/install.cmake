# SPDX-License-Identifier: Apache-2.0
# Installation: the headers (C, and the header-only C++ face), the shared library with
# its SONAME, zemdrv.def, the tools with their man pages and bash completion, a CMake
# package (zemdrv::zemdrv), a pkg-config file, the Python package, the license and the
# API reference; packages
# through CPack (Debian packages on Linux, a ZIP archive on Windows).
#
# Components (one Debian package each):
#   lib     the shared library (libzemdrv16; on Windows zemdrv.dll)
#   dev     headers, .so link or import library, zemdrv.def, CMake package, zemdrv.pc,
#           the API reference (libzemdrv-dev)
#   tools   zemctl, zemsim, their man pages and bash completion (zemdrv-tools)
#   python  the Python package (python3-zemdrv)
#   license the LICENSE file of a plain install and of the ZIP archive (the Debian
#           packages carry it as their copyright file instead)
#   docs    the API reference of a plain install (share/doc/zemdrv/html)

# On Debian the library goes to the multiarch directory (lib/x86_64-linux-gnu) under
# any prefix, as GNUInstallDirs does for /usr alone.
# (A build folder configured before keeps GNUInstallDirs' plain "lib" in its cache: that
# default is replaced too, a value given on the command line is kept.)
if(CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version AND NOT WIN32)
  get_property(zem_libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR zem_libdir_help STREQUAL "Object code libraries (lib)")
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (the multiarch directory on Debian)" FORCE)
  endif()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# (A build folder configured before keeps the former fixed default lib/python3/dist-packages,
# which Debian's python3 reads under /usr only: that default is replaced.)
get_property(zem_pydir_help CACHE ZEM_PYTHON_INSTALL_DIR PROPERTY HELPSTRING)
if(zem_pydir_help STREQUAL "Where the Python package is installed, relative to the prefix"
   AND ZEM_PYTHON_INSTALL_DIR STREQUAL "lib/python3/dist-packages")
  unset(ZEM_PYTHON_INSTALL_DIR CACHE)
endif()
set(ZEM_PYTHON_INSTALL_DIR "" CACHE STRING
    "Where the Python package is installed, relative to the prefix (empty: the folder the prefix's Python reads)")

set_target_properties(zemdrv PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(zemdrv INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS zemdrv EXPORT zemdrvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES include/zemdrv.h include/zemdrv.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${ZEM_DEF} DESTINATION ${CMAKE_INSTALL_DATADIR}/zemdrv COMPONENT dev)

install(EXPORT zemdrvTargets NAMESPACE zemdrv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv
        COMPONENT dev)
configure_package_config_file(cmake/zemdrvConfig.cmake.in ${CMAKE_BINARY_DIR}/zemdrvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zemdrvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zemdrvConfig.cmake ${CMAKE_BINARY_DIR}/zemdrvConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv COMPONENT dev)

# pkg-config: the prefix is the one given at install time (cmake --install --prefix);
# on Windows, where the files move with the ZIP archive, the folder two above the file.
if(WIN32)
  set(zem_pc_prefix "\\\${pcfiledir}/../..")
else()
  set(zem_pc_prefix "\${CMAKE_INSTALL_PREFIX}")
endif()
install(CODE "
  set(ZEM_PC_PREFIX \"${zem_pc_prefix}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/zemdrv.pc.in\" \"${CMAKE_BINARY_DIR}/install-zemdrv.pc\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-zemdrv.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       RENAME zemdrv.pc)" COMPONENT dev)

if(WIN32)
  install(FILES LICENSE DESTINATION . COMPONENT license)
else()
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
endif()

# --- the tools ------------------------------------------------------------------------
# Every program of the tools package, with its man page where there is one; a program
# added later joins by its target name here. zemctl and zemsim print their pages from
# their own option and command tables (--man), and zemctl its bash completion
# (--bash-completion): the build runs them, which a cross build (mingw-w64) cannot, and
# where they are not installed anyway. Other programs have man/<name>.1.
set(ZEM_TOOL_PROGRAMS zemctl zemsim zemgate)
set(ZEM_TOOLS_PRINTING_PAGES zemctl zemsim)
find_program(ZEM_GZIP gzip)
set(ZEM_TOOL_DOCS_DIR ${CMAKE_BINARY_DIR}/tool-docs)
function(zem_tool_output target args output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEM_TOOL_DOCS_DIR}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DARGS=${args} -DOUTPUT=${output}
            -P ${CMAKE_SOURCE_DIR}/cmake/tool_output.cmake
    DEPENDS ${target} ${CMAKE_SOURCE_DIR}/cmake/tool_output.cmake
    COMMENT "Generating ${output} (${target} ${args})")
endfunction()
foreach(tool IN LISTS ZEM_TOOL_PROGRAMS)
  if(NOT TARGET ${tool})
    continue()
  endif()
  if(WIN32)
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    continue()
  endif()
  # The installed tool finds the installed library beside it; under /usr, where the
  # library is on the loader's path, it carries no search path (Debian's rule).
  set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}\")
    endif()" COMPONENT tools)
  set(source "")
  if(tool IN_LIST ZEM_TOOLS_PRINTING_PAGES)
    if(NOT CMAKE_CROSSCOMPILING)
      set(source ${ZEM_TOOL_DOCS_DIR}/${tool}.1)
      zem_tool_output(${tool} --man ${source})
      list(APPEND ZEM_TOOL_DOCS ${source})
    endif()
  elseif(EXISTS ${CMAKE_SOURCE_DIR}/man/${tool}.1)
    set(source ${CMAKE_SOURCE_DIR}/man/${tool}.1)
  endif()
  if(source)
    # Man pages are installed compressed (gzip -9n: no name, no time stamp).
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${ZEM_GZIP} -9nc ${source} > ${page}
      DEPENDS ${source}
      COMMENT "Compressing the man page of ${tool}")
    list(APPEND ZEM_MAN_PAGES ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endforeach()
if(TARGET zemctl AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(ZEM_BASH_COMPLETION ${ZEM_TOOL_DOCS_DIR}/zemctl.bash)
  zem_tool_output(zemctl --bash-completion ${ZEM_BASH_COMPLETION})
  list(APPEND ZEM_TOOL_DOCS ${ZEM_BASH_COMPLETION})
  install(FILES ${ZEM_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME zemctl COMPONENT tools)
endif()
# The JSON Schemas of zemctl --json, for the programs that read it.
if(TARGET zemctl)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/schemas/zemctl.json ${CMAKE_SOURCE_DIR}/tools/schemas/watch-event.json
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zemdrv/schemas COMPONENT tools)
endif()
if(ZEM_MAN_PAGES OR ZEM_TOOL_DOCS)
  add_custom_target(zemdrv_man_pages ALL DEPENDS ${ZEM_MAN_PAGES} ${ZEM_TOOL_DOCS})
endif()

# zem_find_python(VAR "import a, b"): the first of the system's interpreter and the one
# CMake found that runs the import, or "" (the system's comes first: Debian's packages
# of pytest, build, setuptools and mypy belong to it).
function(zem_find_python var imports)
  set(found "")
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    if(NOT found AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "${imports}" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
      if(missing EQUAL 0)
        set(found ${candidate})
      endif()
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()

# --- the Python package: its sources and the generated export signatures --------------
set(ZEM_PYTHON_BUILD_DIR ${CMAKE_BINARY_DIR}/python)
file(GLOB ZEM_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/zemdrv/*.py
     ${CMAKE_SOURCE_DIR}/python/zemdrv/py.typed)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND AND NOT WIN32)
  set(ZEM_PYTHON_SIGNATURES ${ZEM_PYTHON_BUILD_DIR}/zemdrv/_signatures.py)
  add_custom_command(
    OUTPUT ${ZEM_PYTHON_SIGNATURES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEM_PYTHON_BUILD_DIR}/zemdrv
    COMMAND ${CMAKE_COMMAND} -E copy ${ZEM_PYTHON_SOURCES} ${ZEM_PYTHON_BUILD_DIR}/zemdrv/
    COMMAND ${CMAKE_COMMAND} -E copy ${ZEM_GENERATED_SIGNATURES} ${ZEM_PYTHON_SIGNATURES}
    DEPENDS ${ZEM_GENERATED_SIGNATURES} ${ZEM_PYTHON_SOURCES}
    COMMENT "Copying the Python package and its export signatures (generated from exports/exports.txt)")
  add_custom_target(zemdrv_python ALL DEPENDS ${ZEM_PYTHON_SIGNATURES})
  include(${CMAKE_SOURCE_DIR}/cmake/python_package.cmake)
endif()

# --- the API reference -----------------------------------------------------------------
if(NOT WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/docs.cmake)
endif()

# --- packages ----------------------------------------------------------------------------
include(${CMAKE_SOURCE_DIR}/cmake/packages.cmake)

# --- tests of the installed package, the Python binding and the Debian packages ----------
# (Not in the sanitizer builds: a Python interpreter cannot load an instrumented library,
# and the package test needs the plain build.)
if(ZEM_BUILD_TESTS AND TARGET zemdrv_python AND NOT ZEM_SANITIZE AND NOT ZEM_TSAN)
  # The Python tests need pytest (Debian: python3-pytest).
  zem_find_python(ZEM_PYTEST_PYTHON "import pytest")
  if(ZEM_PYTEST_PYTHON)
    add_test(NAME python_binding
      COMMAND ${ZEM_PYTEST_PYTHON} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/python/tests)
    set_tests_properties(python_binding PROPERTIES TIMEOUT 300 ENVIRONMENT
      "ZEMDRV_LIBRARY=$<TARGET_FILE:zemdrv>;ZEMSIM=$<TARGET_FILE:zemsim>;ZEMDRV_PYTHON=${ZEM_PYTHON_BUILD_DIR};ZEMCTL=$<TARGET_FILE:zemctl>")
  else()
    message(WARNING "pytest not found (Debian: python3-pytest): the Python binding's tests are not registered")
  endif()

  # The wheel: built offline, installed into a fresh virtual environment, run against
  # the virtual reader.
  if(ZEM_WHEEL_PYTHON)
    add_test(NAME python_wheel
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/wheel.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
              ${CMAKE_COMMAND} ${ZEM_WHEEL_PYTHON} $<TARGET_FILE:zemsim>)
    set_tests_properties(python_wheel PROPERTIES TIMEOUT 300 RESOURCE_LOCK zemdrv_install)
  endif()
  # The installed package without environment variables, in a virtual environment and
  # under /usr/local (Debian: python3-venv).
  zem_find_python(ZEM_VENV_PYTHON "import venv")
  if(ZEM_VENV_PYTHON)
    add_test(NAME python_install
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/python.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND}
              ${ZEM_VENV_PYTHON})
    set_tests_properties(python_install PROPERTIES TIMEOUT 300 RESOURCE_LOCK zemdrv_install)
  endif()
  # Type hints throughout the package (Debian: python3-mypy).
  zem_find_python(ZEM_MYPY_PYTHON "import mypy")
  if(ZEM_MYPY_PYTHON)
    add_test(NAME python_types
      COMMAND ${ZEM_MYPY_PYTHON} -m mypy --config-file ${ZEM_PYTHON_BUILD_DIR}/pyproject.toml --no-incremental
              ${ZEM_PYTHON_BUILD_DIR}/zemdrv)
    set_tests_properties(python_types PROPERTIES TIMEOUT 300)
  else()
    message(STATUS "mypy not found (Debian: python3-mypy): the Python package's types are not checked")
  endif()

  # The header's opening example, compiled as it stands and run against the virtual reader.
  add_test(NAME header_example
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/examples/header_example.sh ${CMAKE_SOURCE_DIR}
            $<TARGET_FILE_DIR:zemdrv>)
  set_tests_properties(header_example PROPERTIES TIMEOUT 60)

  # Installs into a temporary prefix, builds a C host against it with find_package and
  # with pkg-config, and runs it against the virtual reader; then builds the Debian
  # packages, checks their contents and runs lintian on each.
  add_test(NAME install_and_package
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/run.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(install_and_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
