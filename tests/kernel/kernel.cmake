# SPDX-License-Identifier: MIT
# The kernel tier: each of the table's kernels of a row (launcher_kernel) that apt has here
# boots the row's stub under qemu-system and runs cases.sh, as <arch>/Kernel/<flavour>, labelled
# <arch> and kernel. Beside the stub it proves, it boots the variants that the kernel must refuse:
# the stub linked for 4 KiB pages, on every kernel of a row whose alignment allows larger pages
# (it runs on a 4 KiB kernel and dies on one with larger pages), and a stub for Debian's default
# CPU of a row that has its own, on the board of the row's oldest CPU. Included by
# tests/CMakeLists.txt.
include(ExternalProject)

# _launcher_kernel_variant(ARCH VARIANT OUT): the stub of the row's build with LAUNCHER_VARIANT,
# built once a tree below arch/<arch>-<variant>/, as the release builds the row otherwise.
function(_launcher_kernel_variant arch variant out)
  set(dir "${PROJECT_BINARY_DIR}/arch/${arch}-${variant}")
  set(${out} "${dir}/launcher" PARENT_SCOPE)
  if(TARGET launcher-${arch}-${variant})
    return()
  endif()
  launcher_architecture(${arch} row)
  set(musl_root "")
  set(depends "")
  if(row_musl_source)
    set(musl_root "${PROJECT_BINARY_DIR}/musl/${arch}")
    set(depends DEPENDS musl-${arch})
  endif()
  ExternalProject_Add(launcher-${arch}-${variant} ${depends}
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${dir}"
    PREFIX "${PROJECT_BINARY_DIR}/arch/.${arch}-${variant}"
    CMAKE_ARGS --toolchain "${PROJECT_SOURCE_DIR}/cmake/cross.cmake" -DLAUNCHER_ARCH=${arch}
               -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_LIBC=musl -DLAUNCHER_BUILD_TESTS=OFF
               -DLAUNCHER_BUILD_BENCH=OFF -DLAUNCHER_INSTALL=OFF -DLAUNCHER_VARIANT=${variant}
               -DLAUNCHER_MUSL_ROOT=${musl_root}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${dir}" --target launcher
    BUILD_BYPRODUCTS "${dir}/launcher"
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)
  add_dependencies(launcher_tests launcher-${arch}-${variant})
endfunction()

# _launcher_kernel_test(ARCH NAME STUB VARIANT EXPECT KERNEL): one boot of the kernel of id
# KERNEL, as a ctest case.
function(_launcher_kernel_test arch name stub variant expect kernel)
  string(REPLACE "/" "-" work "${name}") # a variant's directory lies beside its kernel's
  launcher_kernel_boot(${kernel} boot)
  add_test(NAME ${arch}/Kernel/${name}
           COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/kernel/boot.sh" arch=${arch} stub=${stub}
                   variant=${variant} expect=${expect} images=${boot_images}
                   busybox=${boot_busybox} debarch=${boot_debarch} qemu=${boot_binary}
                   qemu_package=${boot_qemu_package} machine=${boot_machine} cpu=${boot_cpu}
                   memory=${boot_memory} console=${boot_console} dtb=${boot_dtb}
                   append=${boot_append} work=${CMAKE_CURRENT_BINARY_DIR}/kernel/${arch}/${work})
  set_tests_properties(${arch}/Kernel/${name} PROPERTIES LABELS "${arch};kernel"
                       SKIP_RETURN_CODE 77 TIMEOUT 600)
endfunction()

# launcher_kernel_tests(ARCH STUB): the row's kernel cases, or one line saying why it has none.
function(launcher_kernel_tests arch stub)
  launcher_kernels(${arch} kernels lacked)
  foreach(kernel IN LISTS lacked)
    message(STATUS "kernel tier: ${arch}'s kernel ${kernel} left out: this "
                   "machine's apt has none of it, or no qemu-system to boot it")
  endforeach()
  if(NOT kernels AND NOT lacked)
    message(STATUS "kernel tier: ${arch} left out: the kernel table names no "
                   "Debian kernel that boots it (cmake/architectures.cmake says why)")
  endif()
  launcher_architecture(${arch} row)
  foreach(kernel IN LISTS kernels)
    launcher_kernel_boot(${kernel} boot)
    string(REGEX REPLACE "^linux-image-([0-9.]+-)?" "" flavour "${boot_package}")
    _launcher_kernel_test(${arch} ${flavour} "${stub}" "" pass ${kernel})
    if(row_align GREATER 0x1000)
      _launcher_kernel_variant(${arch} 4k variant)
      _launcher_kernel_test(${arch} ${flavour}/4KiBAligned "${variant}" 4k fail-above-4k ${kernel})
    endif()
    if(row_own AND boot_cpu STREQUAL row_oldest)
      _launcher_kernel_variant(${arch} baseline variant)
      _launcher_kernel_test(${arch} ${flavour}/DebianBaseline "${variant}" baseline fail ${kernel})
    endif()
  endforeach()
endfunction()

# Nothing skips where it must not: under LAUNCHER_TESTS_FAIL_SKIPS=1, a kernel that apt cannot
# fetch and a qemu-system that is not installed each fail the boot, naming the package.
add_test(NAME Kernel/MissingKernelOrEmulatorFailsUnderFailSkips
         COMMAND bash -c [==[boot=$1 stub=$2 work=$3
status=0
while read -r what package qemu; do
    said=$(LAUNCHER_TESTS_FAIL_SKIPS=1 bash "$boot" arch=amd64 stub="$stub" images="$package" \
        busybox=0 cache="$work/cache" debarch=amd64 qemu="$qemu" qemu_package=qemu-system-nothing \
        machine=pc cpu=- memory=64 console=ttyS0 work="$work" 2>&1)
    code=$?
    want=${package%=*}
    [ "$what" = emulator ] && want=qemu-system-nothing
    if [ "$code" -ne 1 ] || [[ $said != *"$want"* ]]; then
        echo "a missing $what gave status $code: $said"
        status=1
    else
        echo "[ kernel ] a missing $what fails: $said"
    fi
done <<'CASES'
kernel linux-image-no-such-flavour=1.0 x86_64
emulator linux-image-amd64=1.0 no-such-machine
CASES
exit $status]==] sh "${CMAKE_CURRENT_SOURCE_DIR}/kernel/boot.sh" "$<TARGET_FILE:launcher>"
                 "${CMAKE_CURRENT_BINARY_DIR}/kernel/missing")
set_tests_properties(Kernel/MissingKernelOrEmulatorFailsUnderFailSkips PROPERTIES LABELS kernel)
