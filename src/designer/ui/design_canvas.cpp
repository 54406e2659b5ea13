#include "designer/ui/design_canvas.h"

#include "designer/background_picture.h"
#include "designer/ui/label_preview.h"
#include "print/barcode_check.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tovana::designer::ui {

using templates::Barcode;
using templates::DataGrid;
using templates::Element;
using templates::ElementBounds;
using templates::Picture;
using templates::TextLabel;

namespace {

constexpr int kGrip = 5;    // grip size in screen pixels
constexpr int kReach = 20;  // room beyond an element that reaches past the paper, design pixels

bool IsGrid(const Element& e) {
    return std::holds_alternative<DataGrid>(e);
}

}  // namespace

DesignCanvas::DesignCanvas(TemplateDocument* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    setObjectName(QStringLiteral("sclFmt"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(doc_, &TemplateDocument::changed, this, &DesignCanvas::onChanged);
    setFixedSize(paper_);
}

void DesignCanvas::setPaperSize(QSize size) {
    paper_ = size;
    updateExtent();
    update();
}

void DesignCanvas::updateExtent() {
    // The paper, grown to hold every element with room to grab its far edges: a grid wider
    // than the paper keeps its right border within reach.
    QRect extent(QPoint(0, 0), paper_);
    for (const Element& e : doc_->tpl().elements)
        extent |= ElementBounds(e).adjusted(0, 0, kReach, kReach);
    extent_ = extent.size();
    setFixedSize(int(std::lround(extent_.width() * zoom_)), int(std::lround(extent_.height() * zoom_)));
}

void DesignCanvas::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    setPaperSize(paper_);
}

void DesignCanvas::setBackground(const QImage& picture) {
    background_ = picture;
    scaledBackground_ = QImage();
    update();
}

void DesignCanvas::setBackgroundVisible(bool visible) {
    showBackground_ = visible;
    update();
}

QPoint DesignCanvas::toDesign(QPointF pos) const {
    return {int(std::floor(pos.x() / zoom_)), int(std::floor(pos.y() / zoom_))};
}

QRect DesignCanvas::widgetRect(const QRect& r) const {
    // A design pixel's device box starts where the pixel starts: the printed border lines of
    // an element lie on the first device pixel of its last design pixel.
    const print::DeviceMapping map = print::DeviceMapping::ForZoom(zoom_);
    return QRect(QPoint(map.X(r.left()), map.Y(r.top())), QPoint(map.X(r.right()), map.Y(r.bottom())));
}

int DesignCanvas::elementAt(QPoint d) const {
    // The topmost element is the one drawn last.
    const auto& els = doc_->tpl().elements;
    const QList<qsizetype> order = print::DrawOrder(els);
    for (auto i = order.crbegin(); i != order.crend(); ++i)
        if (ElementBounds(els[*i]).contains(d))
            return templates::ElementId(els[*i]);
    return 0;
}

void DesignCanvas::onChanged(Changes what, const QList<int>&) {
    if (what & Change::Elements)
        updateExtent();
    checkBarcodes();
    update();
}

void DesignCanvas::setBarcodeCheckDpi(int dpi) {
    checkDpi_ = dpi;
    checkedLayouts_.clear();
    checkBarcodes();
    update();
}

void DesignCanvas::checkBarcodes() {
    barcodeProblems_.clear();
    if (checkDpi_ <= 0)
        return;
    for (const Element& e : doc_->tpl().elements) {
        const auto* b = std::get_if<Barcode>(&e);
        if (!b)
            continue;
        // Moving a barcode does not change whether it scans: the check is kept by what does.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5%6%7|%8")
                                .arg(b->fml)
                                .arg(b->barCodeType)
                                .arg(b->width)
                                .arg(b->height)
                                .arg(b->addCheckChar)
                                .arg(b->showCode)
                                .arg(b->tallGuardBars)
                                .arg(b->qrLevel);
        auto found = checkedLayouts_.constFind(key);
        if (found == checkedLayouts_.constEnd())
            found =
                checkedLayouts_.insert(key, print::DesignBarcodeProblem(*b, checkDpi_).value_or(QString()));
        if (!found->isEmpty())
            barcodeProblems_.insert(b->id, *found);
    }
}

// ---- painting

void DesignCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Beyond the paper (where elements reach past it) the canvas is light grey: the paper's
    // edge shows, and so do the elements over it.
    p.fillRect(event->rect(), QColor(0xE4, 0xE4, 0xE4));
    p.fillRect(QRectF(0, 0, paper_.width() * zoom_, paper_.height() * zoom_), Qt::white);
    if (showBackground_ && !background_.isNull()) {
        // Scaled by its resolution, so that the scan lines up with the rulers and the paper.
        // Scaled smoothly (averaging the pixels it shrinks), so that the thin lines of a scan
        // stay visible when it is drawn smaller than it was scanned.
        const QSizeF size = BackgroundDesignSize(background_);
        const QSize shown(std::max(1, int(std::lround(size.width() * zoom_))),
                          std::max(1, int(std::lround(size.height() * zoom_))));
        if (scaledBackground_.size() != shown)
            scaledBackground_ = background_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPointF(0, 0), scaledBackground_);
    }
    print::DeviceMapping map = print::DeviceMapping::ForZoom(zoom_);
    // Barcodes show as the template's printer prints them: modules of whole dots of it,
    // wider than their box where the box holds less than a dot a module.
    if (checkDpi_ > 0)
        map.pixelsPerDot = map.dpiX / checkDpi_;
    print::ElementPainter::StartSheet(p, map);
    const QRect exposed = event->rect();
    // Stacked as they print.
    print::ForEachElementInDrawOrder(doc_->tpl().elements, [&](const Element& e) {
        const auto* label = std::get_if<TextLabel>(&e);
        // An automatically sized label may draw beyond its stored box.
        if ((label && label->autoSize) ||
            widgetRect(ElementBounds(e)).adjusted(-2, -2, 2, 2).intersects(exposed))
            paintElement(p, map, e);
    });
    paintChrome(p);
}

void DesignCanvas::paintElement(QPainter& p, const print::DeviceMapping& map, const Element& e) {
    if (const auto* l = std::get_if<TextLabel>(&e)) {
        const QRect box = painter_.DrawLabel(p, map, *l, print::LabelDesignText(*l));
        // Its extent shows as blue marks where it prints no border line (after the label,
        // whose fill would cover them).
        DrawLabelExtent(p, box, *l);
    } else if (const auto* b = std::get_if<Barcode>(&e)) {
        // A fixed text shows as it prints; a formula of data items shows the sample code.
        painter_.DrawBarcode(p, map, *b, print::DesignBarcodeData(*b),
                             print::ElementPainter::NoData::ShowsSample);
    } else if (const auto* pic = std::get_if<Picture>(&e)) {
        painter_.DrawPicture(p, map, *pic);
    } else if (const auto* g = std::get_if<DataGrid>(&e)) {
        painter_.DrawGridHeader(p, map, *g);
        if (g->bodyRowCount > 0) {
            // The first body line shows each column's data source.
            QStringList cells;
            for (const auto& c : g->columns)
                cells << c.fml;
            painter_.DrawGridLine(p, map, *g, 0, print::ElementPainter::GridLineTop(map, *g, 0),
                                  print::ElementPainter::GridLineTop(map, *g, 1), cells);
        }
        painter_.DrawGridRuling(p, map, *g, g->bodyRowCount);
        if (!g->printGridLine) {
            // A grid that prints no lines still shows where it lies.
            p.save();
            p.setPen(QPen(Qt::gray, 0, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(widgetRect(ElementBounds(e)));
            p.restore();
        }
    }
}

QList<QRect> DesignCanvas::gripRects(const QRect& bounds) const {
    const QRect w = widgetRect(bounds);
    const int h = kGrip / 2;
    const QList<QPoint> centres = {w.topLeft(),     QPoint(w.center().x(), w.top()),
                                   w.topRight(),    QPoint(w.right(), w.center().y()),
                                   w.bottomRight(), QPoint(w.center().x(), w.bottom()),
                                   w.bottomLeft(),  QPoint(w.left(), w.center().y())};
    QList<QRect> rects;
    for (const QPoint& c : centres)
        rects << QRect(c.x() - h, c.y() - h, kGrip, kGrip);
    return rects;
}

void DesignCanvas::paintChrome(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (const int gridId = doc_->selectedGrid()) {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(widgetRect(ElementBounds(*doc_->element(gridId)).adjusted(-1, -1, 1, 1)));
    }
    for (const Element& e : doc_->selectedElements()) {
        p.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(widgetRect(ElementBounds(e)));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QRect& r : gripRects(ElementBounds(e)))
            p.drawRect(r);
    }
    for (auto it = barcodeProblems_.cbegin(); it != barcodeProblems_.cend(); ++it)
        if (const Element* e = doc_->element(it.key())) {
            p.setPen(QPen(Qt::red, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(widgetRect(ElementBounds(*e)).adjusted(-2, -2, 2, 2));
        }
    if (drag_ == Drag::Band) {
        // Drawn plainly: the canvas repaints what lay under the previous band, and an
        // exclusive-or of yellow over the white paper would show blue.
        p.setPen(QPen(Qt::yellow, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(widgetRect(QRect(bandOrigin_, bandCorner_).normalized()));
    }
    p.restore();
}

// ---- mouse

int DesignCanvas::gripAt(QPoint d, int* owner) const {
    const QPointF w(d.x() * zoom_, d.y() * zoom_);
    for (const Element& e : doc_->selectedElements()) {
        const QList<QRect> grips = gripRects(ElementBounds(e));
        for (qsizetype i = 0; i < grips.size(); ++i)
            if (QRectF(grips[i]).adjusted(-1, -1, 1, 1).contains(w)) {
                *owner = templates::ElementId(e);
                return int(i) + 1;
            }
    }
    return 0;
}

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    const QPoint d = toDesign(event->position());
    pressPos_ = d;
    mergeKey_ = doc_->newMergeKey();
    drag_ = Drag::None;

    // A grip of the selection resizes its element.
    int owner = 0;
    if (const int grip = gripAt(d, &owner)) {
        drag_ = Drag::Resize;
        resizeGrip_ = grip;
        dragStart_ = doc_->elements({owner});
        return;
    }
    // The selected grid keeps its selection for presses on its edges (3 pixels around it).
    if (const int gridId = doc_->selectedGrid()) {
        const GridHit hit = HitGrid(std::get<DataGrid>(*doc_->element(gridId)), d);
        if (hit.mode != 0 && elementAt(d) == gridId) {
            gridHit_ = hit;
            drag_ = hit.mode == 2 ? Drag::Column : Drag::Grid;
            dragX_ = d.x(), dragY_ = d.y();
            return;
        }
    }
    const int id = elementAt(d);
    const Element* hit = id ? doc_->element(id) : nullptr;
    if (hit && !IsGrid(*hit) && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Ctrl/Shift + click adds an element to the selection or takes it out.
        QList<int> sel = doc_->selectedGrid() ? QList<int>() : doc_->selection();
        if (sel.contains(id))
            sel.removeAll(id);
        else
            sel << id;
        doc_->setSelection(sel);
        return;
    }
    if (hit && !IsGrid(*hit) && doc_->selection().contains(id)) {
        // A press on a selected element moves the whole selection.
        drag_ = Drag::Move;
        dragStart_ = doc_->selectedElements();
        return;
    }
    doc_->setSelection(id ? QList<int>{id} : QList<int>{});
    if (!hit) {
        drag_ = Drag::Band;
        bandOrigin_ = bandCorner_ = d;
        update();
        return;
    }
    if (IsGrid(*hit)) {
        gridHit_ = HitGrid(std::get<DataGrid>(*hit), d);
        if (gridHit_.mode != 0) {
            drag_ = gridHit_.mode == 2 ? Drag::Column : Drag::Grid;
            dragX_ = d.x(), dragY_ = d.y();
        }
        return;
    }
    drag_ = Drag::Move;
    dragStart_ = doc_->selectedElements();
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint d = toDesign(event->position());
    switch (drag_) {
        case Drag::None:
            updateGridCursor(d);
            return;
        case Drag::Move:
            dragSelection(d);
            return;
        case Drag::Resize:
            resizeElement(d);
            return;
        case Drag::Grid:
        case Drag::Column:
            if (d.x() >= 0 && d.y() >= 0)
                dragGrid(d);
            return;
        case Drag::Band:
            if (d.x() >= 0 && d.y() >= 0) {
                bandCorner_ = d;
                update();
            }
            return;
    }
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit contextMenuWanted(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (drag_ == Drag::Band) {
        drag_ = Drag::None;
        doc_->setSelection(LabelsInEllipse(doc_->tpl(), QRect(bandOrigin_, bandCorner_).normalized()));
        update();
    }
    drag_ = Drag::None;
    dragStart_.clear();
}

void DesignCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        emit zoomStep(event->angleDelta().y() > 0 ? 1 : -1);
        event->accept();
        return;
    }
    event->ignore();  // the scroll area scrolls
}

bool DesignCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The hints of labels, of barcodes that would not scan and of the selected grid's frame.
        const auto* help = static_cast<QHelpEvent*>(event);
        const int id = elementAt(toDesign(help->pos()));
        const Element* e = id ? doc_->element(id) : nullptr;
        QString hint;
        if (e && std::holds_alternative<TextLabel>(*e))
            hint = QStringLiteral("我是文本标签，用鼠标左键点住我拖动可以调整位置噢");
        else if (e && barcodeProblems_.contains(id))
            hint = barcodeProblems_.value(id);
        else if (e && IsGrid(*e) && doc_->selectedGrid() == id)
            hint = QStringLiteral("我是数据表格，用鼠标左键点住我拖动可以调整位置噢");
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this);
        return true;
    }
    return QWidget::event(event);
}

void DesignCanvas::dragSelection(QPoint d) {
    if (dragStart_.isEmpty())
        return;
    int dx = d.x() - pressPos_.x(), dy = d.y() - pressPos_.y();
    // Kept inside the canvas.
    int minLeft = INT_MAX, minTop = INT_MAX, maxRight = INT_MIN, maxBottom = INT_MIN;
    for (const Element& e : dragStart_) {
        const QRect r = ElementBounds(e);
        minLeft = std::min(minLeft, r.left());
        minTop = std::min(minTop, r.top());
        maxRight = std::max(maxRight, r.left() + r.width());
        maxBottom = std::max(maxBottom, r.top() + r.height());
    }
    dx = std::max(std::min(dx, paper_.width() - maxRight), -minLeft);
    dy = std::max(std::min(dy, paper_.height() - maxBottom), -minTop);
    doc_->replaceElements(QStringLiteral("移动"), Moved(dragStart_, dx, dy), mergeKey_);
}

void DesignCanvas::resizeElement(QPoint d) {
    if (dragStart_.isEmpty())
        return;
    Element e = dragStart_.first();
    const QRect r0 = ElementBounds(e);
    const int dx = d.x() - pressPos_.x(), dy = d.y() - pressPos_.y();
    int left = r0.left(), top = r0.top(), right = r0.left() + r0.width(), bottom = r0.top() + r0.height();
    const int g = resizeGrip_;
    if (g == 1 || g == 7 || g == 8)
        left = std::clamp(left + dx, 0, right - 1);
    if (g == 3 || g == 4 || g == 5)
        right = std::clamp(right + dx, left + 1, paper_.width());
    if (g == 1 || g == 2 || g == 3)
        top = std::clamp(top + dy, 0, bottom - 1);
    if (g == 5 || g == 6 || g == 7)
        bottom = std::clamp(bottom + dy, top + 1, paper_.height());
    std::visit(
        [&](auto& x) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, DataGrid>) {
                x.left = left, x.top = top, x.width = right - left, x.height = bottom - top;
            }
        },
        e);
    doc_->replaceElements(QStringLiteral("调整大小"), {e}, mergeKey_);
}

void DesignCanvas::dragGrid(QPoint d) {
    const int gridId = doc_->selectedGrid();
    if (!gridId)
        return;
    DataGrid g = std::get<DataGrid>(*doc_->element(gridId));
    if (drag_ == Drag::Column) {
        if (d.x() == dragX_ || gridHit_.column >= g.columns.size())
            return;
        if (DragColumnBorder(g, gridHit_.column, d.x() + g.columns[gridHit_.column].width - dragX_)) {
            dragX_ = d.x();
            doc_->replaceElements(QStringLiteral("调整栏宽"), {g}, mergeKey_);
        }
        return;
    }
    const int dx = d.x() - dragX_, dy = d.y() - dragY_;
    if (dx == 0 && dy == 0)
        return;
    bool heightTaken = false;
    if (!DragGrid(g, gridHit_, dx, dy, &heightTaken))
        return;
    dragX_ = d.x();
    if (heightTaken)
        dragY_ = d.y();
    g.left = std::max(0, g.left);
    g.top = std::max(0, g.top);
    doc_->replaceElements(
        gridHit_.zoneX == 1 && gridHit_.zoneY == 1 ? QStringLiteral("移动") : QStringLiteral("调整表格"), {g},
        mergeKey_);
}

void DesignCanvas::updateGridCursor(QPoint d) {
    int owner = 0;
    if (const int grip = gripAt(d, &owner)) {
        static const Qt::CursorShape shapes[] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
            Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(shapes[grip - 1]);
        return;
    }
    if (const int gridId = doc_->selectedGrid(); gridId && d.x() >= 0 && d.y() >= 0) {
        const GridHit hit = HitGrid(std::get<DataGrid>(*doc_->element(gridId)), d);
        if (hit.mode == 2) {
            setCursor(Qt::SplitHCursor);
            return;
        }
        if (hit.mode == 1) {
            const int zx = hit.zoneX, zy = hit.zoneY;
            if ((zx == 0 && zy == 0) || (zx == 2 && zy == 2))
                setCursor(Qt::SizeFDiagCursor);
            else if ((zx == 2 && zy == 0) || (zx == 0 && zy == 2))
                setCursor(Qt::SizeBDiagCursor);
            else if (zy == 1 && zx != 1)
                setCursor(Qt::SizeHorCursor);
            else if (zx == 1 && zy != 1)
                setCursor(Qt::SizeVerCursor);
            else
                setCursor(Qt::ArrowCursor);
            return;
        }
    }
    setCursor(Qt::ArrowCursor);
}

}  // namespace tovana::designer::ui
