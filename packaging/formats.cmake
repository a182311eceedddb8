# SPDX-License-Identifier: MIT
# The package formats, one record each. A format is a folder of packaging/ of its name: its
# package.cmake defines launcher_package_<format>(), which makes a row's package, and its
# repository.cmake, where it has one, launcher_repository_<format>(), which serves a release's
# packages (packaging/make-packages.cmake and packaging/release/dist.cmake call them by name).
#   FILE    the name of a row's package: VERSION the version, ARCH the row's architecture as the
#           format names it
#   ARCH    the row's field that names its architecture in the format: arch, its Debian name, or
#           name, its name outside Debian
#   LAYOUT  where its install puts the row's files, a layout of launcher_layout
#           (cmake/rows.cmake)
include_guard(GLOBAL)

set(LAUNCHER_PACKAGE_FORMATS "")

function(launcher_format format)
  cmake_parse_arguments(PARSE_ARGV 1 record "" "FILE;ARCH;LAYOUT" "")
  if(NOT record_FILE OR NOT record_ARCH OR NOT record_LAYOUT OR record_UNPARSED_ARGUMENTS)
    list(JOIN ARGN " " record)
    message(FATAL_ERROR "formats.cmake: the record of '${format}' takes FILE, ARCH and LAYOUT, "
                        "each with a value, and nothing else: ${record}")
  endif()
  if(NOT record_FILE MATCHES "VERSION" OR NOT record_FILE MATCHES "ARCH")
    message(FATAL_ERROR "formats.cmake: the FILE of '${format}', ${record_FILE}, names no "
                        "VERSION or no ARCH: each release and row needs a file of its own")
  endif()
  if(NOT record_ARCH MATCHES "^(arch|name)$")
    message(FATAL_ERROR "formats.cmake: the record of '${format}' names its architectures by "
                        "'${record_ARCH}'; ARCH is arch (the row's Debian name) or name (its "
                        "name outside Debian)")
  endif()
  set(_launcher_format_${format} "${record_FILE}" "${record_ARCH}" "${record_LAYOUT}"
      PARENT_SCOPE)
  set(LAUNCHER_PACKAGE_FORMATS ${LAUNCHER_PACKAGE_FORMATS} ${format} PARENT_SCOPE)
endfunction()

launcher_format(archive FILE launcher-VERSION-linux-ARCH.tar.gz ARCH name LAYOUT archive)
launcher_format(deb     FILE launcher_VERSION_ARCH.deb          ARCH arch LAYOUT multiarch)
launcher_format(rpm     FILE launcher-VERSION-1.ARCH.rpm        ARCH name LAYOUT rpm)

# launcher_package_format(FORMAT PREFIX): FORMAT's record, as PREFIX_file, PREFIX_arch and
# PREFIX_layout in the caller's scope.
function(launcher_package_format format prefix)
  if(NOT DEFINED _launcher_format_${format})
    list(JOIN LAUNCHER_PACKAGE_FORMATS ", " known)
    message(FATAL_ERROR "formats.cmake: unknown package format '${format}'; known: ${known}")
  endif()
  list(GET _launcher_format_${format} 0 file)
  list(GET _launcher_format_${format} 1 arch)
  list(GET _launcher_format_${format} 2 layout)
  if(NOT layout IN_LIST LAUNCHER_LAYOUTS)
    list(JOIN LAUNCHER_LAYOUTS ", " layouts)
    message(FATAL_ERROR "formats.cmake: the LAYOUT of '${format}' is ${layout}, which is none of "
                        "launcher_layout's (cmake/rows.cmake): ${layouts}")
  endif()
  set(${prefix}_file "${file}" PARENT_SCOPE)
  set(${prefix}_arch "${arch}" PARENT_SCOPE)
  set(${prefix}_layout "${layout}" PARENT_SCOPE)
endfunction()
