/*
 * Lays out title, message and button row in one column and reports the user's choice. A button's
 * click records the button and ends the dialog with its number; the unmodified Return and Escape
 * keys are sent through click as well, so keyboard and mouse give the same result. The constructor
 * makes the row empty, and addButton fills it.
 */
#include "Shell/LookDialog.h"

#include "core/Ink.h"
#include "widgets/BrutalButton.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

LookDialog::LookDialog(const QString& title, const QString& message, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setMinimumWidth(width);
    setMaximumWidth(2 * width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(10);
    const QColor black = Painting::color(Ink::black());
    auto makeLabel = [&](const QString& text, const QFont& font) {
        auto* l = new QLabel(text);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFont(font);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, black);
        l->setPalette(palette);
        column->addWidget(l);
        return l;
    };
    title_ = makeLabel(title, Typeface::display(26));
    message_ = makeLabel(message, Typeface::body(13));
    // A hidden label takes no room, so a dialog without a message has no gap under its title.
    message_->setVisible(!message.isEmpty());
    column->addSpacing(8);
    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(10);
    // The stretch comes first and takes the spare width, which pushes the buttons added later to
    // the right.
    buttonRow_->addStretch(1);
    column->addLayout(buttonRow_);
}

// The width is settled first, between 480 and 960, because the height of wrapped text depends on
// it.
QSize LookDialog::sizeHint() const {
    const QSize wish = QDialog::sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize());
    return QSize(wish.width(), heightForWidth(wish.width()));
}

QString LookDialog::text() const { return title_->text(); }

void LookDialog::setText(const QString& title) {
    title_->setText(title);
    setWindowTitle(title);
}

QString LookDialog::informativeText() const { return message_->text(); }

BrutalButton* LookDialog::addButton(const QString& text, InkRef fill) {
    auto* button = new BrutalButton(text, fill);
    button->setFocusPolicy(Qt::StrongFocus);
    buttonRow_->addWidget(button);
    // Choices count from 1 in the order of adding, which keeps them apart from 0, the result of
    // reject.
    const int choice = int(buttons_.size()) + 1;
    buttons_.append(button);
    connect(button, &QAbstractButton::clicked, this, [this, button, choice] {
        // Recorded before done, whose finished signal may lead a listener to ask for
        // clickedButton.
        clicked_ = button;
        done(choice);
    });
    return button;
}

void LookDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so it has to be let through here. Both keys
    // return without reaching QDialog, whose own handling of them would otherwise run too.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (default_) default_->click();
            return;
        }
        if (key == Qt::Key_Escape) {
            if (escape_)
                escape_->click();
            else
                reject();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
