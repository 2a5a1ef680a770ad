/*
 * Builds a titled window of at least 480 by 320 around one centred label; the model is held by
 * reference and must outlive it.
 */
#include "Views/SettingsWindow.h"

#include "Model/AppModel.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumSize(480, 320);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Quick Sweep"), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
