#pragma once
#include <QWidget>

class Body;
struct ShellContext;

// The window's content: the Body, made afresh (after the event that changed the look has finished, since
// the look switch sits inside it) whenever the look changes, and the badge toast over it, which stays.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(ShellContext& context, QWidget* parent = nullptr);
    Body* body() const { return body_; }
    QWidget* toast() const { return toast_; }

signals:
    // A new Body is in place.
    void rebuilt();
    // The content was painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeToast();
    ShellContext& context_;
    Body* body_ = nullptr;
    QWidget* toast_;
    bool rebuildQueued_ = false;
    bool painted_ = false;
};
