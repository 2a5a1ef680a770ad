/*
 * Builds the search row and keeps it in step with the model. Typing and menu choices go straight
 * to the model's setters, and its changed signal leads back to showModel, which writes the stored
 * values into the field, the labels and the check marks. Those writes use calls that don't fire
 * the signals the bar listens to, so the two directions can't loop. Both menus must exist before
 * the first showModel, which walks their actions.
 */
#include "Explorer/SearchBar.h"

#include "widgets/Symbols.h"
#include "Model/AppModel.h"
#include "Common/RowLook.h"
#include "Explorer/SearchChoices.h"
#include "Explorer/TagMenuButton.h"
#include "core/Ink.h"
#include "core/Style.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>

namespace {

constexpr double kGlass = 12;

// The field's capsule: hover colour, black outline, the magnifying glass at its leading edge.
class FieldCapsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = rect();
        const double radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(Painting::color(Ink::hover()));
        p.drawRoundedRect(r, radius, radius);
        Painting::strokeInside(p, r, radius, Style::borderWidth(2.5), Painting::color(Ink::black()));
        Symbols::paint(p, QStringLiteral("magnifyingglass"), QRectF(10, (r.height() - kGlass) / 2, kGlass, kGlass),
                               Qt::black, QFont::Black);
    }
};

} // namespace

SearchBar::SearchBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);

    auto* capsule = new FieldCapsule(this);
    auto* inner = new QHBoxLayout(capsule);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->setSpacing(6);
    // Keeps the text clear of the glass, which the capsule paints from x 10 to 22: the margin of
    // 10 plus these 12.
    inner->addSpacing(int(kGlass));
    field_ = new QLineEdit(capsule);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Search by name"));
    field_->setFont(Typeface::body(13));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = field_->palette();
    // A transparent base lets the capsule's painted colour show through the field.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Qt::black);
    field_->setPalette(pal);
    field_->installEventFilter(this);
    inner->addWidget(field_, 1);
    row->addWidget(capsule, 1);

    kind_ = new TagMenuButton(this);
    // The button doesn't take ownership of a menu set on it, so the menu gets the button as its
    // parent.
    auto* kindMenu = new QMenu(kind_);
    // Each menu marks its current choice.
    auto* kinds = new QActionGroup(kindMenu);
    for (SearchKind k : allSearchKinds) {
        QAction* a = kindMenu->addAction(QString::fromStdString(k.rawValue()), this, [this, k] { model_.setSearchKind(k); });
        a->setCheckable(true);
        // showModel compares this data with the model's value to find the action to check.
        a->setData(QString::fromStdString(k.rawValue()));
        kinds->addAction(a);
    }
    kind_->setMenu(kindMenu);
    row->addWidget(kind_);

    size_ = new TagMenuButton(this);
    auto* sizeMenu = new QMenu(size_);
    auto* sizes = new QActionGroup(sizeMenu);
    for (const auto& choice : SearchChoices::sizes) {
        const int value = choice.minSizeMB;
        QAction* a = sizeMenu->addAction(QString::fromLatin1(choice.title), this, [this, value] { model_.setMinSizeMB(value); });
        a->setCheckable(true);
        a->setData(value);
        sizes->addAction(a);
    }
    size_->setMenu(sizeMenu);
    row->addWidget(size_);

    // textEdited fires for the user's typing only, not for setText, so showModel can't echo text
    // back to the model.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setSearchText(text.toStdString()); });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::searchText || f == AppState::Field::searchKind || f == AppState::Field::minSizeMB) showModel();
    });
    showModel();
}

void SearchBar::showModel() {
    const AppState& s = model_.state();
    const QString text = RowLook::decoded(s.searchText);
    // Setting equal text would still move the cursor to the end, in the middle of the user's
    // typing.
    if (field_->text() != text) field_->setText(text);
    kind_->setLabel(QString::fromStdString(s.searchKind.rawValue()));
    // A value outside int becomes -1, which no choice holds: the label falls back to "Any size"
    // and no action is checked. With 100, the label reads "Over 100 MB" and that action is
    // checked.
    const int mb = s.minSizeMB >= INT_MIN && s.minSizeMB <= INT_MAX ? int(s.minSizeMB) : -1;
    size_->setLabel(SearchChoices::sizeTitle(mb));
    for (QAction* a : kind_->menu()->actions())
        a->setChecked(a->data().toString() == QString::fromStdString(s.searchKind.rawValue()));
    for (QAction* a : size_->menu()->actions()) a->setChecked(a->data().toInt() == mb);
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Clearing from code doesn't emit textEdited, so the model has to be told separately.
        field_->clear();
        model_.setSearchText(std::string());
        // Consumes Escape, so neither the field nor a parent widget acts on it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
