#pragma once
// What a user sees of a program: the X server's root window is read back (xcb_get_image) in a tight loop
// until the picture stops changing. Only RGB counts; the unused top byte of a 32-bit pixel is ignored.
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
//
// Times are milliseconds from the start. A read-back's time is when its request was sent: the server takes
// the picture after that, so a change is seen at most one poll interval late, which is reported too.
// Options::region limits the read-back to a rectangle of the screen (a window), which makes it faster.
// Needs DISPLAY (a bare Xvfb without a window manager is what the benchmarks use).
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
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
    }
    ~ScreenWatch() { xcb_disconnect(c_); }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The whole screen (or a region of it) as 0x00RRGGBB pixels; empty when the server did not answer.
    Picture grab() const { return grab(0, 0, width_, height_); }
    Picture grab(const Options& options) const {
        if (options.width <= 0) return grab();
        return grab(options.x, options.y, options.width, options.height);
    }
    Picture grab(int x, int y, int width, int height) const {
        Picture out;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(x), int16_t(y), uint16_t(width),
                              uint16_t(height), ~0u),
            nullptr);
        if (!reply) return out;
        const size_t bytes = size_t(xcb_get_image_data_length(reply));
        if (reply->depth >= 24 && bytes == size_t(width) * size_t(height) * 4) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
            out.resize(size_t(width) * size_t(height));
            std::transform(data, data + out.size(), out.begin(), [](uint32_t p) { return p & 0x00ffffffu; });
        }
        std::free(reply);
        return out;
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
        const Picture before = grab(options);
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
        Recording recording = record(before, start, options, [&] {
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
        const Picture before = grab(options);
        if (before.empty()) throw std::runtime_error("the X server returned no picture of the root window");
        std::atomic<bool> done{false};
        Recording recording;
        const auto start = Clock::now();
        std::thread watcher([&] {
            recording = record(before, start, options, [] {});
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

    // Reads the screen back until the picture has not changed for options.settleMs (or the timeout).
    Recording record(const Picture& before, Clock::time_point start, const Options& options,
                     const std::function<void()>& eachTurn) const {
        Recording r;
        r.seen.emplace_back(0.0, before);
        double lastPoll = 0;
        double lastChange = -1; // the last change larger than the tolerance
        for (;;) {
            const double t = msSince(start);
            Picture now = grab(options);
            if (now.empty()) break;
            if (lastPoll > 0) r.periods.push_back(t - lastPoll);
            lastPoll = t;
            const size_t changed = changedPixels(now, r.seen.back().second);
            if (changed > 0) {
                if (changed > options.tolerancePixels || lastChange < 0) lastChange = t;
                r.seen.emplace_back(t, std::move(now));
            }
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
    int width_ = 0;
    int height_ = 0;
};
