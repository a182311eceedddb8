# SPDX-License-Identifier: MIT
# The .tar.gz of row ARCH: the default install, relocatable (its pkg-config file and CMake package
# name their prefix by their own place), under one top directory. Included by ../packages.cmake.
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${row_archive}")
stage(archive "${stage}/tar/${top}" tar_stub)
settle("${stage}/tar" "${tar_stub}")
set(tarball "${BUILD_DIR}/${row_archive}")
execute_process(
  COMMAND tar --sort=name --format=gnu --mtime=@${EPOCH} --owner=0 --group=0 --numeric-owner
          -cf - -C "${stage}/tar" "${top}"
  COMMAND gzip -9n
  OUTPUT_FILE "${tarball}" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "packages: writing ${tarball} failed: ${results}")
endif()
message(STATUS "packages: ${tarball}")
