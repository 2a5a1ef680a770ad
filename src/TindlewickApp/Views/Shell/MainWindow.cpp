#include "Shell/MainWindow.h"

#include "Shell/ContentView.h"
#include "Shell/PresentationController.h"
#include "Shell/TrashDialog.h"
#include "Shell/ShellMenus.h"
#include "Shell/StartTrace.h"

#include "Model/AppModel.h"
#include "core/Ink.h"
#include "widgets/Painting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

MainWindow::MainWindow(ShellContext context, QWidget* parent) : QMainWindow(parent), context_(std::move(context)) {
    setWindowTitle("Tindlewick");
    setMinimumSize(minimum);
    resize(1280, 820);
    content_ = new ContentView(context_, this);
    setCentralWidget(content_);
    menus_ = new ShellMenus(context_, menuBar(), this);
    connect(menus_, &ShellMenus::settingsRequested, this, [this] {
        QDialog* settings = settingsWindow();
        settings->show();
        settings->raise();
        settings->activateWindow();
    });
    connect(menus_, &ShellMenus::aboutRequested, this, &MainWindow::showAbout);
    presentation_ = new PresentationController(context_, this);
    connect(content_, &ContentView::firstPainted, this, [this] {
        StartTrace::mark("first-frame-painted");
        QTimer::singleShot(0, this, [this] {
            StartTrace::mark("after-first-frame");
            if (auto fn = std::exchange(onFirstFrame_, nullptr)) fn();
        });
    });
    // Closed while a removal ran: the program quits as asked once the run has ended.
    connect(&context_.model, &AppModel::changed, this, [this](AppState::Field field) {
        if (field == AppState::Field::session && quitWhenRunEnds_ && !removalRunning())
            QTimer::singleShot(0, qApp, &QApplication::quit);
    });
}

bool MainWindow::removalRunning() const {
    const auto& session = context_.model.state().session;
    return session && session->running;
}

MainWindow::~MainWindow() {
    // The presentation writes nothing back while the window goes.
    delete presentation_;
}

QDialog* MainWindow::settingsWindow() {
    if (!settings_) {
        settings_ = new QDialog(this);
        settings_->setWindowTitle("Tindlewick Settings");
        auto* layout = new QVBoxLayout(settings_);
        layout->addWidget(context_.screens.make(ScreenFactory::Screen::quickSweepSettings, context_, settings_));
    }
    return settings_;
}

void MainWindow::showAbout() {
    QMessageBox::about(this, "About Tindlewick",
                       "Tindlewick shows where your disk space went and cleans up what is safe to remove.");
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (loaded_) return;
    loaded_ = true;
    // After the first frame: the window appears at once, then the index is opened.
    QTimer::singleShot(0, this, [this] {
        ShellOperations::run(context_.operations.loadExisting);
        if (onFirstShown_) onFirstShown_();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Never an invisible process doing file work: while a removal runs, the window and its cleanup
    // sheet stay in sight in their running state, and the program quits when the run ends.
    if (removalRunning()) {
        event->ignore();
        quitWhenRunEnds_ = true;
        show();
        raise();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) QTimer::singleShot(0, qApp, &QApplication::quit);
}

void MainWindow::applyLook() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, Painting::color(Ink::canvas()));
    QApplication::setPalette(palette);
}

void MainWindow::applyWindowColor(Rgb canvas) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Painting::color(canvas));
    QApplication::setPalette(palette);
    for (QWidget* window : QApplication::topLevelWidgets()) window->update();
}
