# SPDX-License-Identifier: MIT
# The release's .rpm files signed, the dnf repository over them in DIST_DIR/rpm, and
# launcher.repo, the entry that users copy. Included by ../release/dist.cmake.
set(rpms "")
foreach(arch IN LISTS built)
  launcher_architecture(${arch} row)
  list(APPEND rpms ${row_rpm})
endforeach()
find_program(RPMSIGN rpmsign)
if(key AND NOT RPMSIGN)
  message(FATAL_ERROR "dist: signing the .rpm files needs rpmsign (Debian package rpm)")
endif()
if(key)
  # Signed in the header, as Fedora's rpm checks. A quiet rpmsign may sign nothing, so the result
  # is checked against the key itself.
  set(rpmdb "${BUILD_DIR}/dist-rpmdb")
  file(REMOVE_RECURSE "${rpmdb}")
  file(MAKE_DIRECTORY "${rpmdb}")
  run(rpmkeys --dbpath "${rpmdb}" --import "${DIST_DIR}/${LAUNCHER_KEYRING}.asc")
  foreach(rpm IN LISTS rpms)
    launcher_rpmsign_defines("${key}" "${EPOCH}" defines)
    signed("${RPMSIGN}" --addsign ${defines} "${DIST_DIR}/${rpm}")
    execute_process(COMMAND rpmkeys --dbpath "${rpmdb}" --checksig "${DIST_DIR}/${rpm}"
                    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
    if(NOT checked MATCHES ": digests signatures OK\n$")
      message(FATAL_ERROR "dist: rpmsign left ${rpm} unsigned: ${checked}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${rpmdb}")
endif()

# The dnf repository over the signed .rpm files, its times the commit's, so that createrepo_c
# writes the same metadata every time.
file(MAKE_DIRECTORY "${DIST_DIR}/rpm")
foreach(rpm IN LISTS rpms)
  file(COPY "${DIST_DIR}/${rpm}" DESTINATION "${DIST_DIR}/rpm")
endforeach()
run(find "${DIST_DIR}/rpm" -exec touch -h -d "@${EPOCH}" {} +)
run(createrepo_c --no-database --revision "${EPOCH}" --set-timestamp-to-revision --workers 1
    "${DIST_DIR}/rpm")
if(key)
  sign(detach "${DIST_DIR}/rpm/repodata/repomd.xml" "${DIST_DIR}/rpm/repodata/repomd.xml.asc")
endif()
file(WRITE "${DIST_DIR}/launcher.repo" "[launcher]
name=launcher
baseurl=${url}/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=file://${LAUNCHER_RPM_KEY}
")
