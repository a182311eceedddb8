# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=... -DDIST_DIR=... -DEPOCH=... -DLAUNCHER_IMAGE=... -P image.cmake
#
# The release's container image, for projects that take the stub with
# `COPY --from=<image> /launcher ...`: for every built row of the architecture table one image
# from scratch for each of the row's platforms (armhf's stub serves ARMv6 and ARMv7), that holds the row's stub at /launcher and, beside nothing else,
# the licence notices that ship with it and the row's SBOM, VEX and link map, in
# /usr/share/doc/launcher/. An OCI image index over them all is written twice: to DIST_DIR/oci/,
# an OCI layout in which the index is named by the version, and to DIST_DIR/<image archive>, that
# layout as one oci-archive. Run by dist.cmake once the packages are gathered, it reads the
# archives, SBOMs, VEX and link maps gathered into DIST_DIR, never the build tree's, which a
# build may be making again meanwhile.
#
# Equal sources give equal bytes, wherever the tree lies: creation and file times are EPOCH,
# owners root, modes set here; each configuration holds its platform and one history entry,
# nothing of the build machine; the archive is a sorted tar of the layout with fixed modes and
# times, as dist.cmake gives the layout itself.
#
# buildah works in a store of its own below BUILD_DIR/image-build, with configuration files of its
# own, and removed afterwards: what the machine keeps for containers (/var/lib/containers,
# /etc/containers, ~/.config/containers) is neither read nor written. As root that is all it
# takes. For a maintainer who is not root, each buildah command enters a user namespace of its own
# (the kernel must allow unprivileged ones), in which that user is root; subordinate ids in
# /etc/subuid and /etc/subgid are not needed (buildah warns that there are none, and maps the user
# alone, which is enough: everything in the images is root's). The store's files then belong to
# the namespace's ids, so it is removed from inside one, by `buildah unshare`.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/architectures.cmake")

launcher_script_needs(dist BUILD_DIR DIST_DIR LAUNCHER_IMAGE)
if(NOT IS_DIRECTORY "${BUILD_DIR}")
  message(FATAL_ERROR "image: no build directory ${BUILD_DIR}")
endif()
if(NOT EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "image: -DEPOCH=... must be SOURCE_DATE_EPOCH in seconds, not '${EPOCH}'")
endif()
# An oci: reference is PATH:NAME, so the path can hold no colon.
if(DIST_DIR MATCHES ":")
  message(FATAL_ERROR "image: an OCI layout path cannot hold a colon: ${DIST_DIR}")
endif()
find_program(BUILDAH buildah)
if(NOT BUILDAH)
  message(FATAL_ERROR "image: the container image needs buildah (Debian package buildah)")
endif()

set(work "${BUILD_DIR}/image-build")
set(layout "${DIST_DIR}/oci")
set(archive "${DIST_DIR}/${LAUNCHER_IMAGE_ARCHIVE}")
set(index_name "${LAUNCHER_IMAGE}:${LAUNCHER_VERSION}")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)

# remove_store(): the store's files belong to ids of buildah's user namespace where we are not
# root, so they are removed from inside one.
function(remove_store)
  if(EXISTS "${work}" AND NOT uid EQUAL 0)
    execute_process(COMMAND "${BUILDAH}" unshare rm -rf "${work}")
  endif()
  file(REMOVE_RECURSE "${work}")
endfunction()

# fail(MESSAGE...): stops, leaving no store behind.
function(fail)
  remove_store()
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "image: ${text}")
endfunction()

# buildah(ARGS... [OUTPUT VAR]): runs buildah on our own store; stops with buildah's message if it
# fails.
function(buildah)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" OUTPUT "")
  execute_process(
    COMMAND "${BUILDAH}" --root "${work}/store" --runroot "${work}/run" --storage-driver vfs
            ${arg_UNPARSED_ARGUMENTS}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    list(JOIN arg_UNPARSED_ARGUMENTS " " command)
    string(STRIP "${err}" err)
    fail("'buildah ${command}' failed: ${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

# Our own store and configuration for buildah and the libraries it is built on, in place of the
# machine's and the user's (private-store.sh says how). As root, buildah is told the uid of
# another user, by the variable that `buildah unshare` sets for a maintainer who is not root:
# that takes the blob cache to our XDG_DATA_HOME too, and the runtime directory that such a user
# has to our XDG_RUNTIME_DIR (not to /run/user/<uid>, which buildah would otherwise make).
remove_store()
execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/private-store.sh" "${work}"
                RESULT_VARIABLE result OUTPUT_VARIABLE environment ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  fail("private-store.sh: ${err}")
endif()
string(REGEX MATCHALL "[^\n]+" environment "${environment}")
foreach(variable IN LISTS environment)
  string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${variable}")
  set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
endforeach()
if(uid EQUAL 0)
  set(ENV{_CONTAINERS_ROOTLESS_UID} 65534)
endif()
set(policy --signature-policy "${work}/policy.json")

# row_files(ARCH): stub, prefix, notices: the stub that the row's archive holds, the directory
# it is unpacked into, and the licence notices installed with it. The archive is the one that
# dist.cmake gathered into DIST_DIR, unpacked in our work directory: what a build makes in the
# build tree meanwhile is never read.
function(row_files arch)
  launcher_architecture(${arch} row)
  set(archive "${DIST_DIR}/${row_archive}")
  set(unpacked "${work}/rows/${arch}")
  if(NOT EXISTS "${archive}")
    fail("no ${archive}: the ${arch} packages were not gathered")
  endif()
  file(MAKE_DIRECTORY "${unpacked}")
  execute_process(COMMAND tar -xzf "${archive}" -C "${unpacked}" RESULT_VARIABLE result
                  ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    fail("cannot unpack ${archive}: ${err}")
  endif()
  launcher_layout(${arch} archive paths)
  file(GLOB_RECURSE installed LIST_DIRECTORIES false "${unpacked}/*")
  set(stub "")
  set(notices "")
  foreach(file IN LISTS installed)
    if(file MATCHES "^(.*)/${paths_stubdir}/launcher$")
      set(stub "${file}")
      set(prefix "${CMAKE_MATCH_1}")
    elseif(file MATCHES "/(LICENSE|copyright\\.musl)$")
      list(APPEND notices "${file}")
    endif()
  endforeach()
  list(LENGTH notices count)
  if(NOT stub OR NOT count EQUAL 2)
    fail("${archive} holds no stub, LICENSE and copyright.musl")
  endif()
  set(stub "${stub}" PARENT_SCOPE)
  set(prefix "${prefix}" PARENT_SCOPE)
  set(notices "${notices}" PARENT_SCOPE)
endfunction()

# build_image(ARCH PLATFORM OUT): the row's image for PLATFORM, committed to the store; OUT is its
# name there.
function(build_image arch platform out)
  launcher_architecture(${arch} row)
  row_files(${arch})
  list(GET notices 0 first)
  file(RELATIVE_PATH docdir "${prefix}" "${first}")
  get_filename_component(docdir "/usr/${docdir}" DIRECTORY)
  # Its SBOM, and the VEX and link map that answer a scanner's reports of musl's CVEs.
  foreach(name ${row_sbom} ${row_evidence})
    set(file "${DIST_DIR}/${name}")
    if(NOT EXISTS "${file}")
      fail("no ${file}: the ${arch} bill of materials and VEX were not gathered")
    endif()
    list(APPEND notices "${file}")
  endforeach()
  # The platform is configured part by part: `buildah from` makes any arm variant v7.
  string(REPLACE "/" ";" parts "${platform}")
  list(POP_FRONT parts architecture variant)
  set(variant_option "")
  if(variant)
    set(variant_option --variant ${variant})
  endif()
  buildah(from scratch OUTPUT container)
  buildah(config --os linux --arch ${architecture} ${variant_option} "${container}")
  buildah(copy --quiet --chown 0:0 --chmod 0755 "${container}" "${stub}" /launcher)
  buildah(copy --quiet --chown 0:0 --chmod 0644 "${container}" ${notices} "${docdir}/")
  buildah(config --created-by "launcher ${LAUNCHER_VERSION} for linux/${platform}: /launcher"
          "${container}")
  string(REPLACE "/" "-" tag "${platform}")
  set(name "${index_name}-${tag}")
  buildah(commit --quiet --rm --timestamp ${EPOCH} --identity-label=false ${policy}
          "${container}" "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

buildah(manifest create "${index_name}")
launcher_built_architectures(built)
foreach(arch IN LISTS built)
  launcher_architecture(${arch} row)
  foreach(platform IN LISTS row_images)
    build_image(${arch} ${platform} image)
    buildah(manifest add "${index_name}" "containers-storage:${image}")
  endforeach()
endforeach()
file(REMOVE_RECURSE "${layout}" "${archive}")
file(MAKE_DIRECTORY "${DIST_DIR}")
buildah(manifest push --quiet --all --format oci ${policy} "${index_name}"
        "oci:${layout}:${LAUNCHER_VERSION}")
remove_store()

# The layout as one sorted tar of root's, with the modes and times of the release directory
# (dist.cmake gives the layout itself the same).
execute_process(
  COMMAND tar --sort=name --format=gnu --mtime=@${EPOCH} --mode=u=rwX,go=rX --owner=0 --group=0
          --numeric-owner -cf "${archive}" -C "${layout}" oci-layout index.json blobs
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "image: writing ${archive} failed: ${result}")
endif()

file(READ "${layout}/index.json" top)
string(JSON digest GET "${top}" manifests 0 digest)
message(STATUS "image: ${index_name}, index ${digest}, in ${layout} and ${archive}")
