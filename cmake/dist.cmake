# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DDIST_DIR=... -DEPOCH=... -DLAUNCHER_IMAGE=... -P dist.cmake
#
# Gathers the packages that BUILD_DIR/arch/<arch>/ holds for every row of the architecture
# table into DIST_DIR, emptied first, with a SHA256SUMS that `sha256sum -c` accepts, then builds
# the container image of every row's stub there (image.cmake). Run by the dist target.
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

execute_process(COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${BUILD_DIR} -DDIST_DIR=${DIST_DIR}
                        -DEPOCH=${EPOCH} -DLAUNCHER_IMAGE=${LAUNCHER_IMAGE}
                        -P "${CMAKE_CURRENT_LIST_DIR}/image.cmake" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dist: the container image failed")
endif()
