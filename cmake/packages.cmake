# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DARCH=... -DEPOCH=... -DMANDIR=... -DDOCDIR=...
#       -DLAUNCHER_HOMEPAGE=... -DLAUNCHER_MAINTAINER=... -P packages.cmake
#
# Makes the .tar.gz, .deb and .rpm of row ARCH of the architecture table in BUILD_DIR, from what
# `cmake --install BUILD_DIR` puts in place in each of the table's layouts. Equal sources give
# equal bytes, wherever the tree lies: every file time is EPOCH, every owner root, every mode set
# here, and the entries sorted by name.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/architectures.cmake")

launcher_script_needs(packages SOURCE_DIR BUILD_DIR ARCH MANDIR DOCDIR)
if(NOT EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packages: ${SOURCE_DIR} is not a git checkout; set SOURCE_DATE_EPOCH and "
                      "configure again")
endif()
launcher_architecture(${ARCH} row)

function(run)
  launcher_run(packages ${ARGN})
endfunction()

# string(TIMESTAMP) and dpkg-deb take their time from it.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")

set(stage "${BUILD_DIR}/package-stage")
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${row_tarball}")
set(tar_root "${stage}/tar/${top}")
set(deb_root "${stage}/deb")
set(doc "${deb_root}/usr/${DOCDIR}")
file(REMOVE_RECURSE "${stage}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${tar_root}")
# Each format takes its layout of the table, so that several architectures install side by side.
foreach(component Unspecified multiarch)
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${deb_root}/usr"
      --component ${component})
endforeach()
set(rpm_root "${stage}/rpm")
foreach(component Unspecified rpm)
  run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${rpm_root}/usr"
      --component ${component})
endforeach()
foreach(layout archive multiarch rpm)
  launcher_layout(${ARCH} ${layout} ${layout})
endforeach()
set(tar_stub "${tar_root}/${archive_stubdir}/launcher")
set(deb_stub "${deb_root}/usr/${multiarch_stubdir}/launcher")
set(rpm_stub "${rpm_root}/usr/${rpm_stubdir}/launcher")
foreach(stub "${tar_stub}" "${deb_stub}" "${rpm_stub}")
  if(NOT EXISTS "${stub}")
    message(FATAL_ERROR "packages: the install put no launcher at ${stub}")
  endif()
endforeach()

# --- The .deb, by Debian's conventions -------------------------------------------------------
# The manual page and the changelog compressed; LICENSE and musl's notice merged into one
# machine-readable copyright file, musl's paragraphs with their paths under musl/.
run(gzip -9n "${deb_root}/usr/${MANDIR}/man1/launcher.1")
file(REMOVE "${doc}/LICENSE" "${doc}/copyright.musl")
file(STRINGS "${tar_root}/${DOCDIR}/copyright.musl" musl_lines)
launcher_musl_version(${ARCH} musl_version)
if(musl_version)
  set(musl_version " ${musl_version}")
endif()
set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: launcher
Comment: The launcher executable is statically linked against musl${musl_version}, so
 musl's own notice follows. Its file patterns are those of musl's source, shown under musl/.

Files: *
Copyright: 2026 the launcher authors
License: MIT
")
set(in_header TRUE)
set(in_files FALSE)
foreach(line IN LISTS musl_lines)
  if(in_header) # musl's header paragraph, up to its first blank line, is replaced by ours
    if(line STREQUAL "")
      set(in_header FALSE)
      string(APPEND copyright "\n")
    endif()
    continue()
  endif()
  if(line MATCHES "^Files:(.*)$")
    set(in_files TRUE)
    set(line "Files:")
    set(patterns "${CMAKE_MATCH_1}")
  elseif(in_files AND line MATCHES "^[ \t]+(.*)$")
    set(line "      ")
    set(patterns "${CMAKE_MATCH_1}")
  else()
    set(in_files FALSE)
    string(APPEND copyright "${line}\n")
    continue()
  endif()
  string(REGEX MATCHALL "[^ \t]+" patterns "${patterns}")
  foreach(pattern IN LISTS patterns)
    string(APPEND line " musl/${pattern}")
  endforeach()
  string(APPEND copyright "${line}\n")
endforeach()
if(NOT copyright MATCHES "\nLicense: MIT\n ")
  message(FATAL_ERROR "packages: musl's notice gives no MIT licence text to refer to")
endif()
file(WRITE "${doc}/copyright" "${copyright}")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "launcher (${LAUNCHER_VERSION}) unstable; urgency=medium

  * Release ${LAUNCHER_VERSION}: the launcher stub, its manual page, a sample
    deployment and a CMake package for projects that bundle it.

 -- ${LAUNCHER_MAINTAINER}  ${date}
")
run(gzip -9n "${doc}/changelog")

file(READ "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" overrides)
file(WRITE "${deb_root}/usr/share/lintian/overrides/launcher" "${overrides}")

# --- The .rpm's tree, by Fedora's conventions: the manual page compressed, the licences in
# licenses/, marked %license in the rpm recipe (launcher.rpm.in); the bill of materials with
# them, since it names the licence of everything the stub holds.
run(gzip -9n "${rpm_root}/usr/${MANDIR}/man1/launcher.1")
file(MAKE_DIRECTORY "${rpm_root}/usr/share/licenses/launcher")
foreach(notice LICENSE copyright.musl ${row_sbom})
  file(RENAME "${rpm_root}/usr/${DOCDIR}/${notice}"
       "${rpm_root}/usr/share/licenses/launcher/${notice}")
endforeach()

# Modes by hand, whatever the umask was: directories 0755, the stub 0755, the rest 0644.
foreach(root "${stage}/tar" "${deb_root}" "${rpm_root}")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  list(APPEND entries "${root}")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endforeach()
file(CHMOD "${tar_stub}" "${deb_stub}" "${rpm_stub}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Control files: sizes and sums of what the package holds, no dependencies (it is static).
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${deb_root}" "${deb_root}/usr/*")
file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE "${deb_root}" "${deb_root}/usr/*")
list(SORT files)
set(md5sums "")
set(kib 0)
foreach(file IN LISTS files)
  file(MD5 "${deb_root}/${file}" sum)
  string(APPEND md5sums "${sum}  ${file}\n")
  file(SIZE "${deb_root}/${file}" size)
  math(EXPR kib "${kib} + (${size} + 1023) / 1024")
endforeach()
list(LENGTH dirs entries)
list(LENGTH files file_count)
math(EXPR kib "${kib} + ${entries} - ${file_count} + 1")
file(WRITE "${deb_root}/DEBIAN/md5sums" "${md5sums}")
file(WRITE "${deb_root}/DEBIAN/control" "Package: launcher
Version: ${LAUNCHER_VERSION}
Architecture: ${ARCH}
Maintainer: ${LAUNCHER_MAINTAINER}
Installed-Size: ${kib}
Homepage: ${LAUNCHER_HOMEPAGE}
Section: devel
Priority: optional
Multi-Arch: same
Description: stub that runs the launch.sh beside it with /bin/sh
 A tiny static executable to copy into an application's directory beside a
 launch.sh. However it is started (by path, through PATH or through a
 symbolic link elsewhere), it changes into its own directory and replaces
 itself with /bin/sh running ./launch.sh, in the same process.
 .
 The stub is installed in /usr/lib/<triplet>/launcher, with a CMake package
 (find_package(launcher), which picks the stub of the architecture a project
 builds for) and a pkg-config file for projects that bundle it.
")
file(CHMOD "${deb_root}/DEBIAN/control" "${deb_root}/DEBIAN/md5sums"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${deb_root}/DEBIAN" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# --- The archives ----------------------------------------------------------------------------
run(find "${stage}" -exec touch -h -d "@${EPOCH}" {} +)
set(tarball "${BUILD_DIR}/${top}.tar.gz")
execute_process(
  COMMAND tar --sort=name --format=gnu --mtime=@${EPOCH} --owner=0 --group=0 --numeric-owner
          -cf - -C "${stage}/tar" "${top}"
  COMMAND gzip -9n
  OUTPUT_FILE "${tarball}" RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "packages: writing ${tarball} failed: ${results}")
endif()
set(deb "${BUILD_DIR}/${row_deb}")
# One compressor thread: xz's output depends on how it splits the work.
run(dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "${deb_root}" "${deb}")

# rpm_files(OUT): the recipe's %files, from the tree itself: every file, and every directory but
# those that Fedora's filesystem package owns, so that erasing the package leaves nothing of
# ours. Directories that other packages own too (/usr/lib64/cmake, pkgconfig) are owned as well:
# the stub depends on no package.
function(rpm_files out)
  set(system usr usr/lib usr/lib64 usr/share usr/share/doc usr/share/licenses usr/share/man
             usr/share/man/man1)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${rpm_root}" "${rpm_root}/*")
  list(SORT entries)
  set(files "")
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${rpm_root}/${entry}")
      if(NOT entry IN_LIST system)
        string(APPEND files "%dir /${entry}\n")
      endif()
    elseif(entry MATCHES "^usr/share/licenses/")
      string(APPEND files "%license /${entry}\n")
    elseif(entry MATCHES "^usr/share/doc/")
      string(APPEND files "%doc /${entry}\n")
    else()
      string(APPEND files "/${entry}\n")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# rpm's own reproducibility: build time and file times from SOURCE_DATE_EPOCH, a fixed build
# host, a single-threaded compressor; nothing of rpm's post-install processing (it would strip
# or compress with the build machine's tools).
find_program(rpmbuild rpmbuild)
if(NOT rpmbuild)
  message(FATAL_ERROR "packages: the .rpm needs rpmbuild (Debian package rpm)")
endif()
string(TIMESTAMP rpm_date "%a %b %d %Y" UTC)
rpm_files(rpm_files)
# rpmbuild quotes and splits paths in its own macros (%clean, __check_files), so it builds in a
# temporary directory whose path holds nothing they would take apart, never in the build tree,
# whose path may hold a space or a quote.
launcher_plain_temp_dir(packages launcher-rpm-${ARCH} rpm_work)
run(cp -a "${rpm_root}" "${rpm_work}/stage")
configure_file("${CMAKE_CURRENT_LIST_DIR}/launcher.rpm.in" "${rpm_work}/recipe" @ONLY)
run("${rpmbuild}" -bb --target ${row_name} --define "_topdir ${rpm_work}/rpmbuild"
    --define "stage ${rpm_work}/stage" --define "_buildhost reproducible"
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
    --define "source_date_epoch_from_changelog 0" --define "_binary_payload w9.xzdio"
    --define "_build_id_links none" --define "_missing_build_ids_terminate_build 0"
    --define "__os_install_post %{nil}" --define "debug_package %{nil}" "${rpm_work}/recipe")
file(COPY_FILE "${rpm_work}/rpmbuild/RPMS/${row_name}/${row_rpm}" "${BUILD_DIR}/${row_rpm}")
file(REMOVE_RECURSE "${rpm_work}")

message(STATUS "packages: ${tarball}")
message(STATUS "packages: ${deb}")
message(STATUS "packages: ${BUILD_DIR}/${row_rpm}")
