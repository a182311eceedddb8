// SPDX-License-Identifier: MIT
// The shipped file itself: a static executable of its row's architecture that the kernel can
// start with nothing else on the machine, no program interpreter and no shared library. The
// headers are read by hand, 32- or 64-bit in either byte order, so that one build of the suite
// checks every architecture's stub.
#include "support.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace
{

class ElfImage
{
  public:
    explicit ElfImage(std::string image) : image_(std::move(image))
    {
        if (image_.size() < EI_NIDENT || image_.compare(0, SELFMAG, ELFMAG) != 0)
            throw std::runtime_error("not an ELF file");
        wide_ = byte(EI_CLASS) == ELFCLASS64;
        big_ = byte(EI_DATA) == ELFDATA2MSB;
    }

    unsigned byte(size_t offset) const { return static_cast<unsigned char>(at(offset, 1)[0]); }
    // An unsigned field of `size` bytes (2, 4 or 8) at `offset`, in the file's byte order.
    uint64_t field(size_t offset, size_t size) const
    {
        const char *bytes = at(offset, size);
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint64_t{static_cast<unsigned char>(bytes[big_ ? size - 1 - i : i])}
                     << (8 * i);
        return value;
    }
    // A field whose size is that of an address: 4 bytes in ELF32, 8 in ELF64.
    uint64_t word(size_t offset) const { return field(offset, wide_ ? 8 : 4); }
    bool wide() const { return wide_; }
    bool big_endian() const { return big_; }
    size_t size() const { return image_.size(); }

  private:
    const char *at(size_t offset, size_t size) const
    {
        if (offset + size > image_.size())
            throw std::runtime_error("the ELF file is cut short");
        return image_.data() + offset;
    }

  public:
    const std::string &bytes() const { return image_; }

  private:
    std::string image_;
    bool wide_ = false;
    bool big_ = false;
};

struct Segment {
    uint64_t type, flags, align, offset, vaddr, filesz;
};

// The e_type, e_machine and e_flags and the program headers, at their ELF32 or ELF64 offsets.
struct Headers {
    uint64_t type, machine, flags;
    std::vector<Segment> segments;
};

Headers read_headers(const ElfImage &elf)
{
    const bool w = elf.wide();
    Headers headers{elf.field(16, 2), elf.field(18, 2), elf.field(w ? 48 : 36, 4), {}};
    const uint64_t phoff = elf.word(w ? 32 : 28);
    const uint64_t phentsize = elf.field(w ? 54 : 42, 2);
    const uint64_t phnum = elf.field(w ? 56 : 44, 2);
    if (phentsize != (w ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr)))
        throw std::runtime_error("unexpected program header size");
    for (uint64_t i = 0; i < phnum; ++i) {
        const size_t at = phoff + i * phentsize;
        // p_flags lies after p_type in ELF64, after p_memsz in ELF32.
        headers.segments.push_back({elf.field(at, 4), elf.field(at + (w ? 4 : 24), 4),
                                    elf.word(at + (w ? 48 : 28)), elf.word(at + (w ? 8 : 4)),
                                    elf.word(at + (w ? 16 : 8)), elf.word(at + (w ? 32 : 16))});
    }
    return headers;
}

// The row's "64 LSB 62" or "32 LSB 40 0x600=0x400": class, byte order, machine, and the
// e_flags bits that tell the ABI apart.
struct Expected {
    unsigned bits = 0;
    std::string order;
    uint64_t machine = 0, flags_mask = 0, flags_value = 0, align = 0;
};

Expected expected_of(const support::UnderTest &row)
{
    Expected expected;
    std::istringstream fields(row.elf);
    std::string flags;
    fields >> expected.bits >> expected.order >> expected.machine >> flags;
    if (!flags.empty()) {
        const size_t equals = flags.find('=');
        expected.flags_mask = std::stoull(flags.substr(0, equals), nullptr, 0);
        expected.flags_value = std::stoull(flags.substr(equals + 1), nullptr, 0);
    }
    expected.align = std::stoull(row.align, nullptr, 0);
    if (expected.bits == 0 || expected.machine == 0 || expected.align == 0)
        throw std::runtime_error("the test configuration has no usable elf or align: " + row.elf);
    return expected;
}

TEST(Binary, IsAStaticExecutableOfItsArchitectureWithNoInterpreterAndWXorX)
{
    const support::UnderTest &row = support::under_test();
    const Expected expected = expected_of(row);
    const ElfImage elf(support::read_file(row.launcher));
    const Headers headers = read_headers(elf);

    EXPECT_EQ(elf.wide() ? 64U : 32U, expected.bits);
    EXPECT_EQ(elf.big_endian() ? "MSB" : "LSB", expected.order);
    EXPECT_EQ(headers.machine, expected.machine);
    EXPECT_EQ(headers.flags & expected.flags_mask, expected.flags_value)
        << std::hex << "e_flags 0x" << headers.flags;
    EXPECT_EQ(headers.type, ET_EXEC);
    bool stack_not_executable = false;
    int loads = 0;
    for (size_t i = 0; i < headers.segments.size(); ++i) {
        const Segment &segment = headers.segments[i];
        EXPECT_NE(segment.type, PT_INTERP) << "program header " << i;
        EXPECT_NE(segment.type, PT_DYNAMIC) << "program header " << i;
        if (segment.type == PT_LOAD) {
            ++loads;
            EXPECT_FALSE((segment.flags & PF_W) && (segment.flags & PF_X))
                << "program header " << i << " is both writable and executable";
            // Every kernel of the architecture must be able to map it, whatever its page size.
            EXPECT_GE(segment.align, expected.align) << "program header " << i;
        }
        if (segment.type == PT_GNU_STACK)
            stack_not_executable = (segment.flags & PF_X) == 0;
    }
    EXPECT_TRUE(stack_not_executable);
    if (row.libc == "musl") {
        // Code with the read-only data, and the data: each start maps no more.
        EXPECT_EQ(loads, 2);
        // Users copy it into every deployment: the stripped musl build stays within 16 KiB.
        std::cout << "[ size     ] " << elf.size() << " bytes (" << row.arch << ")\n";
        EXPECT_LE(elf.size(), 16384U);
    }
}

// Whether `code` holds `pattern` at `at`, where '?' in the pattern matches any byte.
bool matches(std::string_view code, size_t at, std::string_view pattern)
{
    if (at + pattern.size() > code.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != code[at + i])
            return false;
    return true;
}

bool contains(std::string_view code, std::initializer_list<std::string_view> patterns)
{
    for (size_t at = 0; at < code.size(); ++at)
        for (const std::string_view pattern : patterns)
            if (matches(code, at, pattern))
                return true;
    return false;
}

// What the README claims of the hardening, checked in our own function: the one that names
// "/proc/self/exe", from the branch-target marker at its entry to its first return, and no
// marking that would make the kernel enforce branch targets. On x86
// the stack protector's canary lives at a fixed place (%fs:0x28, %gs:0x14), so its load and its
// check can be read in the code; other architectures load it from a variable that a stripped
// file does not name.
TEST(Binary, OurCodeCarriesTheCanaryChecksAndBranchTargetMarkersButNoIbtMarking)
{
    using namespace std::string_view_literals;
    const support::UnderTest &row = support::under_test();
    const Expected expected = expected_of(row);
    if (expected.machine != EM_X86_64 && expected.machine != EM_386)
        GTEST_SKIP() << "the canary is read from the code on x86 only";
    const bool wide = expected.machine == EM_X86_64;
    const ElfImage elf(support::read_file(row.launcher));
    const Headers headers = read_headers(elf);
    const std::string_view image = elf.bytes();

    const size_t literal = image.find("/proc/self/exe\0"sv);
    ASSERT_NE(literal, std::string_view::npos);
    uint64_t address = 0;
    for (const Segment &segment : headers.segments) {
        // The C library's start-up objects are not marked, so the link drops the IBT and SHSTK
        // marking, as the README says: no property note may claim it.
        if (segment.type == PT_GNU_PROPERTY) {
            for (uint64_t at = segment.offset; at + 4 <= segment.offset + segment.filesz; at += 4) {
                EXPECT_NE(elf.field(at, 4), uint64_t{GNU_PROPERTY_X86_FEATURE_1_AND})
                    << "a property note claims IBT or SHSTK";
            }
        }
        if (segment.type == PT_LOAD && literal >= segment.offset &&
            literal < segment.offset + segment.filesz)
            address = segment.vaddr + (literal - segment.offset);
    }
    ASSERT_NE(address, 0U);
    std::string little(4, '\0'); // the literal's address as an instruction's operand
    for (size_t i = 0; i < 4; ++i)
        little[i] = static_cast<char>(address >> (8 * i));
    const std::string_view marker = wide ? "\xf3\x0f\x1e\xfa"sv : "\xf3\x0f\x1e\xfb"sv;
    const auto load = wide
                          ? std::initializer_list<std::string_view>{"\x64\x48\x8b?\x25\x28\0\0\0"sv}
                          : std::initializer_list<std::string_view>{"\x65\xa1\x14\0\0\0"sv,
                                                                    "\x65\x8b?\x14\0\0\0"sv};
    const auto check =
        wide ? std::initializer_list<std::string_view>{"\x64\x48\x2b?\x25\x28\0\0\0"sv,
                                                       "\x64\x48\x33?\x25\x28\0\0\0"sv}
             : std::initializer_list<std::string_view>{"\x65\x2b?\x14\0\0\0"sv,
                                                       "\x65\x33?\x14\0\0\0"sv};
    // A C library may read the same link, and share the literal: one of the functions that take
    // its address must be ours, marked and guarded.
    bool found = false;
    for (size_t use = image.find(little); use != std::string_view::npos && !found;
         use = image.find(little, use + 1)) {
        // Taken as the first argument: mov $literal,%edi on x86-64, push $literal on i386.
        const size_t entry = image.rfind(marker, use);
        if (use == 0 || image[use - 1] != (wide ? '\xbf' : '\x68') ||
            entry == std::string_view::npos)
            continue;
        // To its first return: the canary is checked before it.
        const std::string_view function = image.substr(entry, image.find('\xc3', use) - entry);
        found = contains(function, load) && contains(function, check);
    }
    EXPECT_TRUE(found) << "no function that reads /proc/self/exe starts with endbr and loads and "
                          "checks the canary";
}

} // namespace
