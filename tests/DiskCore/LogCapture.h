#pragma once
#include "util/Log.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Takes the core's warnings for as long as it lives, instead of stderr; gives the sink it replaced back.
class LogCapture {
public:
    LogCapture()
        : previous_(Log::setSink([this](Log::Area area, std::string_view text) {
              std::lock_guard lock(lock_);
              lines_.emplace_back(area, std::string(text));
          })) {}
    ~LogCapture() { Log::setSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::pair<Log::Area, std::string>> lines() const {
        std::lock_guard lock(lock_);
        return lines_;
    }
    // The texts warned in `area`.
    std::vector<std::string> in(Log::Area area) const {
        std::vector<std::string> out;
        for (const auto& [at, text] : lines())
            if (at == area) out.push_back(text);
        return out;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<Log::Area, std::string>> lines_;
    Log::Sink previous_;
};
