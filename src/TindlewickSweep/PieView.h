#pragma once
#include "PieGeometry.h"
#include "PieTarget.h"
#include "PieTexts.h"
#include "core/InkRef.h"
#include "core/PieModel.h"

#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class BrutalCard;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class Tween;
class BrutalButton;

// Everything the pie panel shows: a ring of wedges, one per slice of the model, each with its chip (key,
// symbol, label, size); the dial with the free-space ring and two lines of text; and the toast strip above
// or below the pie with Undo and "Open Tindlewick". The pointer hovers slices and the dial, a click sweeps,
// hands over or closes. The pie grows in and hovered wedges lift unless motion is reduced.
//
// One widget of 560 x 530, painted in paintEvent; the toast card is its only child. It repaints on a change
// of the model, of what the pointer is over, or while an animation runs. GUI thread only.
class PieView : public QWidget {
    Q_OBJECT
public:
    using Target = PieTarget;
    using CentreLines = PieTexts::CentreLines;

    // `progress`: the dial ring's final fill, 0 to 1. `toastOnTop`: the toast strip above the pie.
    // `pieShift`: how far the pie still moves inside the view (y downward).
    PieView(std::shared_ptr<PieModel> model, double progress, bool toastOnTop, QSizeF pieShift,
            QWidget* parent = nullptr);
    ~PieView() override;

    // Closes the panel at once (the empty backdrop and clicks beyond the wedges).
    std::function<void()> onClose;
    // Opens the main program and closes.
    std::function<void()> onOpenApp;

    // The measures, and the wedge colours by colour index.
    PieGeometry geometry;
    std::array<InkRef, 6> palette = {Ink::Name::orange, Ink::Name::mint, Ink::Name::blue,
                                     Ink::Name::pink,   Ink::Name::lilac, Ink::Name::cyan};

    const std::shared_ptr<PieModel>& model() const { return model_; }
    double progress() const { return progress_; }
    bool toastOnTop() const { return toastOnTop_; }
    QSizeF pieShift() const { return pieShift_; }
    bool appeared() const { return appeared_; }
    double shownProgress() const { return shownProgress_; }
    bool centerHovered() const { return centerHovered_; }

    // The pie's centre and square in the view.
    QPointF pieCentre() const;
    QRectF pieSquare() const;

    // Where the pie takes the pointer: the disc its hit test answers for (a slice, the dial or the ring
    // between them, the gaps between the wedges included), out to the wedges' lift and shadow.
    QRegion pointerDisc() const;
    // What a point of the pie's square (its own coordinates, centre (210, 210)) hits.
    Target target(QPointF at) const;
    // Follows the pointer: writes the model's hovered slice only when it changes.
    void setHover(Target target);
    // A click on what the pointer is over.
    void tap(Target target);
    CentreLines centreLines() const;
    uint64_t safeLeft() const;
    static QString icon(const PieSliceKind& kind) { return PieTexts::icon(kind); }
    static QString shortName(const PieSliceKind& kind) { return PieTexts::shortName(kind); }
    static QString sizeText(const PieSliceKind& kind, bool done, bool gone = false) {
        return PieTexts::sizeText(kind, done, gone);
    }
    // A chip's label as drawn: its pixel size and lines.
    struct ChipLabel {
        int pixelSize = 0;
        QStringList lines;
    };
    static ChipLabel chipLabel(const PieSliceKind& kind, size_t sliceCount);
    static double chipWidthFor(size_t sliceCount);

    // Without a compositor: the view is shown only where it paints (the window is shaped to
    // visibleRegion()), so what lies behind stays live everywhere else. It then appears at once, whole: a
    // shaped window cannot fade, and nothing may be drawn over an old picture of the screen.
    void setShaped(bool shaped);
    bool shaped() const { return shaped_; }
    // What shows of the view: the painted parts of the pie (wedges, dial, their shadows) and the toast card
    // (in a shaped view what it draws, without its round corners, else its rectangle).
    QRegion visibleRegion() const;
    // A shaped view's next frame, rendered ahead (ARGB, transparent where the shape leaves out): the shape
    // is worked out from it, and the next paint shows it unless something changed in between.
    const QImage& shapedFrame() const;
    // The toast card while a toast shows (also while it fades out), else null.
    QWidget* toastCard() const;
    // How far a slice's wedge is lifted now, 0 to 1.
    double lift(int sliceID) const;
    // How far a change of toast has carried the card from the last toast's place and look to the new one's,
    // 0 to 1 (1 at rest; at once under Reduce Motion).
    double toastChange() const;
    // Whether an animation runs (the appearance, the ring, a lift, the toast's fade or its change).
    bool animating() const;

    // Loads the faces and symbols once, so the first opening does not wait for them.
    static void warmUp();

signals:
    // The toast card appeared, left, or moved or changed its size (each step of an easing too): what shows
    // of the view changed.
    void toastChanged();
    // What the pie paints covers other pixels now (shaped views only); emitted from within painting.
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Lift {
        double value = 0;
        bool target = false;
        QVariantAnimation* animation = nullptr;
    };

    void modelChanged();
    void updateLifts();
    void updateToast();
    void placeToast();
    void paintPie(QPainter& p) const;
    QImage renderFrame() const;
    static QRegion opaquePart(const QImage& frame);
    // What the toast card draws, in the view (shaped views).
    QRegion cardRegion() const;
    void paintWedge(QPainter& p, const PieSliceLayout& s) const;
    void paintChip(QPainter& p, const PieSliceLayout& s) const;
    void paintDial(QPainter& p) const;
    bool lifted(const PieSliceLayout& s) const;
    QPointF offsetOf(const PieSliceLayout& s) const;

    std::shared_ptr<PieModel> model_;
    double progress_;
    bool toastOnTop_;
    QSizeF pieShift_;
    bool appeared_ = false;
    double appear_ = 0;  // 0 to 1: the pie's growth and opacity
    double shownProgress_ = 0;
    bool centerHovered_ = false;
    bool everShown_ = false;

    QVariantAnimation* appearAnimation_;
    QVariantAnimation* ringAnimation_;
    std::map<int, Lift> lifts_;

    std::optional<PieToast> shownToast_;
    BrutalCard* card_ = nullptr;
    QLabel* toastText_ = nullptr;
    BrutalButton* undoButton_ = nullptr;
    BrutalButton* openButton_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* fadeAnimation_ = nullptr;
    Tween* toastChange_ = nullptr;
    QRect changeFrom_;
    QRect changeTo_;
    bool placingCard_ = false;  // the card is being laid out for a new toast: its steps are no change yet

    bool shaped_ = false;
    mutable QRegion painted_;  // what the pie paints, in a shaped view (set by painting)
    mutable QImage frame_;     // shapedFrame(), until the paint that shows it or a change
};
