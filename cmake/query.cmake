# SPDX-License-Identifier: MIT
# The table's answers to `cmake [-DLAUNCHER_PRINT=QUESTION] -P cmake/architectures.cmake`, which
# hands on to this file, one a line, each a plain value or key=value. `cmake -P
# cmake/query.cmake` lists the questions, from the list below that also picks each answer: a
# question is answered by the function _launcher_answer_<question>.
include_guard(GLOBAL)

# Each question, then what it answers; "-" is the question asked with no LAUNCHER_PRINT.
set(_launcher_questions
  "-|every row's Debian name"
  "built|the rows this machine's Debian builds"
  "version|the project's version"
  "packages-build|the Debian packages that build it here"
  "packages-test|the Debian packages that test it and check its packages"
  "packages-release|the Debian packages that make a release directory"
  "packages-cross|the Debian packages that build and run the foreign rows, and boot each row's kernels"
  "deb-src|the deb-src entries, in deb822 form, of the Debian sources apt uses here"
  "files|every package file of a release"
  "formats|each package format and its install layout, format=layout"
  "release|the release's own names, key=value"
  "row|row LAUNCHER_ARCH (-DLAUNCHER_ARCH=A): its fields, triplets, package files and each layout's paths")

function(_launcher_answer_- out)
  set(${out} ${LAUNCHER_ARCHITECTURES} PARENT_SCOPE)
endfunction()

function(_launcher_answer_built out)
  launcher_built_architectures(lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_version out)
  set(${out} ${LAUNCHER_VERSION} PARENT_SCOPE)
endfunction()

function(_launcher_answer_packages-build out)
  set(${out} ${LAUNCHER_PACKAGES_BUILD} PARENT_SCOPE)
endfunction()

function(_launcher_answer_packages-test out)
  set(${out} ${LAUNCHER_PACKAGES_TEST} PARENT_SCOPE)
endfunction()

function(_launcher_answer_packages-release out)
  set(${out} ${LAUNCHER_PACKAGES_RELEASE} PARENT_SCOPE)
endfunction()

function(_launcher_answer_deb-src out)
  launcher_deb_src(lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_packages-cross out)
  launcher_emulation_packages(lines)
  launcher_host_architecture(host)
  launcher_built_architectures(built)
  foreach(arch IN LISTS built)
    if(NOT arch STREQUAL host)
      launcher_architecture(${arch} row)
      if(NOT row_gnu)
        message(FATAL_ERROR "architectures.cmake: the cross packages are named by "
                            "dpkg-architecture: install the Debian package dpkg-dev")
      endif()
      list(APPEND lines ${row_packages})
    endif()
  endforeach()
  launcher_kernel_system_packages(system)
  list(APPEND lines ${system})
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_files out)
  set(lines "")
  foreach(arch IN LISTS LAUNCHER_ARCHITECTURES)
    launcher_architecture(${arch} row)
    list(APPEND lines ${row_package_files})
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_formats out)
  set(lines "")
  foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS)
    launcher_package_format(${format} record)
    list(APPEND lines "${format}=${record_layout}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_release out)
  set(${out} "keyring=${LAUNCHER_KEYRING}" "image_archive=${LAUNCHER_IMAGE_ARCHIVE}"
             "suite=${LAUNCHER_APT_SUITE}" "url=${LAUNCHER_RELEASE_URL}" "image=${LAUNCHER_IMAGE}"
             "debian=${LAUNCHER_RELEASE_DEBIAN}" "rpm_key=${LAUNCHER_RPM_KEY}"
             "source_tarball=${LAUNCHER_SOURCE_TARBALL}" "maintainer=${LAUNCHER_MAINTAINER}"
             "homepage=${LAUNCHER_HOMEPAGE}" PARENT_SCOPE)
endfunction()

function(_launcher_answer_row out)
  if(NOT DEFINED LAUNCHER_ARCH)
    message(FATAL_ERROR "architectures.cmake: LAUNCHER_PRINT=row asks for one row: add "
                        "-DLAUNCHER_ARCH=A, A one of: ${LAUNCHER_ARCHITECTURES}")
  endif()
  launcher_architecture(${LAUNCHER_ARCH} row)
  set(lines "")
  foreach(key musl_dir musl_source built why qemu oldest align name image elf bits gnu multiarch
              cpu sbom vex openvex linkmap)
    list(APPEND lines "${key}=${row_${key}}")
  endforeach()
  foreach(format IN LISTS LAUNCHER_PACKAGE_FORMATS) # its package's name, by the format's
    list(APPEND lines "${format}=${row_${format}}")
  endforeach()
  launcher_emulator(${LAUNCHER_ARCH} emulator)
  foreach(list packages own images)
    list(JOIN row_${list} " " ${list})
  endforeach()
  list(APPEND lines "arch=${LAUNCHER_ARCH}" "packages=${packages}" "own=${own}"
                    "images=${images}" "emulator=${emulator}")
  foreach(layout IN LISTS LAUNCHER_LAYOUTS)
    launcher_layout(${LAUNCHER_ARCH} ${layout} paths)
    list(APPEND lines "${layout}_stubdir=${paths_stubdir}" "${layout}_libdir=${paths_libdir}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The questions as `cmake -P cmake/query.cmake` prints them: how to ask, then one a line.
function(_launcher_list_questions out)
  set(lines "Ask with: cmake [-DLAUNCHER_PRINT=QUESTION] -P cmake/architectures.cmake")
  foreach(question IN LISTS _launcher_questions)
    string(REGEX REPLACE "^([^|]*)\\|(.*)$" "\\1;\\2" question "${question}")
    list(GET question 0 name)
    list(GET question 1 answer)
    if(name STREQUAL "-")
      set(name "(none)")
    endif()
    string(LENGTH "${name}" length)
    math(EXPR pad "18 - ${length}")
    string(REPEAT " " ${pad} pad)
    list(APPEND lines "  ${name}${pad}${answer}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(_launcher_answer question out)
  set(names "")
  foreach(entry IN LISTS _launcher_questions)
    string(REGEX REPLACE "\\|.*" "" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  if(NOT question IN_LIST names)
    message(FATAL_ERROR "architectures.cmake: LAUNCHER_PRINT=${question} is no question of the "
                        "table's; `cmake -P cmake/query.cmake` lists them")
  endif()
  cmake_language(CALL _launcher_answer_${question} lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _launcher_list_questions(lines)
elseif(DEFINED LAUNCHER_PRINT)
  _launcher_answer("${LAUNCHER_PRINT}" lines)
else()
  _launcher_answer("-" lines)
endif()
list(JOIN lines "\n" text)
file(APPEND /dev/stdout "${text}\n")
