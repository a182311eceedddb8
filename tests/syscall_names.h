// SPDX-License-Identifier: MIT
// Names of the system calls the trace cares about, by the architecture that ptrace and seccomp
// report for a process (AUDIT_ARCH_*): the suite's own and, on x86-64, i386's.
#pragma once

#include "support.h"

#include <cstdint>
#include <span>
#include <string>

namespace support
{

struct SyscallName {
    uint64_t number;
    const char *name;
};

// What ptrace and seccomp report as the architecture of a process whose executable is of `kind`:
// its ELF machine, marked 64-bit and little-endian where it is, as the kernel's AUDIT_ARCH_*
// constants are made. (The ABIs the kernel tells apart by a convention bit besides, MIPS n32,
// are no row's.)
uint32_t audit_arch(const ElfKind &kind);
// That of the row under test, from its elf line.
uint32_t audit_arch_under_test();
// That of this suite's own process, from its own ELF header.
uint32_t own_audit_arch();
// The calls of `audit_arch` that this machine's tracer can name; empty where it knows none.
std::span<const SyscallName> syscall_names(uint32_t audit_arch);
// The name of call `number`, or the number as text for a call not in the table.
std::string syscall_name(uint32_t audit_arch, uint64_t number);
// The width of a pointer in a process of `audit_arch`, in bytes.
unsigned pointer_size(uint32_t audit_arch);

} // namespace support
