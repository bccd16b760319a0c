#pragma once

// Names for the frames of a caught stack: the function, demangled, and its source line where the
// binary's debug information has them. The test programs export none of their own symbols, so
// the dynamic linker names only the libraries' frames; addr2line reads the rest from the
// binaries' debug information. It allocates and starts a program: never on the audio thread.

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace orvtest
{
inline std::string hexText(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long) value);
    return text;
}

inline std::string demangled(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable != nullptr ? readable : name;
    std::free(readable);
    return text;
}

// One name per frame, in order; "?" where nothing is mapped at it. The first frame is taken as
// the place itself, the others as return addresses, looked up one byte back (inside the call).
inline std::vector<std::string> frameNames(void* const* frames, int count)
{
    std::vector<std::string> names((size_t) (count > 0 ? count : 0));
    // Per binary, the frames in it with their addresses as its debug information counts them.
    std::map<std::string, std::vector<std::pair<size_t, uintptr_t>>> lookups;
    for (size_t f = 0; f < names.size(); ++f)
    {
        Dl_info info{};
        if (::dladdr(frames[f], &info) == 0 || info.dli_fbase == nullptr)
            continue;
        const auto at = (uintptr_t) frames[f] - (f > 0 ? 1u : 0u);
        if (info.dli_sname != nullptr && info.dli_saddr != nullptr)
            names[f] = demangled(info.dli_sname) + "+" + hexText(at - (uintptr_t) info.dli_saddr) + " ";
        // A position-independent binary is counted from where it was loaded; a fixed one is not.
        const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
        const auto inBinary = header->e_type == ET_EXEC ? at : at - (uintptr_t) info.dli_fbase;
        std::string path = info.dli_fname != nullptr ? info.dli_fname : "";
        // The program itself may be named as it was started, or not at all.
        if (path.empty() || path.find('/') == std::string::npos || ::access(path.c_str(), R_OK) != 0)
            path = "/proc/self/exe";
        names[f] += "(" + path + "+" + hexText(inBinary) + ")";
        lookups[path].emplace_back(f, inBinary);
    }
    for (const auto& [path, wanted] : lookups)
    {
        // The path goes to the shell quoted; one it cannot quote is left unread.
        if (path.find('\'') != std::string::npos)
            continue;
        std::string command = "addr2line -f -C -e '" + path + "'";
        for (const auto& entry : wanted)
            command += " " + hexText(entry.second);
        command += " 2>/dev/null";
        FILE* answer = ::popen(command.c_str(), "r");
        if (answer == nullptr)
            continue;
        // Two lines per address: the function, then its file and line ("??" where unknown).
        const auto readLine = [answer](std::string& line) {
            line.clear();
            for (int c; (c = std::fgetc(answer)) != EOF && c != '\n';)
                line += (char) c;
            return ! line.empty();
        };
        for (const auto& entry : wanted)
        {
            std::string function, place;
            if (! readLine(function) || ! readLine(place))
                break;
            if (function == "??")
                continue;
            const auto slash = place.rfind('/');
            names[entry.first] = function + " at " + (slash == std::string::npos ? place : place.substr(slash + 1))
                                 + " (" + path + "+" + hexText(entry.second) + ")";
        }
        ::pclose(answer);
    }
    for (auto& name : names)
        if (name.empty())
            name = "?";
    return names;
}
} // namespace orvtest
