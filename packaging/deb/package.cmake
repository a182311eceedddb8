# SPDX-License-Identifier: MIT
# The .deb of row ARCH, by Debian's conventions: Multi-Arch: same, the stub in the row's
# multiarch directory; the manual page and the changelog compressed; LICENSE and musl's notice
# merged into one machine-readable copyright file, musl's paragraphs with their paths under
# musl/; our lintian overrides, each with its reason. Included by ../packages.cmake.
set(deb_root "${stage}/deb")
set(doc "${deb_root}/usr/${DOCDIR}")
stage(multiarch "${deb_root}/usr" deb_stub)
run(gzip -9n "${deb_root}/usr/${MANDIR}/man1/launcher.1")

# --- copyright: ours, then musl's without its header paragraph.
file(STRINGS "${doc}/copyright.musl" musl_lines ENCODING UTF-8)
file(REMOVE "${doc}/LICENSE" "${doc}/copyright.musl")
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

# --- changelog: NEWS's entry for the version.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
wrap("  * " "${news}" 72 "    " change)
file(WRITE "${doc}/changelog" "launcher (${LAUNCHER_VERSION}) unstable; urgency=medium

${change}

 -- ${LAUNCHER_MAINTAINER}  ${date}
")
run(gzip -9n "${doc}/changelog")

file(READ "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" overrides)
file(WRITE "${deb_root}/usr/share/lintian/overrides/launcher" "${overrides}")

# --- control: sizes and sums of what the package holds, no dependencies (it is static).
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
# As dpkg-gencontrol counts a package's tree: one KiB for each directory below usr/, for usr/,
# the root and DEBIAN/ too.
list(LENGTH dirs entries)
list(LENGTH files file_count)
math(EXPR kib "${kib} + ${entries} - ${file_count} + 3")
file(WRITE "${deb_root}/DEBIAN/md5sums" "${md5sums}")
# The description's paragraphs, in control's form: each line indented, a blank one as " .".
string(REPLACE "@STUBDIR@" "/usr/lib/<triplet>/launcher" body "${description}")
string(REGEX REPLACE "\n\n+" "\n.\n" body "${body}")
string(REPLACE "\n" "\n " body " ${body}")
file(WRITE "${deb_root}/DEBIAN/control" "Package: launcher
Version: ${LAUNCHER_VERSION}
Architecture: ${ARCH}
Maintainer: ${LAUNCHER_MAINTAINER}
Installed-Size: ${kib}
Homepage: ${LAUNCHER_HOMEPAGE}
Section: devel
Priority: optional
Multi-Arch: same
Description: ${summary}
${body}
")
settle("${deb_root}" "${deb_stub}")
# One compressor thread: xz's output depends on how it splits the work.
set(deb "${BUILD_DIR}/${row_deb}")
run(dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "${deb_root}" "${deb}")
message(STATUS "packages: ${deb}")
