# SPDX-License-Identifier: MIT
# The release's apt repository in DIST_DIR/apt, over the rows' .debs that dist.cmake gathered,
# and launcher.sources, the entry that users copy. One suite, one component, every row's .deb in
# the pool. The Date is the commit's, written in the C locale; there is no Valid-Until, so that
# a mirror never expires.

# launcher_repository_deb() takes dist.cmake's LAUNCHER_REPOSITORY_ARGUMENTS.
function(launcher_repository_deb)
  cmake_parse_arguments(PARSE_ARGV 0 repo "" "${LAUNCHER_REPOSITORY_ARGUMENTS}" ROWS)
  launcher_repository_arguments_given(deb repo)
  set(suite "${LAUNCHER_APT_SUITE}")
  set(pool "apt/pool/main/l/launcher")
  file(MAKE_DIRECTORY "${repo_DIST_DIR}/${pool}")
  set(dists "${repo_DIST_DIR}/apt/dists/${suite}")
  foreach(arch IN LISTS repo_ROWS)
    launcher_architecture(${arch} row)
    file(COPY "${repo_DIST_DIR}/${row_deb}" DESTINATION "${repo_DIST_DIR}/${pool}")
  endforeach()
  set(architectures "")
  foreach(arch IN LISTS repo_ROWS)
    launcher_architecture(${arch} row)
    _launcher_apt_index("${repo_DIST_DIR}/apt" "${dists}/main/binary-${row_deb_arch}/Packages"
                        ${row_deb_arch})
    list(APPEND architectures ${row_deb_arch})
  endforeach()
  _launcher_apt_release("${dists}" ${suite} "${architectures}" ${repo_VERSION} ${repo_EPOCH})
  if(repo_KEY)
    sign(clear "${dists}/Release" "${dists}/InRelease")
    sign(detach "${dists}/Release" "${dists}/Release.gpg")
  endif()
  file(WRITE "${repo_DIST_DIR}/launcher.sources" "Types: deb
URIs: ${repo_URL}/apt
Suites: ${suite}
Components: main
Signed-By: /etc/apt/keyrings/${LAUNCHER_KEYRING}.pgp
")
endfunction()

# _launcher_apt_index(REPOSITORY INDEX ARCH): the Packages index INDEX of the pool in
# REPOSITORY for ARCH, and its .xz.
function(_launcher_apt_index repository index arch)
  get_filename_component(dir "${index}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND apt-ftparchive --arch ${arch} packages pool/main
                  WORKING_DIRECTORY "${repository}" OUTPUT_FILE "${index}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dist: apt-ftparchive (Debian package apt-utils) failed: ${result}")
  endif()
  # One thread: xz's output depends on how it splits the work.
  run(xz --threads=1 --keep "${index}")
endfunction()

# _launcher_apt_release(DISTS SUITE ARCHITECTURES VERSION EPOCH): the suite's Release file in
# DISTS, over the indexes there, dated EPOCH.
function(_launcher_apt_release dists suite architectures version epoch)
  execute_process(COMMAND date -u -R -d "@${epoch}" OUTPUT_VARIABLE date
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(JOIN architectures " " architectures)
  set(release "${dists}/Release")
  execute_process(
    COMMAND apt-ftparchive -o "APT::FTPArchive::Release::Origin=launcher"
            -o "APT::FTPArchive::Release::Label=launcher"
            -o "APT::FTPArchive::Release::Suite=${suite}"
            -o "APT::FTPArchive::Release::Codename=${suite}"
            -o "APT::FTPArchive::Release::Architectures=${architectures}"
            -o "APT::FTPArchive::Release::Components=main"
            -o "APT::FTPArchive::Release::Description=launcher ${version}"
            -o "APT::FTPArchive::Release::Date=${date}" release .
    WORKING_DIRECTORY "${dists}" OUTPUT_FILE "${release}.new" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dist: apt-ftparchive release failed: ${result}")
  endif()
  file(RENAME "${release}.new" "${release}")
endfunction()
