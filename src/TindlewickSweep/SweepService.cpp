#include "SweepService.h"

#include <QTimer>

SweepService::SweepService(std::function<void()> showPie, std::function<void()> quit, QObject* parent)
    : QObject(parent), showPie_(std::move(showPie)), quit_(std::move(quit)) {}

// Both answer the caller at once and act from the event loop.
void SweepService::ShowPie() {
    QTimer::singleShot(0, this, [this] { showPie_(); });
}

void SweepService::Quit() {
    QTimer::singleShot(0, this, [this] { quit_(); });
}
