# SPDX-License-Identifier: MIT
# The .rpm of row ARCH, by Fedora's conventions: the stub in rpm's libdir for the row, so that
# multilib pairs install side by side; the manual page compressed; the licences in licenses/,
# marked %license in the recipe (recipe.in), with the bill of materials, since it names
# the licence of everything the stub holds. Included by ../packages.cmake.
set(rpm_root "${stage}/rpm")
stage(rpm "${rpm_root}/usr" rpm_stub)
run(gzip -9n "${rpm_root}/usr/${MANDIR}/man1/launcher.1")
file(MAKE_DIRECTORY "${rpm_root}/usr/share/licenses/launcher")
foreach(notice LICENSE copyright.musl ${row_sbom})
  file(RENAME "${rpm_root}/usr/${DOCDIR}/${notice}"
       "${rpm_root}/usr/share/licenses/launcher/${notice}")
endforeach()
settle("${rpm_root}" "${rpm_stub}")

# rpm expands macros (%{...}, %(command)) everywhere in its recipe, so every text put into it is
# literal(): each % doubled, which rpm reads as one. A line that begins with % or # would still
# start a section or be dropped as a comment, so the description may begin none.
function(literal text out)
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The recipe's %files, from the tree itself: every file, and every directory but Fedora's own.
# Directories that other packages own too (/usr/lib64/cmake, pkgconfig) are owned as well: the
# stub depends on no package. The documents' directory is listed whole, so that rpm packs what
# it holds without reading their names as its recipe, where it expands a name more than once: an
# example's name may hold anything that git tracks. The other names are ours, quoted.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/filesystem.txt" fedora REGEX "^[^#]")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${rpm_root}" "${rpm_root}/*")
list(SORT entries)
set(docs "usr/${DOCDIR}")
set(rpm_files "")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "${docs}/" in_docs)
  if(in_docs EQUAL 0)
    continue()
  elseif(entry STREQUAL docs)
    string(APPEND rpm_files "%doc \"/${entry}\"\n")
  elseif(IS_DIRECTORY "${rpm_root}/${entry}")
    if(NOT entry IN_LIST fedora)
      string(APPEND rpm_files "%dir \"/${entry}\"\n")
    endif()
  elseif(entry MATCHES "^usr/share/licenses/")
    string(APPEND rpm_files "%license \"/${entry}\"\n")
  else()
    string(APPEND rpm_files "\"/${entry}\"\n")
  endif()
endforeach()

# The recipe's texts: the summary and description as the .deb gives them, NEWS.md's entry, the
# settings.
launcher_capitalised("${summary}" rpm_summary)
literal("${rpm_summary}" rpm_summary)
if(description MATCHES "(^|\n)([%#][^\n]*)")
  message(FATAL_ERROR "packages: packaging/description.txt has a line that begins with '%' or "
                      "'#', which rpm reads as a section or a comment: '${CMAKE_MATCH_2}'; "
                      "reword it")
endif()
literal("${description}" rpm_description)
string(REPLACE "@STUBDIR@" "%{_libdir}/launcher" rpm_description "${rpm_description}")
literal("${news}" rpm_news)
wrap("- " "${rpm_news}" 76 "  " rpm_change)
string(TIMESTAMP rpm_date "%a %b %d %Y" UTC)
literal("${LAUNCHER_MAINTAINER}" rpm_maintainer)
literal("${LAUNCHER_HOMEPAGE}" rpm_homepage)

# rpm's own reproducibility: build time and file times from SOURCE_DATE_EPOCH, a fixed build
# host, a single-threaded compressor; nothing of rpm's post-install processing (it would strip
# or compress with the build machine's tools).
find_program(rpmbuild rpmbuild)
if(NOT rpmbuild)
  message(FATAL_ERROR "packages: the .rpm needs rpmbuild (Debian package rpm)")
endif()
# rpmbuild quotes and splits paths in its own macros (%clean, __check_files), so it builds in a
# temporary directory whose path holds nothing they would take apart, never in the build tree,
# whose path may hold a space or a quote.
launcher_plain_temp_dir(packages launcher-rpm-${ARCH} rpm_work)
run(cp -a "${rpm_root}" "${rpm_work}/stage")
configure_file("${CMAKE_CURRENT_LIST_DIR}/recipe.in" "${rpm_work}/recipe" @ONLY)
run("${rpmbuild}" -bb --target ${row_name} --define "_topdir ${rpm_work}/rpmbuild"
    --define "stage ${rpm_work}/stage" --define "_buildhost reproducible"
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
    --define "source_date_epoch_from_changelog 0" --define "_binary_payload w9.xzdio"
    --define "_build_id_links none" --define "_missing_build_ids_terminate_build 0"
    --define "__os_install_post %{nil}" --define "debug_package %{nil}" "${rpm_work}/recipe")
file(COPY_FILE "${rpm_work}/rpmbuild/RPMS/${row_name}/${row_rpm}" "${BUILD_DIR}/${row_rpm}")
file(REMOVE_RECURSE "${rpm_work}")
message(STATUS "packages: ${BUILD_DIR}/${row_rpm}")
