#pragma once
// What a user sees of a program: the X server's root window is read back (xcb_shm_get_image, or xcb_get_image
// where shared memory is missing) until the picture stops changing. Only RGB counts; the unused top byte of a
// 32-bit pixel is ignored.
// A read-back follows each report of the X server's DAMAGE extension on the root window: the server sends one
// when anything is drawn on the screen, so the screen is read back as soon as something was drawn there, and
// otherwise the server is left alone. A loop that read the whole screen back without pause (5 MB, about 600
// times a second) kept the single-threaded server busy, and every request of the program under test waited
// behind it: a program that talks more to the server was held back more than a user's server would hold it.
// With SCREEN_WATCH_POLL=1 in the environment (or without the extension) the read-back runs in that tight
// loop instead, for comparison.
// Two ways to start what is watched:
//   watchStart    a program started as a whole process (its start, from just before fork())
//   watchAction   a change made by the caller in this process (from just before the call that makes it); a
//                 thread of its own reads the screen back while the caller's event loop keeps running
//
//   first change   the first read-back that differs from the screen before the start in any pixel
//   complete       the first read-back from which every later one equals the final picture (a few pixels
//                  of difference are allowed, so a blinking text cursor is not a change)
//   nearly complete  the first read-back from which every later one differs from the final picture in at most
//                  1% of the pixels the start changed: the whole content is there, a small animation (a ring
//                  filling up, a count) may still run
//   least detail   for a part of the picture: of every read-back from the first change on, the lowest share of
//                  the final picture's detail the part held (its detail: the pixels that differ from their
//                  right-hand neighbour, so text, borders and drawings count and a plain fill does not). An
//                  empty pane, a blank card, in any frame shows as a share near 0
//
// Times are milliseconds from the start. A read-back's time is when its request was sent: the server takes
// the picture after that. Following damage reports, a change is seen as soon as the report arrives; in the
// tight loop, at most one poll interval late (its median period is reported).
// Options::region limits the read-back to a rectangle of the screen (a window), which makes it faster.
// Needs DISPLAY (a bare Xvfb without a window manager is what the benchmarks use).
#include <QImage>

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <stop_token>
#include <thread>
#include <unistd.h>
#include <vector>

class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Picture = std::vector<uint32_t>;

    struct Options {
        int settleMs = 1500;        // the picture counts as final after this long without a change
        int timeoutMs = 30'000;     // give up (the start failed) after this long
        size_t tolerancePixels = 64; // a difference of at most this many pixels is no change
        double nearlyFraction = 0.01; // "nearly complete": this share of the pixels the start changed
        std::string childLog = "/dev/null"; // where the started program's stdout and stderr go
        bool keepAll = false;       // keep every distinct picture in Result::all (for looking at them)
        int x = 0, y = 0, width = 0, height = 0; // the region read back; a width of 0 means the whole screen
        // Parts of the picture (in its own coordinates) whose first change and complete frame are reported
        // beside the whole picture's: a pane that is filled while an animation elsewhere still runs.
        struct Part {
            std::string name;
            int x = 0, y = 0, width = 0, height = 0;
        };
        std::vector<Part> parts;
    };

    struct Result {
        bool ok = false;               // the picture changed and settled before the timeout
        double firstChangeMs = 0;
        double completeMs = 0;
        double nearlyCompleteMs = 0;
        size_t pictures = 0;           // distinct pictures seen, the first and the final one included
        double pollMedianMs = 0;       // the read-back loop's median period
        size_t finalChangedPixels = 0; // pixels in which the final picture differs from the one before the start
        int left = 0, top = 0, right = 0, bottom = 0; // the box of those pixels
        struct PartTimes {
            std::string name;
            double firstChangeMs = 0;
            double completeMs = 0;
            double leastDetail = 1;   // the lowest share of the final detail in a frame from the first change on
            double leastDetailMs = 0; // that frame's time
        };
        std::vector<PartTimes> parts;  // one for each of Options::parts
        Picture finalPicture;
        std::vector<std::pair<double, Picture>> all; // with Options::keepAll: each distinct picture and its time
    };

    ScreenWatch() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            throw std::runtime_error("cannot connect to the X display (is DISPLAY set?)");
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
        shm_ = SharedImage::attach(c_, size_t(width_) * size_t(height_) * 4);
        const char* poll = std::getenv("SCREEN_WATCH_POLL");
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        if (damage && damage->present && !(poll && std::string(poll) == "1")) {
            // The extension must be told which version the client speaks before it is used.
            std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
            damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
            followsDamage_ = true;
        }
    }
    ~ScreenWatch() {
        if (shm_) {
            xcb_shm_detach(c_, shm_->segment);
            xcb_flush(c_);
        }
        xcb_disconnect(c_);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // Whether read-backs follow the server's damage reports (or run in a tight loop).
    bool followsDamage() const { return followsDamage_; }

    // The whole screen (or a region of it) as 0x00RRGGBB pixels; empty when the server did not answer.
    Picture grab() const { return grab(0, 0, width_, height_); }
    Picture grab(const Options& options) const {
        Picture out;
        grabInto(out, options);
        return out;
    }
    Picture grab(int x, int y, int width, int height) const {
        Picture out;
        grabInto(out, x, y, width, height);
        return out;
    }
    // The same into a picture whose memory is used again: fresh memory for every read-back costs page faults,
    // which on some machines take longer than the read-back itself and would delay the next one.
    bool grabInto(Picture& out, const Options& options) const {
        if (options.width <= 0) return grabInto(out, 0, 0, width_, height_);
        return grabInto(out, options.x, options.y, options.width, options.height);
    }
    bool grabInto(Picture& out, int x, int y, int width, int height) const {
        const size_t pixels = size_t(width) * size_t(height);
        const auto rgb = [&](const uint32_t* data) {
            out.resize(pixels);
            std::transform(data, data + pixels, out.begin(), [](uint32_t p) { return p & 0x00ffffffu; });
        };
        if (shm_) {
            // Through shared memory: the server copies the pixels there and answers with a few bytes, where a
            // plain GetImage sends megabytes through the socket.
            xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
                c_, xcb_shm_get_image(c_, root_, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment, 0),
                nullptr);
            if (!reply) {
                out.clear();
                return false;
            }
            const bool whole = reply->depth >= 24 && size_t(reply->size) == pixels * 4;
            std::free(reply);
            if (!whole) {
                out.clear();
                return false;
            }
            rgb(static_cast<const uint32_t*>(shm_->memory));
            return true;
        }
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y), uint16_t(width),
                              uint16_t(height), ~0u),
            nullptr);
        if (!reply) {
            out.clear();
            return false;
        }
        const size_t bytes = size_t(xcb_get_image_data_length(reply));
        const bool whole = reply->depth >= 24 && bytes == pixels * 4;
        if (whole) rgb(reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply)));
        else out.clear();
        std::free(reply);
        return whole;
    }

    static size_t changedPixels(const Picture& a, const Picture& b) {
        if (a.size() != b.size()) return std::max(a.size(), b.size());
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }

    // Waits until two read-backs a little apart are equal, so one start's window has left the screen before
    // the next start is measured.
    // `pause` waits between two read-backs (the caller's event loop may run there).
    void waitForQuietScreen(int maxMs = 5000) const { waitForQuietScreen(maxMs, Options(), {}); }
    void waitForQuietScreen(int maxMs, const Options& options, const std::function<void(int ms)>& pause) const {
        const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
        Picture last = grab(options);
        while (Clock::now() < until) {
            if (pause) pause(100);
            else std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Picture now = grab(options);
            if (now == last) return;
            last = std::move(now);
        }
    }

    // Starts argv as a process of its own (in its own process group), watches the screen until the picture
    // settles, then ends that process group.
    Result watchStart(const std::vector<std::string>& argv, const Options& options) const {
        waitForQuietScreen(5000, options, {});
        const Damage damage(*this);
        const Picture before = grab(options);
        Spares spares(before.size());
        if (before.empty()) throw std::runtime_error("the X server returned no picture of the root window");

        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        const auto start = Clock::now();
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            setpgid(0, 0);
            const int log = open(options.childLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execv(args[0], args.data());
            _exit(127);
        }
        setpgid(child, child);

        bool exited = false;
        Recording recording = record(damage, spares, before, start, options, [&] {
            if (!exited && waitpid(child, nullptr, WNOHANG) == child) exited = true; // it died: keep watching
        });

        if (!exited) {
            kill(-child, SIGTERM);
            for (int i = 0; i < 200 && waitpid(child, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (waitpid(child, nullptr, WNOHANG) == 0) {
                kill(-child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
        kill(-child, SIGKILL); // anything the program left behind in its group
        return analyse(std::move(recording), options);
    }

    // Waits for a quiet screen (running `pump`, the caller's event loop, meanwhile), then calls `act` and keeps
    // calling `pump` while a thread of its own reads the screen back until the picture settles. Times are from
    // just before `act`. A picture that never changes gives a result that is not ok.
    Result watchAction(const std::function<void()>& act, const std::function<void(int ms)>& pump,
                       const Options& options) const {
        waitForQuietScreen(5000, options, pump);
        const Damage damage(*this);
        const Picture before = grab(options);
        Spares spares(before.size());
        if (before.empty()) throw std::runtime_error("the X server returned no picture of the root window");
        std::atomic<bool> done{false};
        Recording recording;
        const auto start = Clock::now();
        std::thread watcher([&] {
            recording = record(damage, spares, before, start, options, [] {});
            done = true;
        });
        act();
        while (!done) pump(5);
        watcher.join();
        return analyse(std::move(recording), options);
    }

    // Writes a picture from grab() as a PNG (of the region in `options`, when it has one).
    bool save(const Picture& picture, const std::string& path) const { return save(picture, path, Options()); }
    bool save(const Picture& picture, const std::string& path, const Options& options) const {
        const int w = options.width > 0 ? options.width : width_;
        const int h = options.width > 0 ? options.height : height_;
        if (picture.size() != size_t(w) * size_t(h)) return false;
        const QImage image(reinterpret_cast<const uchar*>(picture.data()), w, h, w * 4, QImage::Format_RGB32);
        return image.save(QString::fromStdString(path));
    }

private:
    struct Recording {
        std::vector<std::pair<double, Picture>> seen; // each distinct picture with the time it was first seen
        std::vector<double> periods;
        bool settled = false;
    };

    // A shared memory segment the X server copies read-backs into (MIT-SHM), or none where the extension or
    // System V shared memory is missing (a remote display).
    struct SharedImage {
        xcb_shm_seg_t segment = 0;
        void* memory = nullptr;
        SharedImage(const SharedImage&) = delete;
        SharedImage& operator=(const SharedImage&) = delete;
        SharedImage() = default;
        ~SharedImage() {
            if (memory) shmdt(memory);
        }
        static std::unique_ptr<SharedImage> attach(xcb_connection_t* c, size_t bytes) {
            const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
            if (!extension || !extension->present) return nullptr;
            const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            if (id < 0) return nullptr;
            auto image = std::make_unique<SharedImage>();
            image->memory = shmat(id, nullptr, 0);
            if (image->memory == reinterpret_cast<void*>(-1)) {
                image->memory = nullptr;
                shmctl(id, IPC_RMID, nullptr);
                return nullptr;
            }
            image->segment = xcb_generate_id(c);
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_shm_attach_checked(c, image->segment, uint32_t(id), 0));
            // Marked for removal at once: it goes when both sides have detached, even if this process dies.
            shmctl(id, IPC_RMID, nullptr);
            if (error) {
                std::free(error);
                return nullptr;
            }
            // Touched here, so its pages are not faulted in during a measurement.
            std::memset(image->memory, 0, bytes);
            return image;
        }
    };

    // While it lives, the X server reports drawing on the screen: the first drawing after each wait() sends one
    // report (the damage is taken away again before the caller reads the screen back, so nothing drawn after
    // that read-back goes unreported). Without the extension, every wait() simply returns true.
    class Damage {
    public:
        explicit Damage(const ScreenWatch& watch) : watch_(watch) {
            if (!watch_.followsDamage_) return;
            id_ = xcb_generate_id(watch_.c_);
            xcb_damage_create(watch_.c_, id_, watch_.root_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(watch_.c_);
        }
        ~Damage() {
            if (!id_) return;
            xcb_damage_destroy(watch_.c_, id_);
            xcb_flush(watch_.c_);
            while (xcb_generic_event_t* event = xcb_poll_for_event(watch_.c_)) std::free(event);
        }
        Damage(const Damage&) = delete;
        Damage& operator=(const Damage&) = delete;

        // True once something was drawn since the last call (within ms milliseconds).
        bool wait(int ms) const {
            if (!id_) return true;
            bool drawn = drainEvents(xcb_poll_for_queued_event);
            if (!drawn) {
                pollfd fd{xcb_get_file_descriptor(watch_.c_), POLLIN, 0};
                if (::poll(&fd, 1, ms) > 0) drawn = drainEvents(xcb_poll_for_event);
            }
            if (drawn) {
                xcb_damage_subtract(watch_.c_, id_, XCB_NONE, XCB_NONE);
                xcb_flush(watch_.c_);
            }
            return drawn;
        }

    private:
        bool drainEvents(xcb_generic_event_t* (*next)(xcb_connection_t*)) const {
            bool drawn = false;
            while (xcb_generic_event_t* event = next(watch_.c_)) {
                if ((event->response_type & 0x7f) == watch_.damageEvent_) drawn = true;
                std::free(event);
                next = xcb_poll_for_queued_event;
            }
            return drawn;
        }

        const ScreenWatch& watch_;
        xcb_damage_damage_t id_ = 0;
    };

    // Fresh memory for the pictures kept, touched ahead of need, so the read-back loop does not wait for page
    // faults (on a virtual machine those of one whole picture take milliseconds): the first few before the
    // start, the rest on a thread of its own as they are taken.
    class Spares {
    public:
        explicit Spares(size_t pixels) : pixels_(pixels) {
            for (size_t i = 0; i < kept; ++i) ready_.emplace_back(pixels_);
            filler_ = std::jthread([this](const std::stop_token& stop) { fill(stop); });
        }
        Spares(const Spares&) = delete;
        Spares& operator=(const Spares&) = delete;

        // A picture of the size given at the start, touched already when one is ready.
        Picture take() {
            {
                std::lock_guard lock(mutex_);
                if (!ready_.empty()) {
                    Picture picture = std::move(ready_.back());
                    ready_.pop_back();
                    wanted_.notify_all();
                    return picture;
                }
            }
            return Picture(pixels_);
        }

    private:
        void fill(const std::stop_token& stop) {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    if (!wanted_.wait(lock, stop, [this] { return ready_.size() < kept; })) return;
                }
                Picture picture(pixels_); // zero-filled: every page touched here
                std::lock_guard lock(mutex_);
                ready_.push_back(std::move(picture));
            }
        }

        static constexpr size_t kept = 3;
        const size_t pixels_;
        std::mutex mutex_;
        std::condition_variable_any wanted_;
        std::vector<Picture> ready_;
        std::jthread filler_; // last: stopped and joined before the rest goes
    };

    // Reads the screen back (after each damage report) until the picture has not changed for options.settleMs
    // (or the timeout).
    Recording record(const Damage& damage, Spares& spares, const Picture& before, Clock::time_point start,
                     const Options& options, const std::function<void()>& eachTurn) const {
        Recording r;
        r.seen.emplace_back(0.0, before);
        double lastPoll = 0;
        double lastChange = -1; // the last change larger than the tolerance
        Picture now = before; // the read-back's memory, used again each time
        for (;;) {
            // A turn at least every 10 ms, so a program that died is noticed and the settle time is checked.
            if (damage.wait(10)) {
                const double t = msSince(start);
                if (!grabInto(now, options)) break;
                if (lastPoll > 0) r.periods.push_back(t - lastPoll);
                lastPoll = t;
                const size_t changed = changedPixels(now, r.seen.back().second);
                if (changed > 0) {
                    if (changed > options.tolerancePixels || lastChange < 0) lastChange = t;
                    Picture kept = spares.take();
                    std::copy(now.begin(), now.end(), kept.begin());
                    r.seen.emplace_back(t, std::move(kept));
                }
            }
            const double t = msSince(start);
            if (lastChange >= 0 && t - lastChange >= options.settleMs) {
                r.settled = true;
                break;
            }
            if (t >= options.timeoutMs) break;
            eachTurn();
        }
        return r;
    }

    Result analyse(Recording recording, const Options& options) const {
        Result result;
        result.ok = recording.settled;
        auto& seen = recording.seen;
        auto& periods = recording.periods;
        std::sort(periods.begin(), periods.end());
        result.pollMedianMs = periods.empty() ? 0 : periods[periods.size() / 2];
        result.pictures = seen.size();
        if (seen.size() < 2) {
            result.ok = false;
            return result;
        }
        const Picture& before = seen.front().second;
        result.firstChangeMs = seen[1].first;
        const Picture& final = seen.back().second;
        size_t complete = seen.size() - 1;
        while (complete > 1 && changedPixels(seen[complete - 1].second, final) <= options.tolerancePixels) --complete;
        result.completeMs = seen[complete].first;
        result.finalChangedPixels = changedPixels(before, final);
        const size_t nearly =
            std::max(options.tolerancePixels, size_t(double(result.finalChangedPixels) * options.nearlyFraction));
        size_t nearlyComplete = seen.size() - 1;
        while (nearlyComplete > 1 && changedPixels(seen[nearlyComplete - 1].second, final) <= nearly) --nearlyComplete;
        result.nearlyCompleteMs = seen[nearlyComplete].first;
        const int w = options.width > 0 ? options.width : width_;
        const int h = options.width > 0 ? options.height : height_;
        box(before, final, w, h, result);
        if (options.width > 0) {
            result.left += options.x;
            result.right += options.x;
            result.top += options.y;
            result.bottom += options.y;
        }
        for (const Options::Part& part : options.parts) {
            const auto differs = [&](const Picture& a, const Picture& b) {
                for (int y = std::max(0, part.y); y < std::min(h, part.y + part.height); ++y)
                    for (int x = std::max(0, part.x); x < std::min(w, part.x + part.width); ++x)
                        if (a[size_t(y) * w + x] != b[size_t(y) * w + x]) return true;
                return false;
            };
            Result::PartTimes times{part.name};
            for (size_t n = 1; n < seen.size(); ++n)
                if (differs(seen[n].second, before)) {
                    times.firstChangeMs = seen[n].first;
                    break;
                }
            size_t done = seen.size() - 1;
            while (done > 1 && !differs(seen[done - 1].second, final)) --done;
            times.completeMs = seen[done].first;
            const auto detail = [&](const Picture& a) {
                size_t n = 0;
                for (int y = std::max(0, part.y); y < std::min(h, part.y + part.height); ++y)
                    for (int x = std::max(0, part.x); x + 1 < std::min(w, part.x + part.width); ++x)
                        n += a[size_t(y) * w + x] != a[size_t(y) * w + x + 1];
                return n;
            };
            const size_t finalDetail = detail(final);
            for (size_t n = 1; finalDetail > 0 && n < seen.size(); ++n) {
                const double share = double(detail(seen[n].second)) / double(finalDetail);
                if (share < times.leastDetail) {
                    times.leastDetail = share;
                    times.leastDetailMs = seen[n].first;
                }
            }
            result.parts.push_back(times);
        }
        result.finalPicture = final;
        if (options.keepAll) result.all = std::move(seen);
        return result;
    }

    static double msSince(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    static void box(const Picture& a, const Picture& b, int width, int height, Result& result) {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (a[size_t(y) * width + x] != b[size_t(y) * width + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right >= 0) {
            result.left = left;
            result.top = top;
            result.right = right + 1;
            result.bottom = bottom + 1;
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::unique_ptr<SharedImage> shm_;
    bool followsDamage_ = false;
    uint8_t damageEvent_ = 0;
    int width_ = 0;
    int height_ = 0;
};
