/*
 * Makes a screen with its registered maker. A missing entry and an entry holding an empty function
 * both fall back to a plain widget: zero-size for the clean bar and badge toast, otherwise a card.
 */
#include "Common/ScreenFactory.h"

#include "widgets/BrutalCard.h"

#include <QWidget>

QWidget* ScreenFactory::make(Screen screen, ShellContext& context, QWidget* parent, const Arguments& arguments) const {
    if (auto it = makers_.find(screen); it != makers_.end() && it->second) return it->second(context, arguments, parent);
    if (screen == Screen::cleanBar || screen == Screen::badgeToast) {
        auto* nothing = new QWidget(parent);
        nothing->setFixedSize(0, 0);
        return nothing;
    }
    auto* card = new BrutalCard(Ink::Name::paper, 0, 3, 7, 0, parent);
    card->setObjectName("emptyScreen");
    card->setMinimumSize(120, 80);
    return card;
}
