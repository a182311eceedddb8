# SPDX-License-Identifier: MIT
# The release's .rpm files signed, the dnf repository over them in DIST_DIR/rpm, and
# launcher.repo, the entry that users copy.

# launcher_repository_rpm() takes dist.cmake's LAUNCHER_REPOSITORY_ARGUMENTS.
function(launcher_repository_rpm)
  cmake_parse_arguments(PARSE_ARGV 0 repo "" "${LAUNCHER_REPOSITORY_ARGUMENTS}" ROWS)
  launcher_repository_arguments_given(rpm repo)
  set(rpms "")
  foreach(arch IN LISTS repo_ROWS)
    launcher_architecture(${arch} row)
    list(APPEND rpms "${repo_DIST_DIR}/${row_rpm}")
  endforeach()
  if(repo_KEY)
    _launcher_rpm_sign("${repo_BUILD_DIR}/dist-rpmdb" ${repo_KEY} ${repo_EPOCH}
                       "${repo_DIST_DIR}/${LAUNCHER_KEYRING}.asc" ${rpms})
  endif()
  # The dnf repository over the signed .rpm files, its times the commit's, so that createrepo_c
  # writes the same metadata every time.
  set(repository "${repo_DIST_DIR}/rpm")
  file(MAKE_DIRECTORY "${repository}")
  foreach(rpm IN LISTS rpms)
    file(COPY "${rpm}" DESTINATION "${repository}")
  endforeach()
  run(find "${repository}" -exec touch -h -d "@${repo_EPOCH}" {} +)
  run(createrepo_c --no-database --revision "${repo_EPOCH}" --set-timestamp-to-revision
      --workers 1 "${repository}")
  if(repo_KEY)
    sign(detach "${repository}/repodata/repomd.xml" "${repository}/repodata/repomd.xml.asc")
  endif()
  file(WRITE "${repo_DIST_DIR}/launcher.repo" "[launcher]
name=launcher
baseurl=${repo_URL}/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=file://${LAUNCHER_RPM_KEY}
")
endfunction()

# _launcher_rpm_sign(RPMDB KEY EPOCH PUBLIC RPM...): signs each RPM with KEY, in the header, as
# Fedora's rpm checks. A quiet rpmsign may sign nothing, so the result is checked against the
# key itself, PUBLIC, imported into the throwaway database RPMDB.
function(_launcher_rpm_sign rpmdb key epoch public)
  find_program(RPMSIGN rpmsign)
  if(NOT RPMSIGN)
    message(FATAL_ERROR "dist: signing the .rpm files needs rpmsign (Debian package rpm)")
  endif()
  file(REMOVE_RECURSE "${rpmdb}")
  file(MAKE_DIRECTORY "${rpmdb}")
  run(rpmkeys --dbpath "${rpmdb}" --import "${public}")
  foreach(rpm IN LISTS ARGN)
    launcher_rpmsign_defines("${key}" "${epoch}" defines)
    signed("${RPMSIGN}" --addsign ${defines} "${rpm}")
    execute_process(COMMAND rpmkeys --dbpath "${rpmdb}" --checksig "${rpm}"
                    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
    if(NOT checked MATCHES ": digests signatures OK\n$")
      get_filename_component(name "${rpm}" NAME)
      message(FATAL_ERROR "dist: rpmsign left ${name} unsigned: ${checked}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${rpmdb}")
endfunction()
