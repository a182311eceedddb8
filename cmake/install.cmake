# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, which cmake/package-targets.cmake turns into packages. The
# launcher is a stub to copy beside a launch.sh, not a command, so it goes into a private
# directory of its own rather than bin/ (where it would run bin/launch.sh).
#
# The stub, its imported target and its pkg-config file are installed in each layout of
# cmake/architectures.cmake, each its own install component; what no row owns (the package's
# entry point in share/cmake/launcher/, the documents) is in none, and so in every install:
#   archive    the default install, and the archive: relocatable
#   multiarch  the .deb's (only when asked for)
#   rpm        the .rpm's (only when asked for)
include(CMakePackageConfigHelpers)

# The package holds an executable for another process to run, not a library to link, so a
# project of any pointer size, or with no compiler at all, may bundle it.
# The file is the same in every architecture's package, so it must not even mention a pointer
# size in the check that ARCH_INDEPENDENT skips.
block()
  set(CMAKE_SIZEOF_VOID_P "")
  write_basic_package_version_file(launcherConfigVersion.cmake COMPATIBILITY SameMajorVersion
                                   ARCH_INDEPENDENT)
endblock()

# A build for no row of the table (where dpkg cannot tell this machine's) installs the stub alone.
if(NOT launcher_arch)
  install(TARGETS launcher RUNTIME DESTINATION libexec/launcher)
  set(layouts "")
elseif(NOT launcher_row_multiarch)
  set(layouts archive rpm)
else()
  set(layouts ${LAUNCHER_LAYOUTS})
endif()
if(layouts)
  install(FILES packaging/cmake-package/launcherConfig.cmake
                "${PROJECT_BINARY_DIR}/launcherConfigVersion.cmake"
                packaging/cmake-package/launcherInstall.cmake DESTINATION share/cmake/launcher)
  # What launcherConfig.cmake chooses a stub by.
  file(CONFIGURE OUTPUT launcher-${launcher_arch}.cmake CONTENT "# SPDX-License-Identifier: MIT
# The row of the @launcher_arch@ stub beside it, for launcherConfig.cmake to choose by.
set(launcher_row_arch @launcher_arch@)
set(launcher_row_cpu @launcher_row_cpu@)
set(launcher_row_multiarch @launcher_row_multiarch@)
set(launcher_row_elf \"@launcher_row_elf@\")
" @ONLY)
endif()

# The pkg-config file of the archive names its prefix by its own place, so that an unpacked
# archive works wherever it lies.
foreach(layout IN LISTS layouts)
  launcher_layout(${launcher_arch} ${layout} paths)
  set(exclude EXCLUDE_FROM_ALL)
  set(LAUNCHER_PC_PREFIX /usr)
  if(layout STREQUAL "archive")
    set(exclude "")
    set(LAUNCHER_PC_PREFIX "\${pcfiledir}/../..")
  endif()
  set(cmakedir "${paths_libdir}/cmake/launcher")
  install(TARGETS launcher EXPORT launcher_${layout} RUNTIME DESTINATION "${paths_stubdir}"
          COMPONENT ${layout} ${exclude})
  install(EXPORT launcher_${layout} FILE launcherTargets-${launcher_arch}.cmake
          NAMESPACE launcher:: DESTINATION "${cmakedir}" COMPONENT ${layout} ${exclude})
  install(FILES "${PROJECT_BINARY_DIR}/launcher-${launcher_arch}.cmake" DESTINATION "${cmakedir}"
          COMPONENT ${layout} ${exclude})
  set(LAUNCHER_PC_STUB "\${prefix}/${paths_stubdir}/launcher")
  configure_file(packaging/cmake-package/launcher.pc.in pc/${layout}/launcher.pc @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pc/${layout}/launcher.pc"
          DESTINATION "${paths_libdir}/pkgconfig" COMPONENT ${layout} ${exclude})
endforeach()

# The manual page says the version and the date of the sources it describes.
set(saved "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${launcher_epoch}")
string(TIMESTAMP LAUNCHER_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved}")
configure_file(docs/launcher.1.in launcher.1 @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/launcher.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md LICENSE DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The examples that the README points to, as git tracks them: nothing untracked or ignored beside
# them (a build tree, notes, a token) ships in a package. A tree that is no git checkout of its
# own, such as the unpacked source tarball, holds the commit's files alone, and ships as it is.
function(launcher_tracked_files out)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/.git")
    list(TRANSFORM ARGN APPEND "/*" OUTPUT_VARIABLE globs)
    file(GLOB_RECURSE files RELATIVE "${PROJECT_SOURCE_DIR}" ${globs})
    set(${out} "${files}" PARENT_SCOPE)
    return()
  endif()
  find_program(LAUNCHER_GIT git)
  if(NOT LAUNCHER_GIT)
    message(FATAL_ERROR "install: ${PROJECT_SOURCE_DIR} is a git checkout, and only the files git "
                        "tracks are installed, but there is no git: install it (Debian package "
                        "git)")
  endif()
  set(listing "${PROJECT_BINARY_DIR}/tracked-files")
  execute_process(COMMAND "${LAUNCHER_GIT}" ls-files -z -- ${ARGN}
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_FILE "${listing}"
                  RESULT_VARIABLE result ERROR_VARIABLE said)
  execute_process(COMMAND "${LAUNCHER_GIT}" rev-parse --path-format=absolute --git-path index
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE index
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT EXISTS "${index}")
    string(STRIP "${said}" said)
    message(FATAL_ERROR "install: git cannot list the files it tracks in ${PROJECT_SOURCE_DIR}, "
                        "and only those are installed: ${said}")
  endif()
  # A file added to git or removed from it changes what ships: the build configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${index}")
  file(STRINGS "${listing}" files ENCODING UTF-8)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
launcher_tracked_files(examples examples/hello examples/bundle examples/bundle-meson)
# The README's guides, where its links find them (the manual page beside them is installed as
# made, above).
launcher_tracked_files(guides docs)
list(FILTER guides INCLUDE REGEX "\\.md$")
foreach(file IN LISTS examples guides)
  get_filename_component(dir "${file}" DIRECTORY)
  install(FILES "${file}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${dir}")
endforeach()

# The musl build carries musl's code, so it carries musl's notice too, as the musl that was
# linked documents it: the build machine's musl-dev, or the source it was built from here.
if(launcher_libc STREQUAL "musl" AND launcher_arch)
  if(NOT EXISTS "${launcher_row_musl_copyright}")
    message(FATAL_ERROR "install: musl's copyright notice was not found at "
                        "'${launcher_row_musl_copyright}' (Debian package musl-dev); the musl "
                        "build cannot be installed without it")
  endif()
  install(FILES "${launcher_row_musl_copyright}" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
          RENAME copyright.musl)
endif()
