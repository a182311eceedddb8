# SPDX-License-Identifier: MIT
# The .tar.gz of a row: the default install, relocatable (its pkg-config file and CMake package
# name their prefix by their own place), under one top directory.
# launcher_package_archive() takes make-packages.cmake's LAUNCHER_PACKAGE_ARGUMENTS.
function(launcher_package_archive)
  cmake_parse_arguments(PARSE_ARGV 0 archive "" "${LAUNCHER_PACKAGE_ARGUMENTS}" "")
  launcher_package_arguments_given(archive)
  get_filename_component(top "${archive_OUTPUT}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  launcher_package_stage("${archive_BUILD_DIR}" ${archive_ROW} ${archive_LAYOUT}
                         "${archive_STAGE}/${top}" stub)
  launcher_package_settle("${archive_STAGE}" "${stub}" ${archive_EPOCH})
  execute_process(
    COMMAND tar --sort=name --format=gnu --mtime=@${archive_EPOCH} --owner=0 --group=0
            --numeric-owner -cf - -C "${archive_STAGE}" "${top}"
    COMMAND gzip -9n
    OUTPUT_FILE "${archive_OUTPUT}" RESULTS_VARIABLE results)
  if(NOT results STREQUAL "0;0")
    message(FATAL_ERROR "packages: writing ${archive_OUTPUT} failed: ${results}")
  endif()
endfunction()
