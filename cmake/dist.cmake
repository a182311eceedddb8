# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DDIST_DIR=... -P dist.cmake
#
# Gathers the packages that BUILD_DIR/arch/<arch>/ holds for every row of the architecture
# table into DIST_DIR, emptied first, with a SHA256SUMS that `sha256sum -c` accepts. Run by the
# dist target.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/architectures.cmake")

foreach(name BUILD_DIR DIST_DIR)
  if("${${name}}" STREQUAL "")
    message(FATAL_ERROR "dist: -D${name}=... is missing; this script is run by the dist target")
  endif()
endforeach()

file(REMOVE_RECURSE "${DIST_DIR}")
file(MAKE_DIRECTORY "${DIST_DIR}")
set(names "")
foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
  launcher_architecture(${arch} row)
  foreach(name ${row_tarball} ${row_deb} ${row_rpm})
    set(file "${BUILD_DIR}/arch/${arch}/${name}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "dist: the ${arch} build made no ${file}")
    endif()
    file(COPY "${file}" DESTINATION "${DIST_DIR}")
    list(APPEND names "${name}")
  endforeach()
  file(COPY "${BUILD_DIR}/arch/${arch}/${row_sbom}" DESTINATION "${DIST_DIR}")
endforeach()

list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 "${DIST_DIR}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${DIST_DIR}/SHA256SUMS" "${sums}")
list(LENGTH names count)
message(STATUS "dist: ${count} packages and SHA256SUMS in ${DIST_DIR}")
