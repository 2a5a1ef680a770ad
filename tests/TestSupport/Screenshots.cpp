/*
 * Builds the path even when creating its folder fails, since that error is swallowed.
 */
#include "Screenshots.h"

#include <filesystem>

std::string screenshotPath(const std::string& fileName) {
    const std::filesystem::path dir(TINDLEWICK_SCREENSHOT_DIR);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / fileName).string();
}
