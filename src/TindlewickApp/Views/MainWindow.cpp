/*
 * Shows one status line that follows the model's scan state. A change of a relevant field leads to
 * refresh(), which rebuilds the whole text from the state, so missed or repeated notices do no
 * harm. The first show event loads the existing data and then runs the first-shown callback, which
 * therefore has to be set before the window is shown.
 */
#include "Views/MainWindow.h"

#include "Model/AppModel.h"

#include "core/FormatBytes.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

MainWindow::MainWindow(AppModel& model, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), model_(model) {
    setWindowTitle(QStringLiteral("Tindlewick"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setAlignment(Qt::AlignCenter);
    layout->addWidget(status_);
    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settings->setContext(Qt::ApplicationShortcut);
    connect(settings, &QShortcut::activated, this, [open = std::move(openSettings)] {
        if (open) open();
    });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field field) {
        using F = AppState::Field;
        if (field == F::index || field == F::scanning || field == F::progress || field == F::summary) refresh();
    });
    refresh();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again after a hide; the flag is set before the calls below so that neither
    // runs twice.
    if (shown_) return;
    shown_ = true;
    model_.loadExisting();
    if (onFirstShown_) onFirstShown_();
}

void MainWindow::refresh() {
    const AppState& s = model_.state();
    QString text;
    // A running scan wins over an older summary, so a rescan shows its progress rather than the
    // previous total.
    if (s.scanning) {
        text = QStringLiteral("Scanning…");
        if (s.progress) text += QStringLiteral(" %1 files").arg(qulonglong(s.progress->files));
    } else if (s.summary) {
        text = formatBytes(s.summary->totalAlloc) + QStringLiteral(" scanned");
    } else {
        text = QStringLiteral("Tindlewick");
    }
    status_->setText(text);
}
