# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DDIST_DIR=... -DEPOCH=... [-DLAUNCHER_SIGNING_KEY=...]
#       [-DLAUNCHER_RELEASE_URL=...] [-DLAUNCHER_IMAGE=...] -P dist.cmake
#
# Makes the release directory DIST_DIR, emptied first, from what BUILD_DIR/arch/<arch>/ holds
# for every row of the architecture table that this machine builds (its summary names the
# others, and why): the packages and SBOMs, an apt repository in apt/ and a dnf
# repository in rpm/ (each made by its format's folder), the container image, the source
# tarball, and a SHA256SUMS of every file. With
# LAUNCHER_SIGNING_KEY, the fingerprint of a secret key in GNUPGHOME, the .rpm files, the
# repositories and SHA256SUMS are signed with it at the commit's time, and its public key ships;
# without, the release is unsigned and says so. Equal inputs and key give equal bytes, signatures
# included (the signature's time is EPOCH, and OpenPGP's EdDSA and RSA signatures are
# deterministic). Run by the dist target.
cmake_minimum_required(VERSION 3.25)
get_filename_component(packaging "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${packaging}/../cmake/architectures.cmake")
include("${packaging}/release/signing.cmake")

launcher_script_needs(dist SOURCE_DIR BUILD_DIR DIST_DIR EPOCH)
launcher_signing_key("${LAUNCHER_SIGNING_KEY}" "${EPOCH}" key)
# Every tool reads and writes in the C locale and UTC, whatever the maintainer's are.
set(ENV{LC_ALL} C)
set(ENV{TZ} UTC)
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")

function(run)
  launcher_run(dist ${ARGN})
endfunction()

find_program(GPG gpg)
foreach(tool apt-ftparchive createrepo_c xz)
  find_program(found_${tool} ${tool})
endforeach()
if(NOT found_apt-ftparchive OR NOT found_createrepo_c OR NOT found_xz)
  list(JOIN LAUNCHER_PACKAGES_RELEASE " " packages)
  message(FATAL_ERROR "dist: a release needs the Debian packages ${packages}")
endif()

# The maintainer's gpg, as the configure step proved it signs (signing.cmake).
launcher_release_gpg("${key}" "${EPOCH}" gpg)

# signed(COMMAND...): runs a command that signs, with no terminal, as the key was proven; stops
# with what it printed where it fails.
function(signed)
  execute_process(COMMAND ${LAUNCHER_WITHOUT_TERMINAL} ${ARGN} INPUT_FILE /dev/null
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "dist: '${command}' failed (${result}): ${output}")
  endif()
endfunction()

# sign(MODE INPUT OUTPUT): an armoured detached signature (MODE detach) or a clear-signed copy
# (MODE clear) of INPUT.
function(sign mode input output)
  if(mode STREQUAL "detach")
    signed(${gpg} --armor --detach-sign --output "${output}" "${input}")
  else()
    signed(${gpg} --clear-sign --output "${output}" "${input}")
  endif()
endfunction()

# Made beside its place, and moved there once whole: a failure leaves the last release as it was.
set(release_dir "${DIST_DIR}")
set(DIST_DIR "${release_dir}.partial")
# One release at a time from a build tree, whose image store and rpm database it writes: a
# second stops at once rather than write over the first.
file(LOCK "${BUILD_DIR}/release.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "dist: another release is being made from ${BUILD_DIR}: let it finish, "
                      "then release again")
endif()
file(REMOVE_RECURSE "${DIST_DIR}" "${release_dir}.old")
file(MAKE_DIRECTORY "${DIST_DIR}")

# --- The packages ----------------------------------------------------------------------------
launcher_built_architectures(built)
foreach(arch IN LISTS built)
  launcher_architecture(${arch} row)
  foreach(name ${row_package_files} ${row_sbom})
    set(file "${BUILD_DIR}/arch/${arch}/${name}")
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "dist: the ${arch} build made no ${file}")
    endif()
    file(COPY "${file}" DESTINATION "${DIST_DIR}")
  endforeach()
endforeach()
# Each row's VEX and link map beside its SBOM; a signed release stops on anything exploitable.
include("${packaging}/vex/release.cmake")
launcher_release_vex("${BUILD_DIR}" "${DIST_DIR}" "${key}" exploitable ${built})

if(key)
  run("${GPG}" --batch --export --export-options export-minimal --output
      "${DIST_DIR}/${LAUNCHER_KEYRING}.pgp" "${key}")
  run("${GPG}" --batch --export --export-options export-minimal --armor --output
      "${DIST_DIR}/${LAUNCHER_KEYRING}.asc" "${key}")
endif()

# --- The repositories, each by its format's folder, the container image and the source.
string(REGEX REPLACE "/$" "" url "${LAUNCHER_RELEASE_URL}")
foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
  string(REGEX MATCH "^[a-z]+" format "${format}")
  if(EXISTS "${packaging}/${format}/repository.cmake")
    include("${packaging}/${format}/repository.cmake")
  endif()
endforeach()
run("${CMAKE_COMMAND}" -DBUILD_DIR=${BUILD_DIR} -DDIST_DIR=${DIST_DIR} -DEPOCH=${EPOCH}
    -DLAUNCHER_IMAGE=${LAUNCHER_IMAGE} -P "${packaging}/image/image.cmake")
include("${packaging}/source/tarball.cmake")

# --- Every file's sum, then its signature.
file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${DIST_DIR}" "${DIST_DIR}/*")
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 "${DIST_DIR}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${DIST_DIR}/SHA256SUMS" "${sums}")
list(LENGTH names count)
if(key)
  sign(detach "${DIST_DIR}/SHA256SUMS" "${DIST_DIR}/SHA256SUMS.asc")
endif()
# Served as it is by any web server: readable by all whatever the umask, every time the commit's.
run(chmod -R u=rwX,go=rX "${DIST_DIR}")
run(find "${DIST_DIR}" -exec touch -h -d "@${EPOCH}" {} +)
# The last release is moved aside whole, then the new one in whole: whenever this stops,
# release_dir is a complete release or absent, never a mixture.
if(EXISTS "${release_dir}")
  file(RENAME "${release_dir}" "${release_dir}.old")
endif()
file(RENAME "${DIST_DIR}" "${release_dir}")
file(REMOVE_RECURSE "${release_dir}.old")
set(partial "")
launcher_lacked_architectures(lacks)
if(lacks)
  set(partial "; PARTIAL: it lacks ${lacks}")
endif()
if(key)
  message(STATUS "dist: ${count} files and SHA256SUMS in ${release_dir}, signed by ${key}"
                 "${partial}")
else()
  message(STATUS "dist: ${count} files and SHA256SUMS in ${release_dir}; UNSIGNED: a try-out, "
                 "which apt and dnf refuse and which may carry placeholders; a signed release is "
                 "LAUNCHER_SIGNING_KEY=<fingerprint> cmake --workflow --preset signed"
                 "${partial}${exploitable}")
endif()
