# SPDX-License-Identifier: Apache-2.0
# Run by cpack after the Debian packages are made (CPACK_POST_BUILD_SCRIPTS). CPack
# gives a package with a library in /usr/lib maintainer scripts that call ldconfig;
# the library package asks for ldconfig with a dpkg trigger instead, so those scripts
# are taken out again and the package is rebuilt with the same files.
find_program(ZEM_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(root "${deb}.root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND ${ZEM_DPKG_DEB} --raw-extract "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS "${root}/DEBIAN/triggers")
    file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
    execute_process(COMMAND ${ZEM_DPKG_DEB} --root-owner-group -Zgzip --build "${root}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
