# SPDX-License-Identifier: MIT
# The .deb of a row, by Debian's conventions: Multi-Arch: same, the stub in the row's multiarch
# directory; the manual page and the changelog compressed; LICENSE and musl's notice merged into
# one machine-readable copyright file, musl's paragraphs with their paths under musl/; our
# lintian overrides, each with its reason.

# launcher_package_deb() takes make-packages.cmake's LAUNCHER_PACKAGE_ARGUMENTS.
function(launcher_package_deb)
  cmake_parse_arguments(PARSE_ARGV 0 deb "" "${LAUNCHER_PACKAGE_ARGUMENTS}" "")
  launcher_package_arguments_given(deb)
  set(root "${deb_STAGE}")
  set(doc "${root}/usr/${deb_DOCDIR}")
  launcher_package_stage("${deb_BUILD_DIR}" ${deb_ROW} ${deb_LAYOUT} "${root}/usr" stub)
  launcher_package_run(gzip -9n "${root}/usr/${deb_MANDIR}/man1/launcher.1")
  _launcher_deb_copyright("${doc}" ${deb_ROW})
  _launcher_deb_changelog("${doc}" ${deb_VERSION} "${deb_NEWS}" "${deb_MAINTAINER}")
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lintian-overrides" overrides)
  file(WRITE "${root}/usr/share/lintian/overrides/launcher" "${overrides}")
  _launcher_deb_control("${root}" ${deb_ARCH} ${deb_VERSION} "${deb_SUMMARY}"
                        "${deb_DESCRIPTION}" "${deb_MAINTAINER}" "${deb_HOMEPAGE}")
  launcher_package_settle("${root}" "${stub}" ${deb_EPOCH})
  # One compressor thread: xz's output depends on how it splits the work.
  launcher_package_run(dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "${root}"
                       "${deb_OUTPUT}")
endfunction()

# _launcher_deb_copyright(DOC ROW): the copyright file in DOC: ours, then the notice of the musl
# that row ROW's stub links without its header paragraph.
function(_launcher_deb_copyright doc row)
  file(STRINGS "${doc}/copyright.musl" musl_lines ENCODING UTF-8)
  file(REMOVE "${doc}/LICENSE" "${doc}/copyright.musl")
  launcher_musl_version(${row} musl_version)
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
endfunction()

# _launcher_deb_changelog(DOC VERSION NEWS MAINTAINER): the changelog in DOC, NEWS the entry for
# VERSION.
function(_launcher_deb_changelog doc version news maintainer)
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  launcher_package_wrap("  * " "${news}" 72 "    " change)
  file(WRITE "${doc}/changelog" "launcher (${version}) unstable; urgency=medium

${change}

 -- ${maintainer}  ${date}
")
  launcher_package_run(gzip -9n "${doc}/changelog")
endfunction()

# _launcher_deb_control(ROOT ARCH VERSION SUMMARY DESCRIPTION MAINTAINER HOMEPAGE): DEBIAN/ of
# the tree ROOT: the sums and size of what it holds, no dependencies (the stub is static).
function(_launcher_deb_control root arch version summary description maintainer homepage)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/usr/*")
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true RELATIVE "${root}" "${root}/usr/*")
  list(SORT files)
  set(md5sums "")
  set(kib 0)
  foreach(file IN LISTS files)
    file(MD5 "${root}/${file}" sum)
    string(APPEND md5sums "${sum}  ${file}\n")
    file(SIZE "${root}/${file}" size)
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  endforeach()
  # As dpkg-gencontrol counts a package's tree: one KiB for each directory below usr/, for usr/,
  # the root and DEBIAN/ too.
  list(LENGTH dirs entries)
  list(LENGTH files file_count)
  math(EXPR kib "${kib} + ${entries} - ${file_count} + 3")
  file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
  # The description's paragraphs, in control's form: each line indented, a blank one as " .".
  string(REPLACE "@STUBDIR@" "/usr/lib/<triplet>/launcher" body "${description}")
  string(REGEX REPLACE "\n\n+" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body " ${body}")
  file(WRITE "${root}/DEBIAN/control" "Package: launcher
Version: ${version}
Architecture: ${arch}
Maintainer: ${maintainer}
Installed-Size: ${kib}
Homepage: ${homepage}
Section: devel
Priority: optional
Multi-Arch: same
Description: ${summary}
${body}
")
endfunction()
