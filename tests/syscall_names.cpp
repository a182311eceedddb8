// SPDX-License-Identifier: MIT
// The machine's own call numbers, from its <sys/syscall.h>.
#include "syscall_names.h"

#include <linux/audit.h>
#include <sys/syscall.h>

namespace support
{
namespace
{

const SyscallName native_names[] = {
#include "syscall_names.inc"
};

// What ptrace reports for a process of this machine's own architecture.
constexpr uint32_t native_arch =
#if defined(__x86_64__)
    AUDIT_ARCH_X86_64;
#elif defined(__i386__)
    AUDIT_ARCH_I386;
#elif defined(__aarch64__)
    AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
    AUDIT_ARCH_S390X;
#elif defined(__mips__) && _MIPS_SIM == _ABI64 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    AUDIT_ARCH_MIPSEL64;
#elif defined(__mips__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    AUDIT_ARCH_MIPSEL;
#else
    0;
#endif

} // namespace

// i386's numbers, where the machine runs i386 processes too (syscall_names_i386.cpp).
std::span<const SyscallName> i386_syscall_names();

uint32_t native_audit_arch()
{
    return native_arch;
}

std::span<const SyscallName> syscall_names(uint32_t audit_arch)
{
    if (audit_arch == native_arch)
        return native_names;
    if (audit_arch == AUDIT_ARCH_I386)
        return i386_syscall_names();
    return {};
}

std::string syscall_name(uint32_t audit_arch, uint64_t number)
{
    for (const SyscallName &call : syscall_names(audit_arch))
        if (call.number == number)
            return call.name;
    return std::to_string(number); // by number: not one the launcher should make
}

unsigned pointer_size(uint32_t audit_arch)
{
    return (audit_arch & __AUDIT_ARCH_64BIT) != 0 ? 8 : 4;
}

} // namespace support
