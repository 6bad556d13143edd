# SPDX-License-Identifier: Apache-2.0
# A VERSIONINFO resource (version, product name, license) in the DLL and in each
# Windows program (packaging/windows/version.rc.in).
enable_language(RC)

# zem_version_resource(TARGET DESCRIPTION)
function(zem_version_resource target description)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(ZEM_RC_FILETYPE VFT_DLL)
    set(ZEM_RC_FILENAME ${target}.dll)
  else()
    set(ZEM_RC_FILETYPE VFT_APP)
    set(ZEM_RC_FILENAME ${target}.exe)
  endif()
  set(ZEM_RC_NAME ${target})
  set(ZEM_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

zem_version_resource(zemdrv "Driver library of the zemr RFID readers")
if(TARGET zemctl)
  zem_version_resource(zemctl "Command-line tool of the zemr RFID readers")
endif()
