# SPDX-License-Identifier: MIT
# The .rpm of a row, by Fedora's conventions: the stub in rpm's libdir for the row, so that
# multilib pairs install side by side; the manual page compressed; the licences in licenses/,
# marked %license in the recipe (recipe.in), with the bill of materials, since it names
# the licence of everything the stub holds.

# launcher_package_rpm() takes make-packages.cmake's LAUNCHER_PACKAGE_ARGUMENTS.
function(launcher_package_rpm)
  cmake_parse_arguments(PARSE_ARGV 0 rpm "" "${LAUNCHER_PACKAGE_ARGUMENTS}" "")
  launcher_package_arguments_given(rpm)
  launcher_architecture(${rpm_ROW} row)
  set(root "${rpm_STAGE}")
  launcher_package_stage("${rpm_BUILD_DIR}" ${rpm_ROW} ${rpm_LAYOUT} "${root}/usr" stub)
  launcher_package_run(gzip -9n "${root}/usr/${rpm_MANDIR}/man1/launcher.1")
  file(MAKE_DIRECTORY "${root}/usr/share/licenses/launcher")
  foreach(notice LICENSE copyright.musl ${row_sbom})
    file(RENAME "${root}/usr/${rpm_DOCDIR}/${notice}"
         "${root}/usr/share/licenses/launcher/${notice}")
  endforeach()
  launcher_package_settle("${root}" "${stub}" ${rpm_EPOCH})
  _launcher_rpm_files("${root}" "${rpm_DOCDIR}" files)
  # rpmbuild quotes and splits paths in its own macros (%clean, __check_files), so it builds in a
  # temporary directory whose path holds nothing they would take apart, never in the build tree,
  # whose path may hold a space or a quote.
  launcher_plain_temp_dir(packages launcher-rpm-${rpm_ROW} work)
  _launcher_rpm_recipe("${work}/recipe" "${files}" ${rpm_VERSION} "${rpm_SUMMARY}"
                       "${rpm_DESCRIPTION}" "${rpm_NEWS}" "${rpm_MAINTAINER}" "${rpm_HOMEPAGE}")
  _launcher_rpm_build("${root}" "${work}" ${rpm_ARCH} "${rpm_OUTPUT}")
endfunction()

# rpm expands macros (%{...}, %(command)) everywhere in its recipe, so every text put into it is
# literal(): each % doubled, which rpm reads as one. A line that begins with % or # would still
# start a section or be dropped as a comment, so the description may begin none.
function(_launcher_rpm_literal text out)
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# _launcher_rpm_files(ROOT DOCDIR OUT): the recipe's %files, from the tree ROOT itself: every
# file, and every directory but Fedora's own. Directories that other packages own too
# (/usr/lib64/cmake, pkgconfig) are owned as well: the stub depends on no package. The
# documents' directory (usr/DOCDIR) is listed whole, so that rpm packs what it holds without
# reading their names as its recipe, where it expands a name more than once: an example's name
# may hold anything that git tracks. The other names are ours, quoted.
function(_launcher_rpm_files root docdir out)
  file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/filesystem.txt" fedora REGEX "^[^#]")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(SORT entries)
  set(docs "usr/${docdir}")
  set(files "")
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "${docs}/" in_docs)
    if(in_docs EQUAL 0)
      continue()
    elseif(entry STREQUAL docs)
      string(APPEND files "%doc \"/${entry}\"\n")
    elseif(IS_DIRECTORY "${root}/${entry}")
      if(NOT entry IN_LIST fedora)
        string(APPEND files "%dir \"/${entry}\"\n")
      endif()
    elseif(entry MATCHES "^usr/share/licenses/")
      string(APPEND files "%license \"/${entry}\"\n")
    else()
      string(APPEND files "\"/${entry}\"\n")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# _launcher_rpm_recipe(RECIPE FILES VERSION SUMMARY DESCRIPTION NEWS MAINTAINER HOMEPAGE): the
# recipe.in's texts, as rpm_<name>, into RECIPE: the summary and description as the .deb gives
# them, NEWS.md's entry, the settings.
function(_launcher_rpm_recipe recipe rpm_files rpm_version summary description news maintainer
         homepage)
  launcher_capitalised("${summary}" rpm_summary)
  _launcher_rpm_literal("${rpm_summary}" rpm_summary)
  if(description MATCHES "(^|\n)([%#][^\n]*)")
    message(FATAL_ERROR "packages: packaging/description.txt has a line that begins with '%' or "
                        "'#', which rpm reads as a section or a comment: '${CMAKE_MATCH_2}'; "
                        "reword it")
  endif()
  _launcher_rpm_literal("${description}" rpm_description)
  string(REPLACE "@STUBDIR@" "%{_libdir}/launcher" rpm_description "${rpm_description}")
  _launcher_rpm_literal("${news}" rpm_news)
  launcher_package_wrap("- " "${rpm_news}" 76 "  " rpm_change)
  string(TIMESTAMP rpm_date "%a %b %d %Y" UTC)
  _launcher_rpm_literal("${maintainer}" rpm_maintainer)
  _launcher_rpm_literal("${homepage}" rpm_homepage)
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/recipe.in" "${recipe}" @ONLY)
endfunction()

# _launcher_rpm_build(ROOT WORK TARGET OUTPUT): the .rpm OUTPUT, for rpm's architecture TARGET,
# from the tree ROOT, with WORK/recipe, built in WORK, which it removes.
# rpm's own reproducibility: build time and file times from SOURCE_DATE_EPOCH, a fixed build
# host, a single-threaded compressor; nothing of rpm's post-install processing (it would strip
# or compress with the build machine's tools).
function(_launcher_rpm_build root work target output)
  find_program(rpmbuild rpmbuild)
  if(NOT rpmbuild)
    message(FATAL_ERROR "packages: the .rpm needs rpmbuild (Debian package rpm)")
  endif()
  launcher_package_run(cp -a "${root}" "${work}/stage")
  launcher_package_run("${rpmbuild}" -bb --target ${target} --define "_topdir ${work}/rpmbuild"
    --define "stage ${work}/stage" --define "_buildhost reproducible"
    --define "use_source_date_epoch_as_buildtime 1" --define "clamp_mtime_to_source_date_epoch 1"
    --define "source_date_epoch_from_changelog 0" --define "_binary_payload w9.xzdio"
    --define "_build_id_links none" --define "_missing_build_ids_terminate_build 0"
    --define "__os_install_post %{nil}" --define "debug_package %{nil}" "${work}/recipe")
  get_filename_component(name "${output}" NAME)
  file(COPY_FILE "${work}/rpmbuild/RPMS/${target}/${name}" "${output}")
  file(REMOVE_RECURSE "${work}")
endfunction()
