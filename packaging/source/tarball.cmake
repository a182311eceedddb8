# SPDX-License-Identifier: MIT
# The release's source tarball, what distributions package from: launcher-<version>.tar.gz,
# the commit (SOURCE_DIR's HEAD) as `git archive` gives it under launcher-<version>/, and with
# a key its detached signature beside it (.asc), as Debian's uscan and Fedora's %{gpgverify}
# check it. The same commit gives the same bytes from any clone on one Debian release: git's
# own tar, its modes by a fixed umask and its times the commit's, compressed by gzip -9n, which
# records no name or time. Included by ../release/dist.cmake.
set(source_tarball "${DIST_DIR}/${LAUNCHER_SOURCE_TARBALL}")
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --verify --quiet HEAD^{commit}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dist: ${SOURCE_DIR} is not a git checkout, and the source tarball is made "
                      "from its commit")
endif()
execute_process(
  COMMAND git -C "${SOURCE_DIR}" -c tar.umask=0022 -c core.autocrlf=false archive --format=tar
          "--prefix=launcher-${LAUNCHER_VERSION}/" HEAD
  COMMAND gzip -9n
  OUTPUT_FILE "${source_tarball}" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "dist: writing ${source_tarball} failed: ${results}")
endif()
if(key)
  sign(detach "${source_tarball}" "${source_tarball}.asc")
endif()
