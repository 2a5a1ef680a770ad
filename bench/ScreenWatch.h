#pragma once
// What a user sees of a program's start: the program is started as a whole process and the X server's root
// window is read back (xcb_get_image) in a tight loop until the picture stops changing. Only RGB counts; the
// unused top byte of a 32-bit pixel is ignored.
//
//   first change   the first read-back that differs from the screen before the start in any pixel
//   complete       the first read-back from which every later one equals the final picture (a few pixels
//                  of difference are allowed, so a blinking text cursor is not a change)
//   nearly complete  the first read-back from which every later one differs from the final picture in at most
//                  1% of the pixels the start changed: the whole content is there, a small animation (a ring
//                  filling up, a count) may still run
//
// Times are milliseconds from just before fork(). A read-back's time is when its request was sent: the server
// takes the picture after that, so a change is seen at most one poll interval late, which is reported too.
// Needs DISPLAY (a bare Xvfb without a window manager is what the benchmarks use).
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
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

    // The whole screen as 0x00RRGGBB pixels; empty when the server did not answer.
    Picture grab() const {
        Picture out;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, uint16_t(width_), uint16_t(height_), ~0u),
            nullptr);
        if (!reply) return out;
        const size_t bytes = size_t(xcb_get_image_data_length(reply));
        if (reply->depth >= 24 && bytes == size_t(width_) * size_t(height_) * 4) {
            const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply));
            out.resize(size_t(width_) * size_t(height_));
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
    void waitForQuietScreen(int maxMs = 5000) const {
        const auto until = Clock::now() + std::chrono::milliseconds(maxMs);
        Picture last = grab();
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Picture now = grab();
            if (now == last) return;
            last = std::move(now);
        }
    }

    // Starts argv as a process of its own (in its own process group), watches the screen until the picture
    // settles, then ends that process group.
    Result watchStart(const std::vector<std::string>& argv, const Options& options) const {
        Result result;
        waitForQuietScreen();
        const Picture before = grab();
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

        // Each distinct picture with the time it was first seen.
        std::vector<std::pair<double, Picture>> seen;
        seen.emplace_back(0.0, before);
        std::vector<double> periods;
        double lastPoll = 0;
        double lastChange = -1; // the last change larger than the tolerance
        bool exited = false;
        for (;;) {
            const double t = msSince(start);
            Picture now = grab();
            if (now.empty()) break;
            if (lastPoll > 0) periods.push_back(t - lastPoll);
            lastPoll = t;
            const size_t changed = changedPixels(now, seen.back().second);
            if (changed > 0) {
                if (changed > options.tolerancePixels || lastChange < 0) lastChange = t;
                seen.emplace_back(t, std::move(now));
            }
            if (lastChange >= 0 && t - lastChange >= options.settleMs) {
                result.ok = true;
                break;
            }
            if (t >= options.timeoutMs) break;
            if (!exited && waitpid(child, nullptr, WNOHANG) == child) exited = true; // it died: keep watching
        }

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

        std::sort(periods.begin(), periods.end());
        result.pollMedianMs = periods.empty() ? 0 : periods[periods.size() / 2];
        result.pictures = seen.size();
        if (seen.size() < 2) return result;
        result.firstChangeMs = seen[1].first;
        const Picture& final = seen.back().second;
        size_t complete = seen.size() - 1;
        while (complete > 1 && changedPixels(seen[complete - 1].second, final) <= options.tolerancePixels) --complete;
        result.completeMs = seen[complete].first;
        result.finalChangedPixels = changedPixels(before, final);
        const size_t nearly = std::max(options.tolerancePixels, size_t(double(result.finalChangedPixels) * options.nearlyFraction));
        size_t nearlyComplete = seen.size() - 1;
        while (nearlyComplete > 1 && changedPixels(seen[nearlyComplete - 1].second, final) <= nearly) --nearlyComplete;
        result.nearlyCompleteMs = seen[nearlyComplete].first;
        box(before, final, result);
        result.finalPicture = final;
        if (options.keepAll) result.all = std::move(seen);
        return result;
    }

    // Writes a picture from grab() as a PNG.
    bool save(const Picture& picture, const std::string& path) const {
        if (picture.size() != size_t(width_) * size_t(height_)) return false;
        const QImage image(reinterpret_cast<const uchar*>(picture.data()), width_, height_, width_ * 4,
                           QImage::Format_RGB32);
        return image.save(QString::fromStdString(path));
    }

private:
    static double msSince(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    void box(const Picture& a, const Picture& b, Result& result) const {
        int left = width_, top = height_, right = -1, bottom = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (a[size_t(y) * width_ + x] != b[size_t(y) * width_ + x]) {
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
