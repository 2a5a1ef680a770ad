#pragma once
#include <QWidget>

class BreadcrumbBar;
class SpringValue;
class TopBarControls;
class Wordmark;
struct ShellContext;

// The strip across the window's top: the wordmark, the breadcrumbs (with an open index) and the controls
// (once onboarded or with an index). The controls keep their size; the crumbs get exactly the room left
// between the wordmark and them, shorten their names to fit it and wrap into rows, and the bar grows when
// they wrap, on a spring (at once under Reduce Motion).
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultCrumbsHeight = 26;

    explicit TopBar(ShellContext& context, QWidget* parent = nullptr);
    Wordmark* wordmark() const { return wordmark_; }
    BreadcrumbBar* breadcrumbs() const { return crumbs_; }
    TopBarControls* controls() const { return controls_; }
    // The height the bar is going to, and the one it shows now.
    double targetHeight() const;
    double shownHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void measure();
    ShellContext& context_;
    Wordmark* wordmark_;
    BreadcrumbBar* crumbs_;
    TopBarControls* controls_;
    SpringValue* height_;
};
