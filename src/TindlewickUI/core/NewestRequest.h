#pragma once
#include <atomic>
#include <cstdint>

// The rule every background result obeys before it is applied on the GUI thread: it answers the newest
// request of its kind (an older request finishing last is dropped) and, where the caller carries one, the
// generation it was computed for is still the current one. Tickets are taken on the GUI thread; isNewest
// may be asked from any thread.
class NewestRequest {
public:
    // Starts a request and returns its ticket; every earlier ticket stops being the newest.
    uint64_t begin() { return ++latest_; }
    // Makes every ticket handed out so far stale, without starting a request.
    void invalidate() { ++latest_; }
    bool isNewest(uint64_t ticket) const { return ticket == latest_.load(); }
    bool shouldApply(uint64_t ticket, uint64_t carriedGeneration, uint64_t currentGeneration) const {
        return isNewest(ticket) && carriedGeneration == currentGeneration;
    }

private:
    std::atomic<uint64_t> latest_{0};
};
