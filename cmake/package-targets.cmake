# SPDX-License-Identifier: MIT
# The targets that make what users take away from this build: its bill of materials and VEX
# (sbom) and its packages (packages), in every format of the table, by the scripts in packaging/.
# Packages are made from the musl build only, and need the Debian multiarch triplet.
if(launcher_libc STREQUAL "musl" AND launcher_row_multiarch)
  # The stub's bill of materials, beside the licences in every install and package: a scanner
  # cannot see the libraries linked statically into it. What it names is read from the link's
  # own map, so it cannot drift from what the link took; the map changes no byte of the stub.
  set(sbom "${PROJECT_BINARY_DIR}/${launcher_row_sbom}")
  set(sbom_map "${PROJECT_BINARY_DIR}/launcher.map")
  set(linkmap "${PROJECT_BINARY_DIR}/${launcher_row_linkmap}")
  target_link_options(launcher PRIVATE "-Wl,-Map=${sbom_map}")
  add_custom_command(OUTPUT "${sbom}" "${linkmap}"
    COMMAND "${CMAKE_COMMAND}" -DARCH=${launcher_arch} -DSTUB=$<TARGET_FILE:launcher>
            -DMAP=${sbom_map} -DEPOCH=${launcher_epoch} -DOUTPUT=${sbom} -DLINKMAP=${linkmap}
            -DLAUNCHER_HOMEPAGE=${LAUNCHER_HOMEPAGE} -DLAUNCHER_MUSL_ROOT=${LAUNCHER_MUSL_ROOT}
            -DLAUNCHER_MAINTAINER=${LAUNCHER_MAINTAINER}
            -DLAUNCHER_RELEASE_URL=${LAUNCHER_RELEASE_URL}
            -P "${PROJECT_SOURCE_DIR}/packaging/sbom/sbom.cmake"
    DEPENDS launcher "${PROJECT_SOURCE_DIR}/packaging/sbom/sbom.cmake"
            "${PROJECT_SOURCE_DIR}/packaging/sbom/json.cmake"
            "${PROJECT_SOURCE_DIR}/cmake/architectures.cmake"
            "${PROJECT_SOURCE_DIR}/cmake/project.cmake"
    VERBATIM
    COMMENT "Writing the bill of materials of the ${launcher_arch} stub")
  # Its VEX, which answers a scanner's report of a CVE of musl from the same map: whether the
  # stub holds the code of each known vulnerability (packaging/vex/vulnerabilities.txt).
  set(vex "${PROJECT_BINARY_DIR}/${launcher_row_vex}")
  set(openvex "${PROJECT_BINARY_DIR}/${launcher_row_openvex}")
  add_custom_command(OUTPUT "${vex}" "${openvex}"
    COMMAND "${CMAKE_COMMAND}" -DARCH=${launcher_arch} -DSBOM=${sbom} -DMAP=${linkmap}
            -DEPOCH=${launcher_epoch} -DCYCLONEDX=${vex} -DOPENVEX=${openvex}
            -DLAUNCHER_MAINTAINER=${LAUNCHER_MAINTAINER}
            -P "${PROJECT_SOURCE_DIR}/packaging/vex/vex.cmake"
    DEPENDS "${sbom}" "${linkmap}" "${PROJECT_SOURCE_DIR}/packaging/vex/vex.cmake"
            "${PROJECT_SOURCE_DIR}/packaging/vex/vulnerabilities.txt"
            "${PROJECT_SOURCE_DIR}/packaging/sbom/json.cmake"
    VERBATIM
    COMMENT "Writing the VEX of the ${launcher_arch} stub")
  add_custom_target(sbom ALL DEPENDS "${sbom}" "${vex}" "${openvex}")
  install(FILES "${sbom}" "${vex}" "${openvex}" "${linkmap}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DARCH=${launcher_arch} -DEPOCH=${launcher_epoch} -DMANDIR=${CMAKE_INSTALL_MANDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -DLAUNCHER_HOMEPAGE=${LAUNCHER_HOMEPAGE}
            -DLAUNCHER_MAINTAINER=${LAUNCHER_MAINTAINER} -DLAUNCHER_MUSL_ROOT=${LAUNCHER_MUSL_ROOT}
            -P "${PROJECT_SOURCE_DIR}/packaging/make-packages.cmake"
    DEPENDS launcher
    VERBATIM USES_TERMINAL
    COMMENT "Making the launcher's packages, one in each format of packaging/formats.cmake")
  add_dependencies(packages sbom)
elseif(launcher_libc STREQUAL "musl")
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E echo "packages: they need dpkg-architecture: install the \
Debian package dpkg-dev"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
else()
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E echo "packages: they are made from the musl build only: a \
statically linked glibc carries the LGPL's relinking obligations to every recipient; install \
musl-tools and configure with -DLAUNCHER_LIBC=musl"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()
