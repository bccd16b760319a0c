#include "processor/ResidentCode.h"

#if defined(__linux__)
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#endif

namespace orv
{
#if defined(__linux__)
namespace
{
// Where the bytes read go, so no compiler drops the reads (atomic: several threads map at once,
// the refresh threads of several instances and a preparing one).
std::atomic<unsigned> pagesRead{ 0 };

// The code and constant segments of one binary, found under the loader's lock and read after it,
// so a page that waits for the disk holds up no other thread's dlopen or unwinding.
struct Segments
{
    std::uintptr_t address = 0; // inside the binary wanted
    static constexpr int kMost = 16;
    std::uintptr_t start[kMost] = {}, end[kMost] = {};
    int count = 0;
};

int findSegmentsOfBinaryHolding(dl_phdr_info* info, std::size_t, void* data)
{
    auto& found = *static_cast<Segments*>(data);
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum && ! holds; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        holds = segment.p_type == PT_LOAD && found.address >= start && found.address - start < segment.p_memsz;
    }
    if (! holds)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && found.count < Segments::kMost; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Code and constants: pages of the file. Writable data is left alone (it is written
        // where it is used, and the kernel gives each page its own copy then).
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_R) == 0 || (segment.p_flags & PF_W) != 0)
            continue;
        found.start[found.count] = info->dlpi_addr + segment.p_vaddr;
        found.end[found.count] = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
        ++found.count;
    }
    return 1;
}

// One byte of a page, read as the processor reads it, not as a C++ object: a page holds the
// padding between objects too, which the address sanitizer marks as out of bounds of every one
// of them (a compiled load would be checked and stop the process). A read in assembly is never
// instrumented, by either compiler or any sanitizer; elsewhere the function asks to be left out.
#if defined(__x86_64__) || defined(__aarch64__)
unsigned readMappedByte(std::uintptr_t at)
{
    unsigned byte;
#if defined(__x86_64__)
    asm volatile("movzbl (%1), %0" : "=r"(byte) : "r"(at));
#else
    asm volatile("ldrb %w0, [%1]" : "=r"(byte) : "r"(at));
#endif
    return byte;
}
#else
__attribute__((noinline, no_sanitize_address)) unsigned readMappedByte(std::uintptr_t at)
{
    return *reinterpret_cast<const volatile unsigned char*>(at);
}
#endif
} // namespace
#endif

void mapOwnCode()
{
#if defined(__linux__)
    Segments found;
    found.address = reinterpret_cast<std::uintptr_t>(&mapOwnCode);
    dl_iterate_phdr(&findSegmentsOfBinaryHolding, &found);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = pageSize > 0 ? std::uintptr_t(pageSize) : 4096;
    unsigned sum = 0;
    for (int i = 0; i < found.count; ++i)
        for (std::uintptr_t at = found.start[i] / page * page; at < found.end[i]; at += page)
            sum += readMappedByte(at);
    pagesRead.store(sum, std::memory_order_relaxed);
#endif
}
} // namespace orv
