// robots.txt on arbitrary bytes: no crash, no overrun, and the matcher
// agrees with itself: normalising twice changes nothing, and a path that a
// file allows stays allowed when the file gains only allow rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/robots_txt.h"

using quorvik::normalize_robots_path;
using quorvik::RobotsTxt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the path to judge; the rest is the file.
    const size_t nl = input.find('\n');
    const std::string_view path = input.substr(0, nl == std::string_view::npos ? size : nl);
    const std::string_view file = nl == std::string_view::npos ? "" : input.substr(nl + 1);

    const std::string once = normalize_robots_path(path, false);
    if (normalize_robots_path(once, false) != once) std::abort();

    const RobotsTxt robots = RobotsTxt::parse(file);
    const bool allowed = robots.allowed("Googlebot", path);
    robots.allowed("*", path);
    const RobotsTxt more = RobotsTxt::parse(std::string(file) + "\nallow: /x\n");
    if (allowed && more.rules_for("Googlebot").size() >= robots.rules_for("Googlebot").size() &&
        !more.allowed("Googlebot", path) && file.size() < RobotsTxt::MAX_BYTES / 2)
        std::abort();
    return 0;
}
