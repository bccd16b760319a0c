#pragma once

// Telling a page fault of the audio thread that the plug-in could have prevented (memory it
// allocated but never wrote, code it runs for the first time) from one the kernel made for its
// own reasons (it took pages away under memory pressure, moved them to compact memory or to
// another node, swapped them): where the thread faulted, and whether that page was in place
// before. A page the process had in place faults again only when the kernel took it away or
// moved it; one that was never in place faults because the process reaches it for the first
// time.

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvtest
{
// The kernel's own counts of the work that takes pages away from a process or moves them:
// reclaim, swapping, migration and compaction, huge-page splits and collapses, NUMA balancing.
// Their sum, whole system. While it does not move, no page of the process was taken away or
// moved, so a fault came from the process itself. Only where the system does not say where a
// thread faulted (PageFaultSampler) is this all there is to go by: on a machine whose kernel is
// always at such work it excuses every fault.
inline long kernelPageWork()
{
    static const char* const kCounters[] = {
        "pgscan_kswapd",    "pgscan_direct", "pgscan_khugepaged",  "pgscan_proactive",
        "pswpin",           "pswpout",       "pgmigrate_success",  "pgmigrate_fail",
        "compact_isolated", "thp_split_pmd", "thp_collapse_alloc", "numa_hint_faults"
    };
    std::ifstream in("/proc/vmstat");
    std::string name;
    long value = 0, sum = 0;
    while (in >> name >> value)
        for (const char* counter : kCounters)
            if (name == counter)
                sum += value;
    return sum;
}

// Which pages of the process were in place when it was made, read from /proc/self/pagemap for
// every mapping: present in its page tables, and in a writable mapping also its own (an anonymous
// page it wrote; not the shared zero page that reading untouched memory maps, nor a file's page
// not yet copied for writing: the first write to either faults). Off the audio thread: it reads
// files and allocates.
class ResidentPages
{
public:
    ResidentPages()
    {
        const long pageBytes = ::sysconf(_SC_PAGESIZE);
        page = pageBytes > 0 ? (uint64_t) pageBytes : 4096u;
        const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (pagemap < 0)
            return;
        std::ifstream maps("/proc/self/maps");
        std::string line;
        std::vector<uint64_t> entries(4096);
        while (std::getline(maps, line))
        {
            unsigned long long start = 0, end = 0;
            char perms[8] = {};
            if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, perms) != 3 || end <= start)
                continue;
            const bool writable = perms[1] == 'w';
            Mapping m;
            m.start = start;
            m.end = end;
            const uint64_t pages = (end - start) / page;
            m.present.assign((size_t) ((pages + 63) / 64), 0u);
            for (uint64_t done = 0; done < pages;)
            {
                const uint64_t n = std::min<uint64_t>(entries.size(), pages - done);
                const auto offset = (off_t) ((start / page + done) * sizeof(uint64_t));
                const ssize_t got = ::pread(pagemap, entries.data(), (size_t) n * sizeof(uint64_t), offset);
                if (got <= 0)
                    break;
                const uint64_t read = (uint64_t) got / sizeof(uint64_t);
                for (uint64_t i = 0; i < read; ++i)
                {
                    const uint64_t e = entries[(size_t) i];
                    const bool present = (e >> 63) & 1u;
                    const bool fileOrShared = (e >> 61) & 1u;
                    const bool exclusive = (e >> 56) & 1u;
                    if (present && (! writable || (exclusive && ! fileOrShared)))
                        m.present[(size_t) ((done + i) / 64)] |= uint64_t(1) << ((done + i) % 64);
                }
                done += read;
            }
            mappings.push_back(std::move(m));
        }
        ::close(pagemap);
        known = true;
    }

    // False where the system did not let the process read its page map.
    bool isKnown() const { return known; }

    bool wasInPlace(uint64_t address) const
    {
        for (const auto& m : mappings)
            if (address >= m.start && address < m.end)
            {
                const uint64_t index = (address - m.start) / page;
                return (m.present[(size_t) (index / 64)] >> (index % 64)) & 1u;
            }
        return false;
    }

private:
    struct Mapping
    {
        uint64_t start = 0, end = 0;
        std::vector<uint64_t> present; // a bit per page: in place
    };
    std::vector<Mapping> mappings;
    uint64_t page = 4096;
    bool known = false;
};

// Samples the page faults of the thread that opens it, with the address that faulted and the
// instruction that touched it, through the kernel's performance events, where the system
// allows a process to watch itself (a container may not). Reading them takes no system call
// and allocates nothing, so the audio thread reads them after each block.
class PageFaultSampler
{
public:
    struct Fault
    {
        uint64_t address = 0;
        uint64_t instruction = 0;
    };

    PageFaultSampler() = default;
    PageFaultSampler(const PageFaultSampler&) = delete;
    PageFaultSampler& operator=(const PageFaultSampler&) = delete;
    ~PageFaultSampler()
    {
        if (ring != nullptr)
            ::munmap(ring, ringBytes);
        if (fd >= 0)
            ::close(fd);
    }

    // On the thread to watch, before it plays. False where the system does not allow it.
    bool open()
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof(attr));
        attr.size = sizeof(attr);
        attr.type = PERF_TYPE_SOFTWARE;
        attr.config = PERF_COUNT_SW_PAGE_FAULTS;
        attr.sample_period = 1;
        attr.sample_type = PERF_SAMPLE_IP | PERF_SAMPLE_ADDR;
        attr.exclude_kernel = 1; // the thread's own faults, which a process may watch
        attr.exclude_hv = 1;
        fd = (int) ::syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
        if (fd < 0)
            return false;
        const long page = ::sysconf(_SC_PAGESIZE);
        ringBytes = size_t(page) * (1 + kDataPages);
        void* mapped = ::mmap(nullptr, ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED)
        {
            ::close(fd);
            fd = -1;
            return false;
        }
        ring = static_cast<perf_event_mmap_page*>(mapped);
        data = static_cast<const unsigned char*>(mapped) + page;
        dataBytes = size_t(page) * kDataPages;
        // In place before playing, so reading them faults nothing.
        for (size_t at = 0; at < ringBytes; at += size_t(page))
            (void) *(static_cast<volatile const unsigned char*>(mapped) + at);
        skip();
        return true;
    }

    // Hands the faults sampled since the last call to `each` (at most `most` of them; the rest
    // are dropped).
    template <typename Each> void take(int most, Each&& each)
    {
        if (ring == nullptr)
            return;
        const uint64_t head = __atomic_load_n(&ring->data_head, __ATOMIC_ACQUIRE);
        uint64_t tail = ring->data_tail;
        while (tail + sizeof(perf_event_header) <= head)
        {
            perf_event_header header;
            copyOut(tail, &header, sizeof(header));
            if (header.size < sizeof(header))
                break;
            if (header.type == PERF_RECORD_SAMPLE && most > 0)
            {
                uint64_t fields[2] = { 0, 0 }; // in the order of sample_type's bits: ip, addr
                copyOut(tail + sizeof(header), fields, sizeof(fields));
                each(Fault{ fields[1], fields[0] });
                --most;
            }
            tail += header.size;
        }
        __atomic_store_n(&ring->data_tail, head, __ATOMIC_RELEASE);
    }
    // Forgets what was sampled so far.
    void skip()
    {
        take(0, [](const Fault&) {});
    }

    // Where an address lies in the process: the mapping's file (or kind) and the offset in it,
    // as the kernel lists it now. For messages; off the audio thread.
    static std::string describe(uint64_t address)
    {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
        {
            unsigned long long start = 0, end = 0, offset = 0;
            char range[64] = {}, perms[8] = {};
            if (std::sscanf(line.c_str(), "%63s %7s %llx", range, perms, &offset) != 3
                || std::sscanf(range, "%llx-%llx", &start, &end) != 2)
                continue;
            if (address < start || address >= end)
                continue;
            std::istringstream fields(line);
            std::string skipped, path;
            for (int i = 0; i < 5; ++i)
                fields >> skipped;
            std::getline(fields, path);
            path.erase(0, path.find_first_not_of(' '));
            char text[64];
            std::snprintf(text, sizeof(text), "+0x%llx (%s)", (unsigned long long) (address - start + offset), perms);
            return (path.empty() ? std::string("anonymous memory") : path) + text;
        }
        return "nothing mapped";
    }

private:
    static constexpr size_t kDataPages = 16;

    void copyOut(uint64_t at, void* to, size_t size) const
    {
        auto* out = static_cast<unsigned char*>(to);
        for (size_t i = 0; i < size; ++i)
            out[i] = data[(at + i) % dataBytes];
    }

    int fd = -1;
    perf_event_mmap_page* ring = nullptr;
    size_t ringBytes = 0;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;
};
} // namespace orvtest
