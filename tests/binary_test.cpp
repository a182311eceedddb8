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
    uint64_t type, flags, align, offset, vaddr, filesz, memsz;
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
                                    elf.word(at + (w ? 16 : 8)), elf.word(at + (w ? 32 : 16)),
                                    elf.word(at + (w ? 40 : 20))});
    }
    return headers;
}

// The row's elf line, and the LOAD alignment it asks for.
struct Expected {
    support::ElfKind kind;
    uint64_t align = 0;
};

Expected expected_of(const support::UnderTest &row)
{
    const Expected expected{support::elf_kind(row.elf), std::stoull(row.align, nullptr, 0)};
    if (expected.align == 0)
        throw std::runtime_error("the test configuration has no usable align: " + row.align);
    return expected;
}

TEST(Binary, IsAStaticExecutableOfItsArchitectureWithNoInterpreterAndWXorX)
{
    const support::UnderTest &row = support::under_test();
    const Expected expected = expected_of(row);
    const ElfImage elf(support::read_file(row.launcher));
    const Headers headers = read_headers(elf);

    EXPECT_EQ(elf.wide() ? 64U : 32U, expected.kind.bits);
    EXPECT_EQ(elf.big_endian(), expected.kind.big_endian);
    EXPECT_EQ(headers.machine, expected.kind.machine);
    EXPECT_EQ(headers.flags & expected.kind.flags_mask, expected.kind.flags_value)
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

// A symbol of a symbol table: its name, value and size.
struct Symbol {
    std::string name;
    uint64_t value, size;
};

// The symbols and relocations of an unstripped link, enough to find a function by name and
// what it refers to.
struct Linked {
    std::vector<Symbol> symbols;
    // For each relocation in code: where it applies and the symbol it names.
    std::vector<std::pair<uint64_t, std::string>> references;
};

// What the symbols and relocations are found by in a section header.
struct Section {
    uint64_t type, offset, size, link, entsize;
};

std::vector<Section> read_sections(const ElfImage &elf)
{
    const bool w = elf.wide();
    const uint64_t shoff = elf.word(w ? 40 : 32);
    const uint64_t shentsize = elf.field(w ? 58 : 46, 2);
    const uint64_t shnum = elf.field(w ? 60 : 48, 2);
    std::vector<Section> sections;
    for (uint64_t i = 0; i < shnum; ++i) {
        const size_t at = shoff + i * shentsize;
        sections.push_back({elf.field(at + 4, 4), elf.word(at + (w ? 24 : 16)),
                            elf.word(at + (w ? 32 : 20)), elf.field(at + (w ? 40 : 24), 4),
                            elf.word(at + (w ? 56 : 36))});
    }
    return sections;
}

// The string at `offset` in the string table `table`.
std::string string_at(const ElfImage &elf, const Section &table, uint64_t offset)
{
    std::string text;
    for (uint64_t at = table.offset + offset; elf.byte(at) != 0; ++at)
        text += static_cast<char>(elf.byte(at));
    return text;
}

// The symbols of the symbol table `table`, by their index in it, named from `names`, the string
// table it links to.
std::vector<Symbol> read_symbols(const ElfImage &elf, const Section &table, const Section &names)
{
    const bool w = elf.wide();
    std::vector<Symbol> symbols;
    for (uint64_t at = table.offset; at < table.offset + table.size; at += table.entsize) {
        // ELF64 puts st_name, st_info, st_other, st_shndx before st_value and st_size.
        symbols.push_back({string_at(elf, names, elf.field(at, 4)), elf.word(at + (w ? 8 : 4)),
                           elf.word(at + (w ? 16 : 8))});
    }
    return symbols;
}

// Adds to `references`, for each relocation of `section`, where it applies and the name of the
// symbol of `symbols`, the table it links to, that it names.
void read_references(const ElfImage &elf, uint64_t machine, const Section &section,
                     const std::vector<Symbol> &symbols,
                     std::vector<std::pair<uint64_t, std::string>> &references)
{
    const bool w = elf.wide();
    for (uint64_t at = section.offset; at < section.offset + section.size; at += section.entsize) {
        // r_info: the symbol in its high bits; MIPS's ELF64 gives it a word of its own.
        uint64_t index = w ? elf.field(at + 8, 8) >> 32 : elf.field(at + 4, 4) >> 8;
        if (w && machine == EM_MIPS)
            index = elf.field(at + 8, 4);
        if (index < symbols.size())
            references.emplace_back(elf.word(at), symbols[index].name);
    }
}

Linked read_linked(const ElfImage &elf, uint64_t machine)
{
    const std::vector<Section> sections = read_sections(elf);
    // Every symbol table's symbols, by their index in it.
    std::vector<std::vector<Symbol>> tables(sections.size());
    Linked linked;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].type != SHT_SYMTAB || sections[i].entsize == 0)
            continue;
        tables[i] = read_symbols(elf, sections[i], sections.at(sections[i].link));
        linked.symbols.insert(linked.symbols.end(), tables[i].begin(), tables[i].end());
    }
    for (const Section &section : sections) {
        if ((section.type == SHT_RELA || section.type == SHT_REL) && section.entsize != 0 &&
            !tables.at(section.link).empty())
            read_references(elf, machine, section, tables[section.link], linked.references);
    }
    return linked;
}

// The launcher's own function, as the unstripped copy of its link names it, and what it refers
// to. That copy must be the stub that ships but for its symbols: every segment loads the same
// bytes, but for the ELF headers that describe the sections.
struct OwnCode {
    ElfImage elf;
    Symbol function;
    std::vector<std::string> references;
};

// What a segment puts in memory from `from` bytes into it: its file bytes, then zeros.
std::string loaded(const ElfImage &elf, const Segment &segment, uint64_t from)
{
    std::string image = elf.bytes().substr(segment.offset, segment.filesz);
    image.resize(segment.memsz, '\0');
    return image.substr(std::min<uint64_t>(from, image.size()));
}

OwnCode own_code()
{
    const support::UnderTest &row = support::under_test();
    const ElfImage stub(support::read_file(row.launcher));
    ElfImage elf(support::read_file(row.unstripped));
    const Headers shipped = read_headers(stub), kept = read_headers(elf);
    if (shipped.segments.size() != kept.segments.size())
        throw std::runtime_error(row.unstripped + " has other segments than the stub");
    const uint64_t headers =
        elf.word(elf.wide() ? 32 : 28) + kept.segments.size() * elf.field(elf.wide() ? 54 : 42, 2);
    for (size_t i = 0; i < kept.segments.size(); ++i) {
        const Segment &a = shipped.segments[i], &b = kept.segments[i];
        const uint64_t from = a.offset == 0 ? headers : 0;
        if (a.type == PT_LOAD &&
            (a.vaddr != b.vaddr || loaded(stub, a, from) != loaded(elf, b, from)))
            throw std::runtime_error(row.unstripped + " loads other bytes than the stub");
    }
    const Linked linked = read_linked(elf, kept.machine);
    Symbol function{};
    for (const Symbol &symbol : linked.symbols)
        if (symbol.name == "main")
            function = symbol;
    if (function.size == 0)
        throw std::runtime_error(row.unstripped + " names no function main");
    std::vector<std::string> references;
    for (const auto &[where, name] : linked.references)
        if (where >= function.value && where < function.value + function.size)
            references.push_back(name);
    return {std::move(elf), function, references};
}

// The bytes of a function, found through the program headers that load it.
std::string_view code_of(const ElfImage &elf, const Symbol &function)
{
    for (const Segment &segment : read_headers(elf).segments)
        if (segment.type == PT_LOAD && function.value >= segment.vaddr &&
            function.value + function.size <= segment.vaddr + segment.filesz)
            return std::string_view(elf.bytes())
                .substr(segment.offset + (function.value - segment.vaddr), function.size);
    throw std::runtime_error("no segment loads " + function.name);
}

bool contains(std::string_view code, std::string_view pattern)
{
    for (size_t at = 0; at + pattern.size() <= code.size(); ++at) {
        size_t i = 0;
        while (i < pattern.size() && (pattern[i] == '?' || pattern[i] == code[at + i]))
            ++i;
        if (i == pattern.size())
            return true;
    }
    return false;
}

// What docs/architectures.md claims of the stack protector, checked in our own function: it
// calls the failure handler, and where the ABI keeps the canary in a variable (ARM, AArch64,
// MIPS) it reads that variable; on x86 it reads the canary from the thread's own block instead,
// at the fixed place %fs:0x28 or %gs:0x14, and checks it against it.
TEST(Binary, OurFunctionLoadsAndChecksTheStackCanary)
{
    using namespace std::string_view_literals;
    const Expected expected = expected_of(support::under_test());
    const OwnCode own = own_code();
    const auto refers_to = [&own](std::initializer_list<std::string_view> names) {
        for (const std::string &name : own.references)
            for (const std::string_view wanted : names)
                if (name == wanted)
                    return true;
        return false;
    };
    std::string named;
    for (const std::string &name : own.references)
        named += ' ' + name;
    EXPECT_TRUE(refers_to({"__stack_chk_fail", "__stack_chk_fail_local"})) << named;
    if (expected.kind.machine == EM_ARM || expected.kind.machine == EM_AARCH64 ||
        expected.kind.machine == EM_MIPS) {
        EXPECT_TRUE(refers_to({"__stack_chk_guard"})) << named;
    }
    const std::string_view code = code_of(own.elf, own.function);
    if (expected.kind.machine == EM_X86_64) {
        EXPECT_TRUE(contains(code, "\x64\x48\x8b?\x25\x28\0\0\0"sv));
        EXPECT_TRUE(contains(code, "\x64\x48\x2b?\x25\x28\0\0\0"sv) ||
                    contains(code, "\x64\x48\x33?\x25\x28\0\0\0"sv));
    } else if (expected.kind.machine == EM_386) {
        EXPECT_TRUE(contains(code, "\x65\xa1\x14\0\0\0"sv) ||
                    contains(code, "\x65\x8b?\x14\0\0\0"sv));
        EXPECT_TRUE(contains(code, "\x65\x2b?\x14\0\0\0"sv) ||
                    contains(code, "\x65\x33?\x14\0\0\0"sv));
    }
}

// x86 only, where -fcf-protection marks branch targets: our function starts with endbr, and the
// stub claims no IBT or SHSTK in a property note, since the C library's start-up objects are not
// marked and the link drops the marking, as docs/architectures.md says.
TEST(Binary, OurFunctionStartsWithABranchTargetMarkerAndNoIbtIsClaimed)
{
    using namespace std::string_view_literals;
    const Expected expected = expected_of(support::under_test());
    const OwnCode own = own_code();
    const std::string_view marker =
        expected.kind.machine == EM_X86_64 ? "\xf3\x0f\x1e\xfa"sv : "\xf3\x0f\x1e\xfb"sv;
    EXPECT_TRUE(code_of(own.elf, own.function).starts_with(marker));
    const ElfImage stub(support::read_file(support::launcher_path()));
    for (const Segment &segment : read_headers(stub).segments) {
        if (segment.type != PT_GNU_PROPERTY)
            continue;
        for (uint64_t at = segment.offset; at + 4 <= segment.offset + segment.filesz; at += 4) {
            EXPECT_NE(stub.field(at, 4), uint64_t{GNU_PROPERTY_X86_FEATURE_1_AND})
                << "a property note claims IBT or SHSTK";
        }
    }
}

} // namespace
