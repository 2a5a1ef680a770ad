#pragma once
// Header only, for the tests that link Qt (TestSupport itself has none).
#include <QtGlobal>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

// Collects the warnings logged through Qt's categories while it lives (from any thread), instead of
// printing them; puts the handler it replaced back. One at a time.
class QtWarnings {
public:
    struct Line {
        std::string category;
        std::string text;
    };

    QtWarnings() { previous_ = qInstallMessageHandler(&QtWarnings::handle); current() = this; }
    ~QtWarnings() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(lock_);
        return lines_;
    }
    // The texts warned under `category` ("tindlewick.sweep").
    std::vector<std::string> in(const std::string& category) const {
        std::vector<std::string> out;
        for (const Line& line : lines())
            if (line.category == category) out.push_back(line.text);
        return out;
    }

private:
    static QtWarnings*& current() {
        static QtWarnings* instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtWarnings* self = current();
        if (!self || type != QtWarningMsg) {
            if (self && self->previous_) self->previous_(type, context, message);
            return;
        }
        std::lock_guard lock(self->lock_);
        self->lines_.push_back({context.category ? context.category : "", message.toStdString()});
    }

    mutable std::mutex lock_;
    std::vector<Line> lines_;
    QtMessageHandler previous_ = nullptr;
};
