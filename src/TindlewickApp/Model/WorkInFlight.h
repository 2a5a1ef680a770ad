#pragma once
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

// Counts pieces of work that must finish before the process ends (removals from the disk): each holds a
// Ticket while it runs, and the program waits for none to be left once its event loop has ended.
// Thread-safe; tickets may be dropped on any thread.
class WorkInFlight {
public:
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Ticket& operator=(Ticket&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = other.owner_;
                other.owner_ = nullptr;
            }
            return *this;
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket() { release(); }

    private:
        friend class WorkInFlight;
        explicit Ticket(WorkInFlight* owner) : owner_(owner) {}
        void release() {
            if (owner_) owner_->end();
            owner_ = nullptr;
        }
        WorkInFlight* owner_ = nullptr;
    };

    // Starts a piece of work; it ends when the ticket is dropped. The WorkInFlight must outlive its tickets.
    [[nodiscard]] Ticket begin() {
        std::lock_guard lock(mutex_);
        ++running_;
        return Ticket(this);
    }

    size_t running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }

    // Blocks until no work is left.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
    }

private:
    void end() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable idle_;
    size_t running_ = 0;
};
