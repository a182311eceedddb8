# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, and the `packages` target that turns it into a .tar.gz
# and a .deb. The launcher is a stub to copy beside a launch.sh, not a command, so it goes into a
# private directory of its own rather than bin/ (where it would run bin/launch.sh).
include(CMakePackageConfigHelpers)

set(LAUNCHER_INSTALL_STUBDIR "${CMAKE_INSTALL_LIBEXECDIR}/launcher")
set(LAUNCHER_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/launcher")

install(TARGETS launcher EXPORT launcherTargets RUNTIME DESTINATION "${LAUNCHER_INSTALL_STUBDIR}")
install(EXPORT launcherTargets NAMESPACE launcher:: DESTINATION "${LAUNCHER_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/launcherConfig.cmake.in launcherConfig.cmake
                              INSTALL_DESTINATION "${LAUNCHER_INSTALL_CMAKEDIR}")
# The package holds an executable for another process to run, not a library to link, so a
# project of any pointer size, or with no compiler at all, may bundle it.
write_basic_package_version_file(launcherConfigVersion.cmake COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES "${PROJECT_BINARY_DIR}/launcherConfig.cmake"
              "${PROJECT_BINARY_DIR}/launcherConfigVersion.cmake" cmake/launcherInstall.cmake
        DESTINATION "${LAUNCHER_INSTALL_CMAKEDIR}")

install(FILES docs/launcher.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES examples/hello/launch.sh DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/hello")

# The musl build carries musl's code, so it carries musl's notice too, as the build machine's
# own musl documents it, so that the notice matches the library that was linked.
if(launcher_libc STREQUAL "musl")
  find_file(MUSL_COPYRIGHT copyright PATHS /usr/share/doc/musl-dev /usr/share/doc/musl
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT MUSL_COPYRIGHT)
    message(FATAL_ERROR "launcher: musl's copyright notice was not found in /usr/share/doc/musl-dev "
                        "(Debian package musl-dev); the musl build cannot be installed without it")
  endif()
  install(FILES "${MUSL_COPYRIGHT}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright.musl)

  # Packages are made from the musl build only.
  set(deb_arch_x86_64 amd64)
  set(deb_arch_aarch64 arm64)
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DVERSION=${PROJECT_VERSION} -DARCH=${CMAKE_SYSTEM_PROCESSOR}
            -DDEB_ARCH=${deb_arch_${CMAKE_SYSTEM_PROCESSOR}} -DMANDIR=${CMAKE_INSTALL_MANDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -P "${PROJECT_SOURCE_DIR}/cmake/packages.cmake"
    DEPENDS launcher
    VERBATIM USES_TERMINAL
    COMMENT "Making the .tar.gz and .deb of the launcher")
else()
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E echo "launcher: packages are made from the musl build only: a \
statically linked glibc carries the LGPL's relinking obligations to every recipient; install \
musl-tools and configure with -DLAUNCHER_LIBC=musl"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()
