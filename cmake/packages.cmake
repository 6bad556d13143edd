# SPDX-License-Identifier: Apache-2.0
# Packages through CPack, one per install component:
#   Linux:   cpack -G DEB  -> libzemdrv16, libzemdrv-dev, zemdrv-tools, python3-zemdrv
#   Windows: cpack -G ZIP  -> zemdrv-<version>-win64.zip (library, development files,
#                              zemctl.exe and the license in one archive)
# Packaged files are stripped; the Debian packages carry no debug information.
set(CPACK_PACKAGE_NAME zemdrv)
set(CPACK_PACKAGE_VENDOR "zemdrv developers")
set(CPACK_PACKAGE_CONTACT "zemdrv maintainers <maintainers@zemdrv.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver library and tools for the zemr family of RFID readers")
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_COMPONENTS_ALL lib dev tools license)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

# --- Debian packages -----------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev tools python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zemdrv maintainers <maintainers@zemdrv.invalid>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the library of this build for the tools; their dependency on
# it is the component dependency below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(ZEM_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# The changelog's newest entry names the version being packaged.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog zem_changelog_top LIMIT_COUNT 1)
if(NOT zem_changelog_top MATCHES "^zemdrv \\(${ZEM_DEB_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not ${ZEM_DEB_VERSION} "
                      "(add an entry for the version in project())")
endif()
set(ZEM_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${ZEM_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${ZEM_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${ZEM_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(zemdrv_debian_changelog ALL DEPENDS ${ZEM_CHANGELOG_GZ})

# zem_debian_package(COMPONENT NAME SECTION SUMMARY EXTENDED)
# The package of one component, with its copyright file and changelog (installed only
# into the package: a plain install has LICENSE instead).
function(zem_debian_package component name section summary extended)
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_COMPONENT_${c}_DESCRIPTION "${summary}\n${extended}" PARENT_SCOPE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${ZEM_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

set(zem_about "zemdrv drives the zemr family of RFID readers over a serial line: it opens
the reader, chooses the radio band (125 kHz, 13.56 MHz, 868 MHz) and the frame
protocol, finds transponders, reads, writes and locks them, and turns sensor
readings into physical values.")
zem_debian_package(lib libzemdrv${PROJECT_VERSION_MAJOR} libs
  "driver library for the zemr RFID readers"
  "${zem_about}\n.\nThis package holds the shared library.")
zem_debian_package(dev libzemdrv-dev libdevel
  "development files of the zemr RFID reader library"
  "${zem_about}\n.\nThis package holds the C header, the link to the shared library, the
module-definition file of the exports, the CMake package, the pkg-config
file and the HTML reference of the interface.")
zem_debian_package(tools zemdrv-tools utils
  "command-line tool and virtual reader for zemr RFID readers"
  "${zem_about}\n.\nThis package holds zemctl, which runs every operation of the library from the
command line, and zemsim, a virtual reader on a pseudo-terminal for tests and
demonstrations, with their manual pages and the bash completion of zemctl.")
zem_debian_package(python python3-zemdrv python
  "Python binding of the zemr RFID reader library"
  "${zem_about}\n.\nThis package holds the Python 3 module zemdrv (ctypes on the C interface; no
compiled extension).")

set(CPACK_COMPONENT_DEV_DEPENDS lib)
set(CPACK_COMPONENT_TOOLS_DEPENDS lib)
set(CPACK_COMPONENT_PYTHON_DEPENDS lib)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "bash-completion")
# The library package asks dpkg to rerun ldconfig (a trigger, no maintainer script).
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_post_build.cmake)
include(CPack)
