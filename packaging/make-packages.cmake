# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DARCH=... -DEPOCH=... -DMANDIR=... -DDOCDIR=...
#       -DLAUNCHER_HOMEPAGE=... -DLAUNCHER_MAINTAINER=... -P make-packages.cmake
#
# Makes the packages of row ARCH of the architecture table in BUILD_DIR, one in each format of
# packaging/formats.cmake: the folder of that name beside this script holds its package.cmake,
# whose launcher_package_<format>() stages what `cmake --install BUILD_DIR` puts in place in the
# format's layout, with the helpers below, and packs it. Equal sources give equal bytes,
# wherever the tree lies: every file time is EPOCH, every owner root, every mode set here, and
# the entries sorted by name. Run by the packages target.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/architectures.cmake")

launcher_script_needs(packages SOURCE_DIR BUILD_DIR ARCH MANDIR DOCDIR)
if(NOT EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packages: ${SOURCE_DIR} is not a git checkout; set SOURCE_DATE_EPOCH and "
                      "configure again")
endif()
launcher_architecture(${ARCH} row)

function(launcher_package_run)
  launcher_run(packages ${ARGN})
endfunction()

# One build at a time makes a tree's packages: a second stops at once, rather than stage over
# the first's files.
file(LOCK "${BUILD_DIR}/packages.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "packages: another build is making the ${ARCH} packages in ${BUILD_DIR}: "
                      "let it finish, then build again")
endif()

# string(TIMESTAMP) and dpkg-deb take their time from it.
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
set(stage "${BUILD_DIR}/package-stage")
file(REMOVE_RECURSE "${stage}")

# launcher_package_stage(BUILD_DIR ARCH LAYOUT ROOT STUB): installs into ROOT what a package of
# row ARCH in LAYOUT holds: what no layout owns, and the layout's own component (the archive's
# is the default install). STUB is where its stub is then.
function(launcher_package_stage build_dir arch layout root stub)
  if(layout STREQUAL "archive")
    launcher_package_run("${CMAKE_COMMAND}" --install "${build_dir}" --prefix "${root}")
  else()
    foreach(component Unspecified ${layout})
      launcher_package_run("${CMAKE_COMMAND}" --install "${build_dir}" --prefix "${root}"
                           --component ${component})
    endforeach()
  endif()
  launcher_layout(${arch} ${layout} paths)
  set(${stub} "${root}/${paths_stubdir}/launcher" PARENT_SCOPE)
  if(NOT EXISTS "${root}/${paths_stubdir}/launcher")
    message(FATAL_ERROR "packages: the install put no launcher at ${root}/${paths_stubdir}")
  endif()
endfunction()

# launcher_package_settle(TREE STUB EPOCH): modes by hand, whatever the umask was: directories
# 0755, the stub 0755, the rest 0644; then every time EPOCH.
function(launcher_package_settle tree stub epoch)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  list(APPEND entries "${tree}")
  set(directory OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                WORLD_EXECUTE)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" OR entry STREQUAL stub)
      file(CHMOD "${entry}" PERMISSIONS ${directory})
    else()
      file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  launcher_package_run(find "${tree}" -exec touch -h -d "@${epoch}" {} +)
endfunction()

# launcher_package_wrap(FIRST TEXT WIDTH INDENT OUT): TEXT's words in lines of at most WIDTH
# characters, the first starting with FIRST, the others with INDENT.
function(launcher_package_wrap first text width indent out)
  string(REGEX MATCHALL "[^ \n]+" words "${text}")
  set(wrapped "")
  set(line "${first}")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL first)
      string(APPEND line "${word}")
    elseif(length GREATER width)
      string(APPEND wrapped "${line}\n")
      set(line "${indent}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

# The package's texts, each in one home: its one-line summary is the table's, its description
# packaging/description.txt (paragraphs of lines), and what the release brings NEWS.md's entry
# for the version (the paragraph under its "## launcher VERSION" heading).
set(summary "stub that ${LAUNCHER_SUMMARY}")
file(READ "${CMAKE_CURRENT_LIST_DIR}/description.txt" description)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" description "${description}")
string(STRIP "${description}" description)
file(READ "${SOURCE_DIR}/NEWS.md" news)
string(REPLACE "." "\\." version "${LAUNCHER_VERSION}")
string(REGEX MATCH "\n## launcher ${version}\n\n(([^\n]+\n)+)" entry "${news}")
if(NOT entry)
  message(FATAL_ERROR "packages: NEWS.md has no entry '## launcher ${LAUNCHER_VERSION}'; write "
                      "what this release brings there")
endif()
string(STRIP "${CMAKE_MATCH_1}" news)
string(REGEX REPLACE "[ \n]+" " " news "${news}")

# What make-packages.cmake gives every format's launcher_package_<format>(), by name: ROW (the
# row's Debian name), ARCH (its architecture as the format names it), LAYOUT, OUTPUT (the
# package file to write), BUILD_DIR (the row's build), STAGE (a directory of the format's own
# to stage in), EPOCH, MANDIR and DOCDIR (as the install gives them, under its prefix), VERSION,
# SUMMARY, DESCRIPTION and NEWS (the texts above), MAINTAINER and HOMEPAGE. Each function reads
# them with cmake_parse_arguments(PARSE_ARGV 0 PREFIX "" "${LAUNCHER_PACKAGE_ARGUMENTS}" ""),
# then launcher_package_arguments_given(PREFIX).
set(LAUNCHER_PACKAGE_ARGUMENTS ROW ARCH LAYOUT OUTPUT BUILD_DIR STAGE EPOCH MANDIR DOCDIR VERSION
                               SUMMARY DESCRIPTION NEWS MAINTAINER HOMEPAGE)
function(launcher_package_arguments_given prefix)
  if(DEFINED ${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "packages: launcher_package_${prefix}() takes no "
                        "'${${prefix}_UNPARSED_ARGUMENTS}': its arguments are "
                        "${LAUNCHER_PACKAGE_ARGUMENTS}")
  endif()
  foreach(argument IN LISTS LAUNCHER_PACKAGE_ARGUMENTS)
    if(NOT DEFINED ${prefix}_${argument})
      message(FATAL_ERROR "packages: launcher_package_${prefix}() needs ${argument}, with a value")
    endif()
  endforeach()
endfunction()

foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
  set(maker "${CMAKE_CURRENT_LIST_DIR}/${format}/package.cmake")
  if(EXISTS "${maker}")
    include("${maker}")
  endif()
  if(NOT COMMAND launcher_package_${format})
    message(FATAL_ERROR "packages: packaging/formats.cmake names the format ${format}, but no "
                        "packaging/${format}/package.cmake defines launcher_package_${format}(): "
                        "write it, or remove the record")
  endif()
  launcher_package_format(${format} record)
  cmake_language(CALL launcher_package_${format}
    ROW ${ARCH} ARCH ${row_${format}_arch} LAYOUT ${record_layout}
    OUTPUT "${BUILD_DIR}/${row_${format}}" BUILD_DIR "${BUILD_DIR}" STAGE "${stage}/${format}"
    EPOCH ${EPOCH} MANDIR "${MANDIR}" DOCDIR "${DOCDIR}" VERSION ${LAUNCHER_VERSION}
    SUMMARY "${summary}" DESCRIPTION "${description}" NEWS "${news}"
    MAINTAINER "${LAUNCHER_MAINTAINER}" HOMEPAGE "${LAUNCHER_HOMEPAGE}")
  message(STATUS "packages: ${BUILD_DIR}/${row_${format}}")
endforeach()
