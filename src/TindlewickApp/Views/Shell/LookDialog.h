#pragma once
#include "core/InkRef.h"

#include <QDialog>
#include <QList>

class BrutalButton;
class QAbstractButton;
class QHBoxLayout;
class QLabel;

// A question or a notice drawn in the program's looks (shown as a sheet over the window): a title in the
// display face, an optional message, and a row of buttons on the right in the order they were added. Texts
// are plain text. Return presses the default button, Escape the escape button (or closes, choosing nothing);
// either does nothing when none was named.
class LookDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 480;

    explicit LookDialog(const QString& title, const QString& message = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& title);
    QString informativeText() const;
    Qt::TextFormat textFormat() const { return Qt::PlainText; }
    QLabel* titleLabel() const { return title_; }
    // As tall as its lines need at its width.
    QSize sizeHint() const override;
    QLabel* messageLabel() const { return message_; }

    // A button that closes the dialog as its choice.
    BrutalButton* addButton(const QString& text, InkRef fill);
    QList<QAbstractButton*> buttons() const { return buttons_; }
    void setDefaultButton(QAbstractButton* button) { default_ = button; }
    QAbstractButton* defaultButton() const { return default_; }
    void setEscapeButton(QAbstractButton* button) { escape_ = button; }
    QAbstractButton* escapeButton() const { return escape_; }
    // The button that closed the dialog; none when it was closed another way.
    QAbstractButton* clickedButton() const { return clicked_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* title_;
    QLabel* message_;
    QHBoxLayout* buttonRow_;
    QList<QAbstractButton*> buttons_;
    QAbstractButton* default_ = nullptr;
    QAbstractButton* escape_ = nullptr;
    QAbstractButton* clicked_ = nullptr;
};
