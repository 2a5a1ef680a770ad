#include "Shell/MainWindow.h"

#include "Shell/BackingStorePrefill.h"
#include "Shell/ContentView.h"
#include "Shell/Body.h"
#include "Shell/LookDialog.h"
#include "Shell/PresentationController.h"
#include "Shell/SheetOverlay.h"
#include "Shell/TopBar.h"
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
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

MainWindow::MainWindow(ShellContext context, QWidget* parent) : QMainWindow(parent), context_(std::move(context)) {
    setWindowTitle("Tindlewick");
    setMinimumSize(minimum);
    resize(1280, 820);
    // The backing store's pages are written on a thread of their own while the window's content is made.
    new BackingStorePrefill(this, palette().color(QPalette::Window));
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
    connect(menus_, &ShellMenus::quitRequested, this, &QWidget::close);
    // A sheet hangs from the top bar's lower edge and dims what lies below the menu bar.
    presentation_ = new PresentationController(
        context_, this,
        [this] {
            QWidget* bar = content_->body()->topBar();
            return bar->mapTo(this, QPoint(0, bar->height())).y();
        },
        [this] { return centralWidget()->geometry(); });
    connect(content_, &ContentView::firstPainted, this, [this] {
        StartTrace::mark("first-frame-painted");
        QTimer::singleShot(0, this, [this] {
            StartTrace::mark("after-first-frame");
            if (auto fn = std::exchange(onFirstFrame_, nullptr)) fn();
        });
    });
    // Closed while removal work ran: the program quits as asked once the work has ended. Work whose sheet
    // was closed, restores and emptying the Trash end without a change of the session, so the window also
    // looks again a few times a second while it waits.
    connect(&context_.model, &AppModel::changed, this, [this](AppState::Field) { quitIfWorkEnded(); });
    quitCheck_ = new QTimer(this);
    quitCheck_->setInterval(200);
    connect(quitCheck_, &QTimer::timeout, this, &MainWindow::quitIfWorkEnded);
}

bool MainWindow::removalRunning() const {
    const auto& session = context_.model.state().session;
    return (session && session->running) || context_.model.removals().running() > 0;
}

void MainWindow::quitIfWorkEnded() {
    if (!quitWhenRunEnds_ || removalRunning()) return;
    quitCheck_->stop();
    QTimer::singleShot(0, qApp, &QApplication::quit);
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
    if (about_) return;
    auto* about = new LookDialog("About Tindlewick",
                            "Tindlewick shows where your disk space went and cleans up what is safe to remove.\n\n"
                            "Version " TINDLEWICK_VERSION,
                            this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setDefaultButton(about->addButton("OK", Ink::Name::mint));
    about_ = about;
    presentation_->present(about);
}

QWidget* MainWindow::openSheet() const {
    // The newest sheet lies on top.
    const auto overlays = findChildren<SheetOverlay*>(Qt::FindDirectChildrenOnly);
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->isVisible() && (*it)->sheet() && (*it)->sheet()->isVisible()) return (*it)->sheet();
    return nullptr;
}

bool MainWindow::focusNextPrevChild(bool next) {
    // While a sheet is up, Tab goes round the sheet's controls only.
    QWidget* sheet = openSheet();
    if (!sheet) return QMainWindow::focusNextPrevChild(next);
    QList<QWidget*> chain;
    for (QWidget* w = sheet->nextInFocusChain(); w && w != sheet; w = w->nextInFocusChain())
        if (sheet->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
            chain.append(w);
    if (chain.isEmpty()) return true;
    const int at = int(chain.indexOf(QApplication::focusWidget()));
    const int n = int(chain.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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
    // Never an invisible process doing file work: while a removal, a restore or emptying the Trash runs
    // (with its cleanup sheet open or not), the window stays in sight, and the program quits when the
    // work ends. Quit from the menu comes here too.
    if (removalRunning()) {
        event->ignore();
        quitWhenRunEnds_ = true;
        quitCheck_->start();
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
