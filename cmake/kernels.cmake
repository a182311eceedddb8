# SPDX-License-Identifier: MIT
# The kernel table's records (cmake/architectures.cmake), and the kernel tier's facts for this
# machine: which of the table's kernels apt has for a row, and the qemu-system binary and package
# that boot each.
include_guard(GLOBAL)

# The fields of a kernel: those every kernel gives, and those one may leave out.
set(LAUNCHER_KERNEL_FIELDS PACKAGE DEBARCH QEMU MACHINE MEMORY CONSOLE)
set(LAUNCHER_KERNEL_OPTIONAL_FIELDS CPU DTB APPEND)
set(LAUNCHER_KERNELS "")

# launcher_kernel(ARCH FIELD VALUE...): a kernel of the table's row ARCH, and its fields. The
# rows come first: a kernel of no row is refused. A kernel's id is ARCH/<its number>.
function(launcher_kernel arch)
  list(LENGTH LAUNCHER_KERNELS number)
  math(EXPR number "${number} + 1")
  set(id ${arch}/${number})
  set(what "architectures.cmake: kernel ${number} (of row ${arch})")
  if(NOT arch IN_LIST LAUNCHER_ARCHITECTURES)
    message(FATAL_ERROR "${what}: the architecture table has no row ${arch}")
  endif()
  _launcher_record("${what}" "${LAUNCHER_KERNEL_FIELDS}" "${LAUNCHER_KERNEL_OPTIONAL_FIELDS}" ""
                   ${ARGN})
  foreach(name IN LISTS LAUNCHER_KERNEL_FIELDS LAUNCHER_KERNEL_OPTIONAL_FIELDS)
    set(_launcher_kernel_${id}_${name} "${field_${name}}" PARENT_SCOPE)
  endforeach()
  set(LAUNCHER_KERNELS ${LAUNCHER_KERNELS} ${id} PARENT_SCOPE)
endfunction()

# launcher_kernel_field(ID FIELD OUT): the kernel ID's FIELD as the table gives it; empty for an
# optional field that it leaves out.
function(launcher_kernel_field id field out)
  if(NOT id IN_LIST LAUNCHER_KERNELS)
    message(FATAL_ERROR "kernels.cmake: the kernel table has no kernel ${id}")
  endif()
  if(NOT field IN_LIST LAUNCHER_KERNEL_FIELDS AND NOT field IN_LIST LAUNCHER_KERNEL_OPTIONAL_FIELDS)
    list(JOIN LAUNCHER_KERNEL_FIELDS " " known)
    message(FATAL_ERROR "kernels.cmake: a kernel has no field ${field}; its fields are ${known} "
                        "${LAUNCHER_KERNEL_OPTIONAL_FIELDS}")
  endif()
  set(${out} "${_launcher_kernel_${id}_${field}}" PARENT_SCOPE)
endfunction()

# _launcher_kernel_name(PACKAGE DEBARCH OUT): PACKAGE as apt names it here: a foreign
# architecture's with its ":DEBARCH", this machine's own without.
function(_launcher_kernel_name package debarch out)
  launcher_host_architecture(host)
  if(NOT debarch STREQUAL host)
    set(package "${package}:${debarch}")
  endif()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()

# launcher_kernel_packages(OUT): every package that the kernel table names, as apt is asked of
# them (launcher_apt_candidate asks them in its one run).
function(launcher_kernel_packages out)
  set(packages "")
  foreach(id IN LISTS LAUNCHER_KERNELS)
    launcher_kernel_field(${id} PACKAGE alternatives)
    launcher_kernel_field(${id} DEBARCH debarch)
    launcher_kernel_field(${id} QEMU qemu)
    string(REPLACE "|" ";" alternatives "${alternatives}")
    foreach(package IN LISTS alternatives)
      _launcher_kernel_name(${package} ${debarch} package)
      list(APPEND packages ${package})
    endforeach()
    string(REGEX REPLACE "^[^=]*=" "" qemu "${qemu}")
    string(REPLACE "|" ";" qemu "${qemu}")
    list(APPEND packages ${qemu})
    _launcher_kernel_name(busybox-static ${debarch} busybox)
    list(APPEND packages ${busybox})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

# _launcher_first_candidate(ALTERNATIVES DEBARCH OUT): the first of the "|"-separated packages of
# DEBARCH that apt has a candidate of, or empty.
function(_launcher_first_candidate alternatives debarch out)
  string(REPLACE "|" ";" alternatives "${alternatives}")
  set(found "")
  foreach(package IN LISTS alternatives)
    _launcher_kernel_name(${package} ${debarch} asked)
    launcher_apt_candidate(${asked} version)
    if(version)
      set(found ${package})
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# _launcher_kernel_images(METAPACKAGE DEBARCH OUT): the kernel image packages that each version
# of the metapackage that apt has depends on, newest first, as "<package>=<version>" joined by
# ",": a mirror may lack the newest while it has the last point release's. Every metapackage of
# the table is shown in one run.
function(_launcher_kernel_images metapackage debarch out)
  get_property(shown GLOBAL PROPERTY _launcher_kernel_images SET)
  if(NOT shown)
    launcher_kernel_packages(packages)
    set(metapackages "")
    foreach(package IN LISTS packages)
      launcher_apt_candidate(${package} version)
      if(package MATCHES "^linux-image-" AND version)
        list(APPEND metapackages ${package})
      endif()
    endforeach()
    set(records "")
    if(metapackages)
      _launcher_apt_cache(records show ${metapackages})
    endif()
    string(REPLACE ";" "," records "${records}")
    string(REPLACE "\n\n" ";" records "${records}")
    set_property(GLOBAL PROPERTY _launcher_kernel_images "${records}")
  endif()
  get_property(records GLOBAL PROPERTY _launcher_kernel_images)
  set(images "")
  foreach(record IN LISTS records)
    if("\n${record}\n" MATCHES "\nPackage: ([^\n]+)\n" AND CMAKE_MATCH_1 STREQUAL metapackage
       AND "\n${record}\n" MATCHES "\nArchitecture: ${debarch}\n"
       AND "\n${record}\n" MATCHES "\nDepends: (linux-image-[^ ,]+) \\(= ([^)]+)\\)")
      list(APPEND images "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES images)
  list(JOIN images "," images)
  set(${out} "${images}" PARENT_SCOPE)
endfunction()

# launcher_kernel_boot(ID PREFIX): how the suite boots kernel ID here, in the caller's scope:
#   PREFIX_package  the first of its metapackages that apt has; empty where apt has none, or no
#                   qemu-system, image or busybox-static for it
#   PREFIX_images   the image packages of the metapackage, as _launcher_kernel_images gives them
#   PREFIX_busybox  the version of busybox-static:DEBARCH that apt has
#   PREFIX_binary PREFIX_qemu_package   qemu-system-<binary>, and the first of its packages that
#                   apt has
#   PREFIX_debarch PREFIX_machine PREFIX_memory PREFIX_console PREFIX_dtb PREFIX_append   its
#                   fields of those names
#   PREFIX_cpu      its CPU field, "-" for the machine's own
function(launcher_kernel_boot id prefix)
  foreach(field PACKAGE DEBARCH QEMU MACHINE CPU MEMORY CONSOLE DTB APPEND)
    string(TOLOWER ${field} key)
    launcher_kernel_field(${id} ${field} ${key})
  endforeach()
  if(NOT cpu)
    set(cpu -)
  endif()
  _launcher_first_candidate("${package}" ${debarch} package)
  string(REGEX MATCH "^[^=]*" binary "${qemu}")
  string(REGEX REPLACE "^[^=]*=" "" qemu_packages "${qemu}")
  launcher_host_architecture(host)
  _launcher_first_candidate("${qemu_packages}" ${host} qemu_package)
  set(images "")
  set(busybox "")
  if(package AND qemu_package)
    _launcher_kernel_images(${package} ${debarch} images)
    _launcher_kernel_name(busybox-static ${debarch} busybox)
    launcher_apt_candidate(${busybox} busybox)
  endif()
  if(NOT images OR NOT busybox)
    set(package "")
  endif()
  foreach(key package images busybox binary qemu_package debarch machine cpu memory console dtb
              append)
    set(${prefix}_${key} "${${key}}" PARENT_SCOPE)
  endforeach()
endfunction()

# launcher_kernels(ARCH OUT [LEFT_OUT]): the ids of the kernels of row ARCH that apt has here, as
# launcher_kernel_boot asks them; LEFT_OUT lists the table's kernels of the row that apt lacks,
# each as "<packages> (<debarch>)".
function(launcher_kernels arch out)
  set(kernels "")
  set(lacked "")
  foreach(id IN LISTS LAUNCHER_KERNELS)
    if(NOT id MATCHES "^${arch}/")
      continue()
    endif()
    launcher_kernel_boot(${id} kernel)
    if(kernel_package)
      list(APPEND kernels ${id})
    else()
      launcher_kernel_field(${id} PACKAGE alternatives)
      list(APPEND lacked "${alternatives} (${kernel_debarch})")
    endif()
  endforeach()
  set(${out} "${kernels}" PARENT_SCOPE)
  if(ARGV2)
    set(${ARGV2} "${lacked}" PARENT_SCOPE)
  endif()
endfunction()

# launcher_kernel_system_packages(OUT): the qemu-system packages that boot the kernels of the
# rows this machine builds.
function(launcher_kernel_system_packages out)
  launcher_built_architectures(built)
  set(packages "")
  foreach(arch IN LISTS built)
    launcher_kernels(${arch} kernels)
    foreach(id IN LISTS kernels)
      launcher_kernel_boot(${id} kernel)
      list(APPEND packages ${kernel_qemu_package})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${out} ${packages} PARENT_SCOPE)
endfunction()
