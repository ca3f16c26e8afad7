// The stand-in kernels running on this machine whose environment holds an entry ("NAME=value"),
// as their pids: a journey marks the kernels its quelmgui starts, to find, stop or count them.
#pragma once

#include <sys/types.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quelmgui_steps {

inline std::vector<pid_t> MarkedKernels(const std::string& entry)
{
    std::vector<pid_t> pids;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = process.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        std::ifstream comm(process.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Quelmmodel")
            continue;
        std::ifstream environ(process.path() / "environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (env.find(entry + '\0') != std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return pids;
}

} // namespace quelmgui_steps
