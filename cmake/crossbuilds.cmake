# SPDX-License-Identifier: MIT
# One build of the launcher for every row of the architecture table, each a cross build of this
# same tree (cmake/cross.cmake) below arch/<arch>/ of this build directory:
#   launcher-<arch>   the stub, arch/<arch>/launcher
#   packages-<arch>   its packages, one in each format, in arch/<arch>/
#   dist              the release directory LAUNCHER_DIST_DIR (packaging/release/): every built
#                     row's packages, the apt and dnf repositories, the container image and
#                     SHA256SUMS, signed with LAUNCHER_SIGNING_KEY where it is set
# None is built unless asked for (or needed by the tests). A missing toolchain stops that
# architecture's configure step with the Debian packages to install. A row whose cross compiler
# this machine's Debian does not ship has no targets, and configure says so in one line.
include(ExternalProject)
include("${PROJECT_SOURCE_DIR}/packaging/release/signing.cmake")
include("${PROJECT_SOURCE_DIR}/packaging/release/publishable.cmake")

set(LAUNCHER_DIST_DIR "${PROJECT_BINARY_DIR}/dist" CACHE PATH
    "Where the dist target writes the release directory")
set(LAUNCHER_SIGNING_KEY "" CACHE STRING
    "Fingerprint of the key in GNUPGHOME that signs the release; empty for an unsigned one")
option(LAUNCHER_SIGNED "Refuse to make a release that is not signed" OFF)
option(LAUNCHER_PARTIAL_RELEASE
       "Let a signed release lack the rows this machine's Debian cannot build (for trying one)" OFF)
# A key makes the release a signed one, whichever preset gave it, with every refusal of one.
if(NOT LAUNCHER_SIGNING_KEY STREQUAL "")
  set(LAUNCHER_SIGNED ON)
endif()
# The commit and the key are proven now, before every row is built, the key by the signatures
# the release makes; the release proves both again, right before it signs.
set(launcher_commit "")
if(LAUNCHER_SIGNED)
  if(LAUNCHER_SIGNING_KEY STREQUAL "")
    message(FATAL_ERROR "release: a signed release needs the fingerprint of the release key: "
                        "LAUNCHER_SIGNING_KEY=<fingerprint> cmake --workflow --preset signed "
                        "(the key is looked up in GNUPGHOME)")
  endif()
  # First, since the key's proofs take the commit's time.
  launcher_release_commit("${PROJECT_SOURCE_DIR}" launcher_commit launcher_epoch)
endif()
launcher_signing_key("${LAUNCHER_SIGNING_KEY}" "${launcher_epoch}" key)
if(key)
  launcher_prove_signing_key("${key}" "${launcher_epoch}" "${PROJECT_BINARY_DIR}/key-check")
  launcher_check_publishable("${key}" "${PROJECT_SOURCE_DIR}")
endif()

set(LAUNCHER_MUSL_SOURCE "" CACHE PATH
    "A directory holding Debian's musl source package (.dsc), for the rows whose musl is built \
here; empty: apt-get source fetches it")
set(LAUNCHER_MUSL_KEYRING "" CACHE FILEPATH
    "The keyring that LAUNCHER_MUSL_SOURCE's .dsc is signed by a key of; empty: Debian's \
uploaders' (Debian package debian-keyring)")
option(LAUNCHER_MUSL_UNSIGNED "Build from a LAUNCHER_MUSL_SOURCE whose .dsc is unsigned" OFF)

set(launcher_dist_missing "")
set(launcher_dist_packages "")
set(launcher_musl_built "")
foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
  set(dir "${PROJECT_BINARY_DIR}/arch/${arch}")
  launcher_architecture(${arch} row)
  if(NOT row_built)
    message(STATUS "cross builds: ${arch} left out: ${row_why}")
    continue()
  endif()
  # A row whose musl Debian does not ship, or that has flags of its own, links the one built here
  # from Debian's source, once a build tree.
  set(musl_root "")
  set(musl_depends "")
  if(row_musl_source)
    list(APPEND launcher_musl_built ${arch})
    set(musl_root "${PROJECT_BINARY_DIR}/musl/${arch}")
    add_custom_command(OUTPUT "${musl_root}/version"
      COMMAND "${CMAKE_COMMAND}" -DARCH=${arch} -DROOT=${musl_root}
              -DLAUNCHER_MUSL_SOURCE=${LAUNCHER_MUSL_SOURCE}
              -DLAUNCHER_MUSL_KEYRING=${LAUNCHER_MUSL_KEYRING}
              -DLAUNCHER_MUSL_UNSIGNED=${LAUNCHER_MUSL_UNSIGNED}
              -P "${PROJECT_SOURCE_DIR}/packaging/musl/musl.cmake"
      DEPENDS "${PROJECT_SOURCE_DIR}/packaging/musl/musl.cmake"
      VERBATIM USES_TERMINAL
      COMMENT "Building Debian's musl for ${arch}")
    add_custom_target(musl-${arch} DEPENDS "${musl_root}/version")
    set(musl_depends DEPENDS musl-${arch})
  endif()
  ExternalProject_Add(launcher-${arch} ${musl_depends}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${dir}"
    PREFIX "${PROJECT_BINARY_DIR}/arch/.${arch}"
    # The top build's time, which follows each commit: a change of it configures the row again.
    CMAKE_ARGS --toolchain "${PROJECT_SOURCE_DIR}/cmake/cross.cmake" -DLAUNCHER_ARCH=${arch}
               -DLAUNCHER_SOURCE_EPOCH=${launcher_epoch}
               -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_LIBC=musl -DLAUNCHER_BUILD_TESTS=OFF
               -DLAUNCHER_BUILD_BENCH=OFF -DLAUNCHER_INSTALL=ON
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
               -DLAUNCHER_HOMEPAGE=${LAUNCHER_HOMEPAGE} -DLAUNCHER_MAINTAINER=${LAUNCHER_MAINTAINER}
               -DLAUNCHER_RELEASE_URL=${LAUNCHER_RELEASE_URL}
               -DLAUNCHER_IMAGE=${LAUNCHER_IMAGE} -DLAUNCHER_MUSL_ROOT=${musl_root}
    # The default build (of the launcher alone there) is a sub-make that shares our jobserver.
    BUILD_BYPRODUCTS "${dir}/launcher" "${dir}/launcher.unstripped"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
  # Packaging is serial: it needs no jobserver, and gets none to complain about.
  add_custom_target(packages-${arch}
    COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS "${CMAKE_COMMAND}" --build "${dir}"
            --target packages
    DEPENDS launcher-${arch}
    VERBATIM USES_TERMINAL
    COMMENT "Making the ${arch} packages")
  launcher_missing_packages(${arch} missing)
  list(APPEND launcher_dist_missing ${missing})
  list(APPEND launcher_dist_packages packages-${arch})
endforeach()

if(launcher_musl_built)
  list(JOIN launcher_musl_built " " built)
  message(STATUS "musl: built here from Debian's source for ${built}")
endif()

# A release is every row this machine builds or none: a missing toolchain fails it, naming the
# packages. A row this machine's Debian cannot build is one a maintainer's release must not lack.
launcher_lacked_architectures(launcher_dist_lacks)
if(launcher_dist_lacks AND LAUNCHER_SIGNED AND NOT LAUNCHER_PARTIAL_RELEASE)
  message(FATAL_ERROR "release: a signed release needs every row, and this machine lacks "
                      "${launcher_dist_lacks}: make it on the newest Debian release (see "
                      "docs/releasing.md), or set LAUNCHER_PARTIAL_RELEASE=ON for a release to "
                      "try out")
endif()
list(REMOVE_DUPLICATES launcher_dist_missing)
if(launcher_dist_missing)
  list(JOIN launcher_dist_missing " " missing)
  add_custom_target(dist
    COMMAND "${CMAKE_COMMAND}" -E echo "dist: a release needs every architecture; install \
the Debian packages ${missing}"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
else()
  add_custom_target(dist
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DDIST_DIR=${LAUNCHER_DIST_DIR} -DEPOCH=${launcher_epoch} -DCOMMIT=${launcher_commit}
            -DLAUNCHER_SIGNING_KEY=${LAUNCHER_SIGNING_KEY}
            -DLAUNCHER_RELEASE_URL=${LAUNCHER_RELEASE_URL} -DLAUNCHER_IMAGE=${LAUNCHER_IMAGE}
            -P "${PROJECT_SOURCE_DIR}/packaging/release/dist.cmake"
    DEPENDS ${launcher_dist_packages}
    VERBATIM USES_TERMINAL
    COMMENT "Making the release in ${LAUNCHER_DIST_DIR}")
endif()
