# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DDIST_DIR=... -DARCHITECTURES=a,b,... -P dist.cmake
#
# Gathers the packages that BUILD_DIR/arch/<arch>/ holds for every architecture into DIST_DIR,
# emptied first, with a SHA256SUMS that `sha256sum -c` accepts. Run by the dist target.
cmake_minimum_required(VERSION 3.25)

foreach(name BUILD_DIR DIST_DIR ARCHITECTURES)
  if("${${name}}" STREQUAL "")
    message(FATAL_ERROR "dist: -D${name}=... is missing; this script is run by the dist target")
  endif()
endforeach()

set(LAUNCHER_PACKAGE_PATTERNS "launcher-*.tar.gz" "launcher_*.deb" "launcher-*.rpm")
file(REMOVE_RECURSE "${DIST_DIR}")
file(MAKE_DIRECTORY "${DIST_DIR}")
string(REPLACE "," ";" architectures "${ARCHITECTURES}")
set(names "")
foreach(arch IN LISTS architectures)
  set(dir "${BUILD_DIR}/arch/${arch}")
  foreach(pattern IN LISTS LAUNCHER_PACKAGE_PATTERNS)
    file(GLOB found LIST_DIRECTORIES false "${dir}/${pattern}")
    list(LENGTH found count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "dist: ${dir} holds ${count} files ${pattern}, not one")
    endif()
    file(COPY ${found} DESTINATION "${DIST_DIR}")
    get_filename_component(name "${found}" NAME)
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
