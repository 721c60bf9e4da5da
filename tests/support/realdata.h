// The real third-party data beside the checkout (../shared/realdata), found through
// CALVORA_REALDATA, which every test gets from CTest. Tests skip when it is absent.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace realdata {

// Folder `sub` of the real data ("stl", "exocad", "esicup"), or empty when absent.
inline std::string dir(const std::string& sub)
{
    const char* root = std::getenv("CALVORA_REALDATA");
    if (!root || !*root) return {};
    std::filesystem::path d = std::filesystem::path(root) / sub;
    std::error_code ec;
    return std::filesystem::is_directory(d, ec) ? d.string() : std::string();
}

// Files of folder `sub` whose names end in `suffix`, sorted; empty when absent.
inline std::vector<std::string> files(const std::string& sub, const std::string& suffix)
{
    std::vector<std::string> out;
    const std::string d = dir(sub);
    if (d.empty()) return out;
    for (const auto& e : std::filesystem::directory_iterator(d)) {
        const std::string p = e.path().string();
        if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace realdata

// Skips the running test when the real data folder `sub` is absent.
#define REALDATA_OR_SKIP(sub)                                                           \
    do {                                                                                \
        if (realdata::dir(sub).empty())                                                 \
            GTEST_SKIP() << "real data ../shared/realdata/" << (sub) << " not available"; \
    } while (0)
