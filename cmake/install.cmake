# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, and the `packages` target that turns it into a .tar.gz,
# a .deb and an .rpm. The launcher is a stub to copy beside a launch.sh, not a command, so it goes
# into a private directory of its own rather than bin/ (where it would run bin/launch.sh).
#
# The stub, its CMake package and its pkg-config file are installed in one of three layouts,
# each its own install component; the documents, shared by all, are not in any:
#   launcher   relocatable: libexec/launcher/, lib/cmake/launcher/, lib/pkgconfig/ (the
#              default install, and the archive)
#   multiarch  Debian's: lib/<triplet>/launcher/, lib/<triplet>/cmake/..., so that the packages
#              of several architectures install side by side (only when asked for)
#   rpm        Fedora's: libexec/launcher/ and the rpm libdir of the architecture (only when
#              asked for)
include(CMakePackageConfigHelpers)

configure_package_config_file(cmake/launcherConfig.cmake.in launcherConfig.cmake
                              INSTALL_DESTINATION lib/cmake/launcher)
# The package holds an executable for another process to run, not a library to link, so a
# project of any pointer size, or with no compiler at all, may bundle it.
write_basic_package_version_file(launcherConfigVersion.cmake COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)

# launcher_install_layout(COMPONENT STUBDIR LIBDIR PREFIX [EXCLUDE_FROM_ALL]): the stub in
# STUBDIR, the CMake package and the pkg-config file below LIBDIR. PREFIX is what the pkg-config
# file calls its prefix: ${pcfiledir}/../.. keeps an unpacked archive relocatable.
function(launcher_install_layout component stubdir libdir prefix)
  set(exclude ${ARGN})
  install(TARGETS launcher EXPORT launcher_${component} RUNTIME DESTINATION "${stubdir}"
          COMPONENT ${component} ${exclude})
  install(EXPORT launcher_${component} FILE launcherTargets.cmake NAMESPACE launcher::
          DESTINATION "${libdir}/cmake/launcher" COMPONENT ${component} ${exclude})
  install(FILES "${PROJECT_BINARY_DIR}/launcherConfig.cmake"
                "${PROJECT_BINARY_DIR}/launcherConfigVersion.cmake" cmake/launcherInstall.cmake
          DESTINATION "${libdir}/cmake/launcher" COMPONENT ${component} ${exclude})
  set(LAUNCHER_PC_PREFIX "${prefix}")
  set(LAUNCHER_PC_STUB "\${prefix}/${stubdir}/launcher")
  configure_file(cmake/launcher.pc.in pc/${component}/launcher.pc @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pc/${component}/launcher.pc"
          DESTINATION "${libdir}/pkgconfig" COMPONENT ${component} ${exclude})
endfunction()

launcher_install_layout(launcher libexec/launcher lib "\${pcfiledir}/../..")
if(launcher_row_multiarch)
  launcher_install_layout(multiarch lib/${launcher_row_multiarch}/launcher
                          lib/${launcher_row_multiarch} /usr EXCLUDE_FROM_ALL)
  find_program(LAUNCHER_RPM rpm)
  if(LAUNCHER_RPM)
    execute_process(COMMAND "${LAUNCHER_RPM}" --target=${launcher_row_name} --eval %{_libdir}
                    OUTPUT_VARIABLE rpm_libdir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE "^/usr/" "" rpm_libdir "${rpm_libdir}")
    launcher_install_layout(rpm libexec/launcher ${rpm_libdir} /usr EXCLUDE_FROM_ALL)
  endif()
endif()

install(FILES docs/launcher.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES examples/hello/launch.sh DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/hello")

# The musl build carries musl's code, so it carries musl's notice too, as the build machine's
# own musl documents it, so that the notice matches the library that was linked.
if(launcher_libc STREQUAL "musl" AND launcher_arch)
  find_file(LAUNCHER_MUSL_COPYRIGHT copyright PATHS /usr/share/doc/musl-dev /usr/share/doc/musl
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LAUNCHER_MUSL_COPYRIGHT)
    message(FATAL_ERROR "launcher: musl's copyright notice was not found in /usr/share/doc/musl-dev "
                        "(Debian package musl-dev); the musl build cannot be installed without it")
  endif()
  install(FILES "${LAUNCHER_MUSL_COPYRIGHT}" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
          RENAME copyright.musl)
endif()

# Packages are made from the musl build only, and need the Debian multiarch triplet.
if(launcher_libc STREQUAL "musl" AND launcher_row_multiarch)
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DVERSION=${PROJECT_VERSION} -DARCH=${launcher_arch} -DNAME=${launcher_row_name}
            -DMULTIARCH=${launcher_row_multiarch} -DMANDIR=${CMAKE_INSTALL_MANDIR}
            -DDOCDIR=${CMAKE_INSTALL_DOCDIR} -P "${PROJECT_SOURCE_DIR}/cmake/packages.cmake"
    DEPENDS launcher
    VERBATIM USES_TERMINAL
    COMMENT "Making the .tar.gz, .deb and .rpm of the launcher")
elseif(launcher_libc STREQUAL "musl")
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E echo "launcher: packages need dpkg-architecture: install the \
Debian package dpkg-dev"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
else()
  add_custom_target(packages
    COMMAND "${CMAKE_COMMAND}" -E echo "launcher: packages are made from the musl build only: a \
statically linked glibc carries the LGPL's relinking obligations to every recipient; install \
musl-tools and configure with -DLAUNCHER_LIBC=musl"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()
