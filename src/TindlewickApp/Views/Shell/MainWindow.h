#pragma once
#include "Common/ShellContext.h"

#include "core/Rgb.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class ContentView;
class PresentationController;
class QTimer;
class ShellMenus;

// The program's one window, "Tindlewick": the content, the menus, and the sheets and dialogs over it. The
// existing index is loaded once, right after the window is first shown. Closing the window quits.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize minimum{960, 620};

    explicit MainWindow(ShellContext context, QWidget* parent = nullptr);
    ~MainWindow() override;

    ShellContext& context() { return context_; }
    ContentView* content() const { return content_; }
    ShellMenus* menus() const { return menus_; }
    PresentationController* presentation() const { return presentation_; }
    // Runs once, after the existing index was loaded on the first showing (the program hands it the URL it
    // was started with).
    void setOnFirstShown(std::function<void()> fn) { onFirstShown_ = std::move(fn); }
    // Runs once, when the event loop comes round after the window's first frame was painted: work that the
    // first frame does not need and that would only slow it down.
    void setOnFirstFrame(std::function<void()> fn) { onFirstFrame_ = std::move(fn); }
    // The settings window (made on first use).
    QDialog* settingsWindow();

    // The sheet on top of the window, if one is up.
    QWidget* openSheet() const;
    // About, drawn in the look.
    QDialog* aboutDialog() const { return about_; }
    void showAbout();

    // True once the window was closed while removal work ran: the program quits when the work ends.
    bool quitsWhenRunEnds() const { return quitWhenRunEnds_; }

    // Fusion with a light palette whatever the desktop's theme, on the canvas colour of the current look.
    static void applyLook();
    // Gives every window of the program this background colour and repaints them (the model's hook).
    static void applyWindowColor(Rgb canvas);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    bool focusNextPrevChild(bool next) override;

private:
    bool removalRunning() const;
    void quitIfWorkEnded();
    ShellContext context_;
    ContentView* content_;
    ShellMenus* menus_;
    PresentationController* presentation_;
    QPointer<QDialog> settings_;
    QPointer<QDialog> about_;
    std::function<void()> onFirstShown_;
    std::function<void()> onFirstFrame_;
    bool loaded_ = false;
    bool quitWhenRunEnds_ = false;
    QTimer* quitCheck_ = nullptr;
};
