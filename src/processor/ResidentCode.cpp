#include "processor/ResidentCode.h"

#if defined(__linux__)
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#endif

namespace orv
{
#if defined(__linux__)
namespace
{
// Where the bytes read go, so no compiler drops the reads.
volatile unsigned pagesRead = 0;

int mapSegmentsOfBinaryHolding(dl_phdr_info* info, std::size_t, void* data)
{
    const auto address = *static_cast<const std::uintptr_t*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && ! holds; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        holds = segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz;
    }
    if (! holds)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = pageSize > 0 ? std::uintptr_t(pageSize) : 4096;
    unsigned sum = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Code and constants: pages of the file. Writable data is left alone (it is written
        // where it is used, and the kernel gives each page its own copy then).
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0 || (segment.p_flags & PF_W) != 0)
            continue;
        const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr) / page * page;
        const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
        for (std::uintptr_t at = start; at < end; at += page)
            sum += *reinterpret_cast<const volatile unsigned char*>(at);
    }
    pagesRead = sum;
    return 1;
}
} // namespace
#endif

void mapOwnCode()
{
#if defined(__linux__)
    std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&mapOwnCode);
    dl_iterate_phdr(&mapSegmentsOfBinaryHolding, &address);
#endif
}
} // namespace orv
