// The walk that maps this binary's code and constants before a chain is offered, judged by the
// kernel's own page table (/proc/self/pagemap): once the kernel has let go of those pages, every
// one of them is in place again when the walk returns. Under the address sanitizer the walk runs
// across the padding between objects, which that sanitizer reports were it a checked load.

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "processor/ResidentCode.h"

namespace
{
struct PageRange
{
    std::uintptr_t start = 0, end = 0; // page-aligned
};

// The program's read-only loaded segments, from the program headers the kernel handed it: the
// walk runs inside the test program, so these are the pages it must map.
std::vector<PageRange> readOnlySegmentsOfTheProgram(std::uintptr_t page)
{
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const auto count = int(getauxval(AT_PHNUM));
    std::uintptr_t bias = 0;
    for (int i = 0; i < count; ++i)
        if (headers[i].p_type == PT_PHDR)
            bias = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr;
    std::vector<PageRange> ranges;
    for (int i = 0; i < count; ++i)
        if (headers[i].p_type == PT_LOAD && (headers[i].p_flags & PF_W) == 0)
        {
            const std::uintptr_t start = bias + headers[i].p_vaddr;
            ranges.push_back({ start / page * page, (start + headers[i].p_memsz + page - 1) / page * page });
        }
    return ranges;
}

struct Residence
{
    long present = 0, pages = 0;
};

Residence residence(const std::vector<PageRange>& ranges, std::uintptr_t page)
{
    Residence counted;
    const int fd = ::open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0)
        return counted;
    for (const PageRange& range : ranges)
    {
        std::vector<std::uint64_t> entries((range.end - range.start) / page);
        const auto bytes = ssize_t(entries.size() * sizeof(std::uint64_t));
        if (::pread(fd, entries.data(), size_t(bytes), off_t(range.start / page * sizeof(std::uint64_t))) != bytes)
            continue;
        for (const std::uint64_t entry : entries)
            counted.present += (entry >> 63) & 1;
        counted.pages += long(entries.size());
    }
    ::close(fd);
    return counted;
}
} // namespace

TEST(ResidentCode, EveryCodeAndConstantPageIsMappedAgainAfterTheKernelLetItGo)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::vector<PageRange> ranges = readOnlySegmentsOfTheProgram(page);
    ASSERT_GE(ranges.size(), 2u) << "code and constants";

    // Dropped from the page table, not from memory: the next touch of a page maps it again.
    for (const PageRange& range : ranges)
        ASSERT_EQ(::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED), 0);
    const Residence before = residence(ranges, page);
    ASSERT_GT(before.pages, 1000) << "the pages of a program this size";
    // The code this test runs maps its own pages again (and their neighbours): most stay out, or
    // the check below could not see a page left out.
    ASSERT_LT(before.present, before.pages / 2);

    orv::mapOwnCode();
    const Residence after = residence(ranges, page);
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(after.present, after.pages);
}
