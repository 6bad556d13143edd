# Installation: the headers (C, and the header-only C++ face), the shared library with its SONAME, zemdrv.def, the tools
# with their man pages and bash completion, a CMake package (zemdrv::zemdrv), a
# pkg-config file, the Python package, and a Debian package through CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEM_PYTHON_INSTALL_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python package is installed, relative to the prefix")

set_target_properties(zemdrv PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(zemdrv INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS zemdrv EXPORT zemdrvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/zemdrv.h include/zemdrv.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ZEM_DEF} DESTINATION ${CMAKE_INSTALL_DATADIR}/zemdrv)

foreach(tool zemctl zemsim)
  if(TARGET ${tool})
    # The installed tool finds the installed library beside it.
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES completions/zemctl.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zemctl)

install(EXPORT zemdrvTargets NAMESPACE zemdrv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv)
configure_package_config_file(cmake/zemdrvConfig.cmake.in ${CMAKE_BINARY_DIR}/zemdrvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zemdrvConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zemdrvConfig.cmake ${CMAKE_BINARY_DIR}/zemdrvConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zemdrv)

# pkg-config: the prefix is the one given at install time (cmake --install --prefix).
install(CODE "
  set(CMAKE_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/zemdrv.pc.in\" \"${CMAKE_BINARY_DIR}/install-zemdrv.pc\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-zemdrv.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       RENAME zemdrv.pc)")

# The Python package: its sources and the export signatures generated from the header.
set(ZEM_PYTHON_BUILD_DIR ${CMAKE_BINARY_DIR}/python)
file(GLOB ZEM_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/zemdrv/*.py)
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  set(ZEM_PYTHON_SIGNATURES ${ZEM_PYTHON_BUILD_DIR}/zemdrv/_signatures.py)
  add_custom_command(
    OUTPUT ${ZEM_PYTHON_SIGNATURES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZEM_PYTHON_BUILD_DIR}/zemdrv
    COMMAND ${CMAKE_COMMAND} -E copy ${ZEM_PYTHON_SOURCES} ${ZEM_PYTHON_BUILD_DIR}/zemdrv/
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/python/gen_signatures.py
            ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${ZEM_EXPORT_TABLE} ${ZEM_PYTHON_SIGNATURES}
    DEPENDS ${CMAKE_SOURCE_DIR}/include/zemdrv.h ${ZEM_EXPORT_TABLE} ${ZEM_PYTHON_SOURCES}
            ${CMAKE_SOURCE_DIR}/python/gen_signatures.py
    COMMENT "Generating the Python package's export signatures")
  add_custom_target(zemdrv_python ALL DEPENDS ${ZEM_PYTHON_SIGNATURES})
  install(DIRECTORY ${ZEM_PYTHON_BUILD_DIR}/zemdrv DESTINATION ${ZEM_PYTHON_INSTALL_DIR}
          FILES_MATCHING PATTERN "*.py")
endif()

# A Debian package of the library, the tools and the Python package (cpack -G DEB).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zemdrv)
set(CPACK_PACKAGE_VENDOR "zemdrv developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver library and tools for the zemr family of RFID readers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zemdrv developers <zemdrv@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# --- tests of the installed package, the Python binding and the Debian package ---------
# (Not in the sanitizer builds: a Python interpreter cannot load an instrumented library,
# and the package test needs the plain build.)
if(ZEM_BUILD_TESTS AND TARGET zemdrv_python AND NOT ZEM_SANITIZE AND NOT ZEM_TSAN)
  # The Python tests need pytest (Debian: python3-pytest), looked for in the system's
  # interpreter first.
  set(ZEM_PYTEST_PYTHON "")
  foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
    if(NOT ZEM_PYTEST_PYTHON AND EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import pytest" RESULT_VARIABLE no_pytest
                      OUTPUT_QUIET ERROR_QUIET)
      if(no_pytest EQUAL 0)
        set(ZEM_PYTEST_PYTHON ${candidate})
      endif()
    endif()
  endforeach()
  if(ZEM_PYTEST_PYTHON)
    add_test(NAME python_binding
      COMMAND ${ZEM_PYTEST_PYTHON} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/python/tests)
    set_tests_properties(python_binding PROPERTIES TIMEOUT 300 ENVIRONMENT
      "ZEMDRV_LIBRARY=$<TARGET_FILE:zemdrv>;ZEMSIM=$<TARGET_FILE:zemsim>;ZEMDRV_PYTHON=${ZEM_PYTHON_BUILD_DIR}")
  else()
    message(WARNING "pytest not found (Debian: python3-pytest): the Python binding's tests are not registered")
  endif()

  # The header's opening example, compiled as it stands and run against the virtual reader.
  add_test(NAME header_example
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/examples/header_example.sh ${CMAKE_SOURCE_DIR}
            $<TARGET_FILE_DIR:zemdrv>)
  set_tests_properties(header_example PROPERTIES TIMEOUT 60)

  # Installs into a temporary prefix, builds a C host against it with find_package and
  # with pkg-config, and runs it against the virtual reader; then builds the Debian
  # package and checks its contents.
  add_test(NAME install_and_package
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/run.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(install_and_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
