# SPDX-License-Identifier: MIT
# The release's apt repository in DIST_DIR/apt, over the .debs of the built rows that dist.cmake
# gathered, and launcher.sources, the entry that users copy. Included by ../release/dist.cmake.
# One suite, one component, every row's .deb in the pool. The Date is the
# commit's, written in the C locale; there is no Valid-Until, so that a mirror never expires.
set(suite "${LAUNCHER_APT_SUITE}")
set(pool "apt/pool/main/l/launcher")
file(MAKE_DIRECTORY "${DIST_DIR}/${pool}")
set(dists "${DIST_DIR}/apt/dists/${suite}")
foreach(arch IN LISTS built)
  launcher_architecture(${arch} row)
  file(COPY "${DIST_DIR}/${row_deb}" DESTINATION "${DIST_DIR}/${pool}")
endforeach()
foreach(arch IN LISTS built)
  set(index "${dists}/main/binary-${arch}/Packages")
  file(MAKE_DIRECTORY "${dists}/main/binary-${arch}")
  execute_process(COMMAND apt-ftparchive --arch ${arch} packages pool/main
                  WORKING_DIRECTORY "${DIST_DIR}/apt" OUTPUT_FILE "${index}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dist: apt-ftparchive (Debian package apt-utils) failed: ${result}")
  endif()
  # One thread: xz's output depends on how it splits the work.
  run(xz --threads=1 --keep "${index}")
endforeach()
execute_process(COMMAND date -u -R -d "@${EPOCH}" OUTPUT_VARIABLE date
                OUTPUT_STRIP_TRAILING_WHITESPACE)
list(JOIN built " " architectures)
set(release "${dists}/Release")
execute_process(
  COMMAND apt-ftparchive -o "APT::FTPArchive::Release::Origin=launcher"
          -o "APT::FTPArchive::Release::Label=launcher"
          -o "APT::FTPArchive::Release::Suite=${suite}"
          -o "APT::FTPArchive::Release::Codename=${suite}"
          -o "APT::FTPArchive::Release::Architectures=${architectures}"
          -o "APT::FTPArchive::Release::Components=main"
          -o "APT::FTPArchive::Release::Description=launcher ${LAUNCHER_VERSION}"
          -o "APT::FTPArchive::Release::Date=${date}" release .
  WORKING_DIRECTORY "${dists}" OUTPUT_FILE "${release}.new" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dist: apt-ftparchive release failed: ${result}")
endif()
file(RENAME "${release}.new" "${release}")
if(key)
  sign(clear "${release}" "${dists}/InRelease")
  sign(detach "${release}" "${dists}/Release.gpg")
endif()
file(WRITE "${DIST_DIR}/launcher.sources" "Types: deb
URIs: ${url}/apt
Suites: ${suite}
Components: main
Signed-By: /etc/apt/keyrings/${LAUNCHER_KEYRING}.pgp
")
