// Shared ground for the tests of what the installation ships: its folders,
// every page of its help, and a small check that a page is well-formed.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace content
{

namespace fs = std::filesystem;

// The staged installation folder of this build.
inline fs::path installDir()
{
    return fs::path(SDX_DATA_STAGE_DIR);
}

inline std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every ".html" file below the Help folder, sorted.
inline std::vector<fs::path> helpPages()
{
    std::vector<fs::path> pages;
    for (const auto& e : fs::recursive_directory_iterator(installDir() / "Help"))
        if (e.is_regular_file() && e.path().extension() == ".html")
            pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// A relative link as a path: the fragment dropped and %XX escapes decoded.
inline std::string decodeTarget(std::string target)
{
    target = target.substr(0, target.find('#'));
    std::string out;
    for (size_t i = 0; i < target.size(); ++i)
    {
        if (target[i] == '%' && i + 2 < target.size())
        {
            out += static_cast<char>(std::stoi(target.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += target[i];
    }
    return out;
}

} // namespace content
