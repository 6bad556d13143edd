# SPDX-License-Identifier: Apache-2.0
# Installs the Python package (run at install time, from cmake/python_package.cmake).
# Without ZEM_PYTHON_INSTALL_DIR it goes where the Python of the install prefix finds it
# without PYTHONPATH:
#   /usr                      lib/python3/dist-packages (Debian's packages)
#   a virtual environment     its lib/pythonX.Y/site-packages
#   any other prefix          lib/pythonX.Y/dist-packages on Debian, whose python3 reads
#                             /usr/local/lib/pythonX.Y/dist-packages (and not
#                             /usr/local/lib/python3/dist-packages); elsewhere
#                             lib/pythonX.Y/site-packages
# (X.Y: the system's python3, found when the build was configured.)
# The package finds the library and zemsim of the same prefix (python/zemdrv/_library.py).
set(zem_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(zem_dir "${ZEM_PYTHON_INSTALL_DIR}")
if(zem_dir STREQUAL "")
  file(GLOB zem_venv_sites LIST_DIRECTORIES true "${zem_root}/lib/python3.*/site-packages")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(zem_dir "lib/python3/dist-packages")
  elseif(EXISTS "${zem_root}/pyvenv.cfg" AND zem_venv_sites)
    list(GET zem_venv_sites 0 zem_site)
    file(RELATIVE_PATH zem_dir "${zem_root}" "${zem_site}")
  elseif(ZEM_PYTHON_VERSION STREQUAL "")
    message(FATAL_ERROR "No python3 was found when the build was configured: give ZEM_PYTHON_INSTALL_DIR")
  elseif(ZEM_PYTHON_DEBIAN)
    set(zem_dir "lib/python${ZEM_PYTHON_VERSION}/dist-packages")
  else()
    set(zem_dir "lib/python${ZEM_PYTHON_VERSION}/site-packages")
  endif()
endif()
file(INSTALL "${ZEM_PYTHON_PACKAGE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${zem_dir}"
     FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
