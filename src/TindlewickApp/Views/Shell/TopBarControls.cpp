/*
 * Turns the model's state into four controls and their clicks into requests. The constructor
 * builds the row once; afterwards refresh rewrites texts, symbols and visibility from the state
 * whenever a field it depends on changes. Clicks set model flags or run the shell's scan operation
 * and do not touch the controls themselves: what they alter comes back through the model's changed
 * signal. Each refresh ends with sizeChanged, on which the top bar shares out its width again.
 */
#include "Shell/TopBarControls.h"

#include "Common/DesktopActions.h"
#include "Shell/DiskMeter.h"
#include "Common/ShellContext.h"
#include "Shell/ShellLogic.h"
#include "widgets/SymbolButton.h"

#include "Model/AppModel.h"
#include "core/FormatBytes.h"
#include "platform/MountTable.h"
#include "widgets/BrutalButton.h"

#include <QHBoxLayout>
#include <QMenu>

using Field = AppState::Field;

TopBarControls::TopBarControls(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    AppModel& model = context_.model;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The mount table is read once, here, so the meter's volume text stays as it was at
    // construction.
    meter_ = new DiskMeter(model, ShellLogic::volumeText(ShellLogic::rootFileSystemType(MountTable::readOwn())));
    pill_ = new SymbolButton("trash.fill", 10, Ink::Name::orange, true);
    pill_->setContextMenuPolicy(Qt::CustomContextMenu);
    look_ = new SymbolButton("leaf.fill", 11, Ink::Name::paper, true);
    scan_ = new BrutalButton(QString(), Ink::Name::mint, std::nullopt, true);
    for (QWidget* w : {static_cast<QWidget*>(meter_), static_cast<QWidget*>(pill_), static_cast<QWidget*>(look_),
                       static_cast<QWidget*>(scan_)})
        row->addWidget(w, 0, Qt::AlignVCenter);

    connect(meter_, &QAbstractButton::clicked, this, [&model] {
        if (!model.state().scanning) model.setShowReconciliation(true);
    });
    connect(pill_, &QAbstractButton::clicked, this, [&model] { model.setConfirmPurge(true); });
    connect(pill_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = makeTrashMenu(this);
        // popup returns at once, so the menu has to outlive this handler. Deleting it on close
        // keeps old menus from piling up as children of the controls.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(pill_->mapToGlobal(at));
    });
    connect(look_, &QAbstractButton::clicked, this, [&model] { model.setCalm(!model.state().calm); });
    connect(scan_, &QAbstractButton::clicked, this, [this] {
        // The state is asked again at the click, so a scan under way is not started a second time.
        if (!context_.model.state().scanning) ShellOperations::run(context_.operations.startScan);
    });
    connect(&model, &AppModel::changed, this, [this](Field f) {
        // These are the fields refresh reads; a control that comes to depend on another field
        // needs it added here.
        switch (f) {
        case Field::scanning: case Field::volumeTotal: case Field::trashBytes: case Field::calm:
        case Field::needsRescan: case Field::index: refresh(); break;
        default: break;
        }
    });
    // Gives the scan button its first text, as it was made with an empty one, and hides what has
    // nothing to show yet.
    refresh();
}

QMenu* TopBarControls::makeTrashMenu(QWidget* parent) {
    AppModel& model = context_.model;
    auto* menu = new QMenu(parent);
    const QString size = formatBytes(model.state().trashBytes);
    // The size is fixed when the menu is built. This entry and the next open the same
    // confirmation, where the choice between them is made.
    menu->addAction("Empty Tindlewick Trash (" + size + ")...", this, [&model] { model.setConfirmPurge(true); });
    // Emptying every Trash is for good: it is only ever done from the confirmation.
    menu->addAction(ShellLogic::words("Empty Entire macOS Trash..."), this, [&model] { model.setConfirmPurge(true); });
    menu->addAction(ShellLogic::words("Open Trash in Finder"), this, [this] { context_.desktop.openTrash(); });
    return menu;
}

void TopBarControls::refresh() {
    const auto& s = context_.model.state();
    meter_->setVisible(s.scanning || s.volumeTotal != 0);
    pill_->setVisible(s.trashBytes != 0);
    const QString size = formatBytes(s.trashBytes);
    // The label is set even while the pill is hidden at 0 bytes, so it is right when the pill
    // appears.
    pill_->setLabel(size);
    pill_->setToolTip(size + " " + ShellLogic::words("in macOS Trash.") + " Click to empty.");
    // The symbol shows the look in use, not the one a click would bring.
    look_->setSymbol(s.calm ? "leaf.fill" : "bolt.fill");
    look_->setToolTip(s.calm ? "Calm look. Click for the lively one." : "Lively look. Click for the calm one.");
    look_->setAccessibleName("Look");
    const auto scan = ShellLogic::scanButtonLook(s.index != nullptr, s.needsRescan, s.scanning);
    scan_->setText(scan.title);
    scan_->setFill(scan.fill);
    scan_->setEnabled(scan.enabled);
    scan_->updateGeometry();
    adjustSize();
    // Comes last: the top bar reads this widget's size hint and visibility in answer, and must
    // find the new texts in place.
    emit sizeChanged();
}
