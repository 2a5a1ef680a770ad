#include "Shell/SheetDialog.h"

#include <QScrollArea>
#include <QVBoxLayout>

SheetDialog::SheetDialog(QWidget* content, QWidget* parent) : QDialog(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_->property("scrollsItself").toBool()) {
        // The screen scrolls its own middle and keeps its footer in sight: it takes the sheet as it is.
        scroll_ = nullptr;
        content_->setParent(this);
        layout->addWidget(content_);
    } else {
        scroll_ = new QScrollArea;
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->viewport()->setAutoFillBackground(false);
        // The scroll area makes its widget fill its background: the screen keeps its own choice.
        const bool fills = content_->autoFillBackground();
        scroll_->setWidget(content_);
        content_->setAutoFillBackground(fills);
        layout->addWidget(scroll_);
    }
    setWindowTitle(content_->windowTitle());
    setProperty("drawsOwnCard", content_->property("drawsOwnCard"));
}

QSize SheetDialog::sizeHint() const {
    QSize wish = content_->sizeHint().expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
    if (scroll_ && content_->hasHeightForWidth()) wish.setHeight(content_->heightForWidth(wish.width()));
    return wish;
}

QSize SheetDialog::minimumSizeHint() const { return QSize(content_->minimumWidth(), 0); }
