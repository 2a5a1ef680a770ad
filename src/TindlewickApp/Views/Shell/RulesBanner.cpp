/*
 * Shows the state of the user's rules file as a card with a heading, the problems, the path and a
 * button that reveals the file. The constructor builds the widgets once; after that refresh()
 * alone fills them from the model's rulesStatus, at the start and whenever that field changes. The
 * model and the desktop actions are held by reference and must outlive the banner.
 */
#include "Shell/RulesBanner.h"

#include "core/DisplayName.h"

#include "Common/DesktopActions.h"
#include "widgets/SymbolIcon.h"

#include "Model/AppModel.h"
#include "Model/LinuxWords.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a path or problem text
// containing something like <b> could be drawn as markup.
QLabel* plainLabel(const QFont& font) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

} // namespace

RulesBanner::RulesBanner(AppModel& model, DesktopActions& desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(desktop) {
    setObjectName(QStringLiteral("rulesBanner"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(22, 10, 22, 14);
    auto* card = new BrutalCard(Ink::Name::orange, 0, 3, 4, 10);
    outer->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolIcon("exclamationmark.triangle.fill", 14), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    heading_ = plainLabel(Typeface::heavy(12));
    problems_ = plainLabel(Typeface::body(12));
    path_ = plainLabel(Typeface::light(11));
    lines->addWidget(heading_);
    lines->addWidget(problems_);
    lines->addWidget(path_);
    row->addLayout(lines, 1);
    show_ = new BrutalButton(QString::fromUtf8(LinuxWords::forText("Show in Finder")), Ink::Name::paper, std::nullopt,
                             true);
    row->addWidget(show_, 0, Qt::AlignTop);
    // The status is looked up at the click, not captured, so the button reveals the current path
    // and does nothing without a status.
    connect(show_, &QAbstractButton::clicked, this, [this] {
        if (const auto& status = model_.state().rulesStatus) desktop_.reveal(status->path);
    });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::rulesStatus) refresh();
    });
    // Sets the first visibility and texts, as the signal tells only of later changes.
    refresh();
}

// An unreadable file takes precedence over any problem count. Otherwise one problem gets the
// singular sentence, and three give "3 of your rules weren't loaded."
QString RulesBanner::heading(const RulesStatus& status) {
    if (status.unreadable) return QStringLiteral("Nothing is removed while your rules file can't be read.");
    return status.problems.size() == 1 ? QStringLiteral("One of your rules wasn't loaded.")
                                       : QStringLiteral("%1 of your rules weren't loaded.").arg(status.problems.size());
}

QString RulesBanner::text() const { return heading_->text() + QLatin1Char('\n') + problems_->text(); }

QString RulesBanner::pathText() const { return path_->text(); }

void RulesBanner::refresh() {
    const auto& status = model_.state().rulesStatus;
    // Visibility is settled before the early return, so a status that goes away also hides the
    // banner.
    setVisible(status.has_value());
    if (!status) return;
    heading_->setText(heading(*status));
    QStringList problems;
    for (const auto& problem : status->problems) problems << QString::fromUtf8(problem);
    // One line per problem: two problems make two lines in the same label.
    problems_->setText(problems.join(QLatin1Char('\n')));
    path_->setText(displayName(status->path));
}
