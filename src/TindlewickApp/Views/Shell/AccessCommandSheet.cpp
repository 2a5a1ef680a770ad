/*
 * Builds a dialog around the command held in the model's state, with one button that copies it and
 * one that closes the dialog. The label is the single store of the command after construction:
 * both the copy action and command() read it back from there. The model and the desktop actions
 * are held by reference and must outlive the dialog.
 */
#include "Shell/AccessCommandSheet.h"

#include "Common/DesktopActions.h"

#include "Model/AppModel.h"
#include "Model/LinuxWords.h"
#include "core/Ink.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AccessCommandSheet::AccessCommandSheet(AppModel& model, DesktopActions& desktop, QWidget* parent)
    : QDialog(parent), model_(model), desktop_(desktop) {
    setObjectName(QStringLiteral("accessCommandSheet"));
    setWindowTitle(QString::fromUtf8(LinuxWords::forText("Full Disk Access")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Let Tindlewick see everything"));
    title->setFont(Typeface::display(20));
    layout->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Tindlewick runs in a sandbox that hides your files. Run this in a "
                                           "terminal, then start Tindlewick again:"));
    line->setWordWrap(true);
    line->setFont(Typeface::body(13));
    layout->addWidget(line);

    auto* box = new BrutalCard(Ink::Name::paper, 0, 2, 3, 10);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 0, 0);
    // Read once, so a later change in the model doesn't reach an open sheet; with no command in
    // the state the label is empty.
    command_ = new QLabel(QString::fromStdString(model_.state().accessCommand.value_or(std::string())));
    // Plain text keeps characters such as < and & as they are instead of letting Qt take them for
    // markup.
    command_->setTextFormat(Qt::PlainText);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    command_->setWordWrap(true);
    QFont mono = Typeface::body(13);
    // Families are tried in order, so the generic monospace serves where the first font isn't
    // installed.
    mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    command_->setFont(mono);
    boxRow->addWidget(command_, 1);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    copy_ = new BrutalButton(QStringLiteral("Copy"), Ink::Name::paper, std::nullopt, true);
    done_ = new BrutalButton(QStringLiteral("Done"), Ink::Name::mint, std::nullopt, true);
    buttons->addWidget(copy_);
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    // Word wrap changes only how the label is drawn, so a command shown over several lines is
    // copied without added line breaks.
    connect(copy_, &QAbstractButton::clicked, this, [this] { desktop_.copyText(command_->text()); });
    connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
    setMinimumWidth(520);
}

QString AccessCommandSheet::command() const { return command_->text(); }
