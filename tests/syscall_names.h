// SPDX-License-Identifier: MIT
// Names of the system calls the trace cares about, by the architecture that ptrace reports for
// the traced process (AUDIT_ARCH_*): the machine's own and, on x86-64, i386's.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace support
{

struct SyscallName {
    uint64_t number;
    const char *name;
};

// What ptrace and seccomp report for a process of this machine's own architecture.
uint32_t native_audit_arch();
// The calls of `audit_arch` that this machine's tracer can name; empty where it knows none.
std::span<const SyscallName> syscall_names(uint32_t audit_arch);
// The name of call `number`, or the number as text for a call not in the table.
std::string syscall_name(uint32_t audit_arch, uint64_t number);
// The width of a pointer in a process of `audit_arch`, in bytes.
unsigned pointer_size(uint32_t audit_arch);

} // namespace support
