// SPDX-License-Identifier: MIT
// The shipped file itself: a static executable that the kernel can start with nothing else on
// the machine, no program interpreter and no shared library.
#include "support.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <iostream>

namespace
{

TEST(Binary, IsAStaticExecutableWithNoInterpreterNoDynamicSectionAndWXorX)
{
    const std::string image = support::read_file(support::launcher_path());
    ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    EXPECT_EQ(header.e_machine, LAUNCHER_AARCH64 ? EM_AARCH64 : EM_X86_64);
    EXPECT_EQ(header.e_type, ET_EXEC);
    ASSERT_EQ(header.e_phentsize, sizeof(Elf64_Phdr));
    ASSERT_GE(image.size(), header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr));
    bool stack_not_executable = false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, PT_INTERP) << "program header " << i;
        EXPECT_NE(segment.p_type, PT_DYNAMIC) << "program header " << i;
        if (segment.p_type == PT_LOAD) {
            EXPECT_FALSE((segment.p_flags & PF_W) && (segment.p_flags & PF_X))
                << "program header " << i << " is both writable and executable";
            // aarch64 kernels may use 4, 16 or 64 KiB pages; the segments must fit the largest.
            EXPECT_GE(segment.p_align, LAUNCHER_AARCH64 ? 0x10000U : 0x1000U)
                << "program header " << i;
        }
        if (segment.p_type == PT_GNU_STACK)
            stack_not_executable = (segment.p_flags & PF_X) == 0;
    }
    EXPECT_TRUE(stack_not_executable);
}

#if LAUNCHER_LIBC_MUSL
// Users copy it into every deployment: the stripped musl build stays within 16 KiB.
TEST(Binary, MuslBuildIsAtMost16KiB)
{
    const size_t size = support::read_file(support::launcher_path()).size();
    std::cout << "[ size     ] " << size << " bytes\n";
    EXPECT_LE(size, 16384U);
}
#endif

} // namespace
