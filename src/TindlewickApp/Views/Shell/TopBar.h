#pragma once
#include <QWidget>

class BreadcrumbBar;
class TopBarControls;
class Wordmark;
struct ShellContext;

// The strip across the window's top: the wordmark, the breadcrumbs (with an open index) and the controls
// (once onboarded or with an index). The crumbs get what the controls leave, at least 140 pixels, and the
// bar grows when they wrap.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultControlsWidth = 490;
    static constexpr double defaultCrumbsHeight = 26;

    explicit TopBar(ShellContext& context, QWidget* parent = nullptr);
    Wordmark* wordmark() const { return wordmark_; }
    BreadcrumbBar* breadcrumbs() const { return crumbs_; }
    TopBarControls* controls() const { return controls_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void measure();
    ShellContext& context_;
    Wordmark* wordmark_;
    BreadcrumbBar* crumbs_;
    TopBarControls* controls_;
};
