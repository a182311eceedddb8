# SPDX-License-Identifier: MIT
# The table's answers to `cmake -P cmake/architectures.cmake`, which hands on to this file.
include_guard(GLOBAL)

# The answers, one a line, each a plain value or key=value:
#   cmake -P cmake/architectures.cmake                    every row's Debian name
#   cmake -DLAUNCHER_PRINT=built -P ...                   the rows this machine's Debian builds
#   cmake -DLAUNCHER_PRINT=version -P ...                 the project's version
#   cmake -DLAUNCHER_PRINT=packages-build -P ...          the Debian packages that build it here
#   cmake -DLAUNCHER_PRINT=packages-test -P ...           ... that test it and check its packages
#   cmake -DLAUNCHER_PRINT=packages-release -P ...        ... that make a release directory
#   cmake -DLAUNCHER_PRINT=packages-cross -P ...          ... that build and run the foreign rows,
#                                                         and boot each row's kernels
#   cmake -DLAUNCHER_PRINT=deb-src -P ...                 the deb-src entries, in deb822 form, of
#                                                         the Debian sources apt uses here
#   cmake -DLAUNCHER_PRINT=files -P ...                   every package file of a release
#   cmake -DLAUNCHER_PRINT=formats -P ...                 each package format and its install
#                                                         layout, format=layout
#   cmake -DLAUNCHER_PRINT=release -P ...                 the release's own names, key=value
#   cmake -DLAUNCHER_PRINT=row -DLAUNCHER_ARCH=A -P ...   row A: its fields, triplets, package
#                                                         files and each layout's paths
set(lines "")
if(NOT DEFINED LAUNCHER_PRINT)
  set(lines ${LAUNCHER_ARCHITECTURES})
elseif(LAUNCHER_PRINT STREQUAL "version")
  set(lines ${LAUNCHER_VERSION})
elseif(LAUNCHER_PRINT STREQUAL "packages-build")
  set(lines ${LAUNCHER_PACKAGES_BUILD})
elseif(LAUNCHER_PRINT STREQUAL "packages-test")
  set(lines ${LAUNCHER_PACKAGES_TEST})
elseif(LAUNCHER_PRINT STREQUAL "packages-release")
  set(lines ${LAUNCHER_PACKAGES_RELEASE})
elseif(LAUNCHER_PRINT STREQUAL "built")
  launcher_built_architectures(lines)
elseif(LAUNCHER_PRINT STREQUAL "deb-src")
  launcher_deb_src(lines)
elseif(LAUNCHER_PRINT STREQUAL "packages-cross")
  launcher_emulation_packages(lines)
  launcher_host_architecture(host)
  launcher_built_architectures(built)
  foreach(arch IN LISTS built)
    if(NOT arch STREQUAL host)
      launcher_architecture(${arch} row)
      if(NOT row_gnu)
        message(FATAL_ERROR "architectures.cmake: the cross packages are named by "
                            "dpkg-architecture: install the Debian package dpkg-dev")
      endif()
      list(APPEND lines ${row_packages})
    endif()
  endforeach()
  launcher_kernel_system_packages(system)
  list(APPEND lines ${system})
elseif(LAUNCHER_PRINT STREQUAL "files")
  foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
    launcher_architecture(${arch} row)
    list(APPEND lines ${row_package_files})
  endforeach()
elseif(LAUNCHER_PRINT STREQUAL "formats")
  foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
    launcher_package_format(${format} record)
    list(APPEND lines "${format}=${record_layout}")
  endforeach()
elseif(LAUNCHER_PRINT STREQUAL "release")
  set(lines "keyring=${LAUNCHER_KEYRING}" "image_archive=${LAUNCHER_IMAGE_ARCHIVE}"
            "suite=${LAUNCHER_APT_SUITE}" "url=${LAUNCHER_RELEASE_URL}" "image=${LAUNCHER_IMAGE}"
            "debian=${LAUNCHER_RELEASE_DEBIAN}" "rpm_key=${LAUNCHER_RPM_KEY}"
            "source_tarball=${LAUNCHER_SOURCE_TARBALL}" "maintainer=${LAUNCHER_MAINTAINER}"
            "homepage=${LAUNCHER_HOMEPAGE}")
elseif(LAUNCHER_PRINT STREQUAL "row" AND DEFINED LAUNCHER_ARCH)
  launcher_architecture(${LAUNCHER_ARCH} row)
  foreach(key musl_dir musl_source built why qemu oldest align name image elf bits gnu multiarch
              cpu sbom vex openvex linkmap)
    list(APPEND lines "${key}=${row_${key}}")
  endforeach()
  foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS) # its package's name, by the format's
    list(APPEND lines "${format}=${row_${format}}")
  endforeach()
  launcher_emulator(${LAUNCHER_ARCH} emulator)
  foreach(list packages own images)
    list(JOIN row_${list} " " ${list})
  endforeach()
  list(APPEND lines "arch=${LAUNCHER_ARCH}" "packages=${packages}" "own=${own}"
                    "images=${images}" "emulator=${emulator}")
  foreach(layout IN LISTS LAUNCHER_LAYOUTS)
    launcher_layout(${LAUNCHER_ARCH} ${layout} paths)
    list(APPEND lines "${layout}_stubdir=${paths_stubdir}" "${layout}_libdir=${paths_libdir}")
  endforeach()
else()
  message(FATAL_ERROR "architectures.cmake: LAUNCHER_PRINT is one of built, deb-src, version, "
                      "packages-build, packages-test, packages-release, packages-cross, files, "
                      "formats, release, or row with LAUNCHER_ARCH")
endif()
list(JOIN lines "\n" text)
file(APPEND /dev/stdout "${text}\n")
