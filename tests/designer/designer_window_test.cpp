// The designer window driven with mouse and key events on a real database.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include "app/app_test_util.h"
#include "app/ui/message_box.h"
#include "common/app_paths.h"
#include "designer/dialog_test_util.h"
#include "designer/template_document.h"
#include "designer/ui/design_canvas.h"
#include "designer/ui/designer_parts.h"
#include "designer/ui/designer_window.h"
#include "designer/ui/ruler.h"
#include "platform/data_folder.h"
#include "print/barcode.h"
#include "print/data_items.h"
#include "print/preview_probe.h"
#include "print/print_fixture.h"
#include "print/print_job.h"
#include "print/print_targets.h"
#include "storage/connection.h"
#include "storage/data_access.h"
#include "storage/parameters.h"
#include "storage/schema_upgrade.h"
#include "support/storage_fixture.h"
#include "templates/template_store.h"

namespace tovana::designer::ui {
namespace {

using templates::DataGrid;
using templates::Element;
using templates::Template;
using templates::TextLabel;

constexpr auto kCode = "EXPRESS_SIGN_USER_1";

// A waybill: sender and recipient labels, a barcode, a grid of goods, over a background scan.
Template Waybill() {
    Template t;
    t.code = QString::fromLatin1(kCode);
    t.backgroundImage = QStringLiteral("waybill.png");
    auto label = [&t](int left, int top, int width, const QString& prefix, const QString& fml) {
        TextLabel l;
        l.left = left, l.top = top, l.width = width, l.height = 20;
        l.prefix = prefix;
        l.fml = fml;
        l.transparent = true;
        l.font.height = -15;
        t.elements << l;
    };
    label(60, 60, 150, QStringLiteral("寄件人："), QStringLiteral("寄件人姓名"));
    label(60, 90, 300, QString(), QStringLiteral("寄件人地址"));
    label(400, 60, 150, QStringLiteral("收件人："), QStringLiteral("收件人姓名"));
    label(400, 90, 300, QString(), QStringLiteral("收件人地址"));
    templates::Barcode b;
    b.left = 420, b.top = 150, b.width = 220, b.height = 70;
    b.fml = QStringLiteral("快递单号");
    t.elements << b;
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 60, g.top = 260;
    for (auto [caption, fml, width] :
         {std::tuple{"品名", "商品名称", 200}, {"数量", "数量", 60}, {"金额", "金额", 80}}) {
        templates::GridColumn c;
        c.caption = QString::fromUtf8(caption);
        c.fml = QString::fromUtf8(fml);
        c.width = width;
        g.columns << c;
    }
    g.printGridLine = true;
    t.elements << g;
    return t;
}

class DesignerWindowTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        CreateDb();
        storage::UpgradeSchema(db());
        images_ = dir_.file("images");
        QDir().mkpath(images_);
        // A scan of the blank form: a pale sheet with the carrier's boxes.
        QImage scan(760, 420, QImage::Format_RGB32);
        scan.fill(QColor(0xFF, 0xF4, 0xE0));
        for (int x = 40; x < 740; ++x)
            for (int y : {40, 130, 240, 400})
                scan.setPixel(x, y, qRgb(0xD0, 0x40, 0x40));
        ASSERT_TRUE(scan.save(QDir(images_).filePath("waybill.png")));
        templates::SaveTemplate(Waybill());
        boxRecorder_ = std::make_unique<test::BoxRecorder>([this](const test::BoxRequest& r) {
            boxes_ << r.text;
            return answers_.isEmpty() ? QMessageBox::No : answers_.takeFirst();
        });
    }
    void TearDown() override {
        boxRecorder_.reset();
        window_.reset();
        StorageTest::TearDown();
    }
    DesignerWindow& Open(const QString& code = QString::fromLatin1(kCode)) {
        DesignerContext c;
        c.headerItems = {QStringLiteral("寄件人姓名"), QStringLiteral("收件人电话")};
        c.imagesFolder = images_;
        window_ = std::make_unique<DesignerWindow>(templates::ReadTemplate(code), c);
        window_->resize(1100, 760);
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        return *window_;
    }
    // A press, moves in `steps` and a release on the canvas, in design pixels.
    void Drag(QPoint from, QPoint to, int steps = 10, Qt::KeyboardModifiers mods = {}) {
        DesignCanvas* c = window_->canvas();
        const double z = c->zoom();
        auto at = [z](QPoint d) { return QPoint(int(d.x() * z), int(d.y() * z)); };
        QTest::mousePress(c, Qt::LeftButton, mods, at(from));
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, at(p), c->mapToGlobal(at(p)), Qt::NoButton, Qt::LeftButton,
                             mods);
            QApplication::sendEvent(c, &move);
        }
        QTest::mouseRelease(c, Qt::LeftButton, mods, at(to));
    }
    const Template& tpl() { return window_->document()->tpl(); }
    void Shot(const QString& name, QWidget* window = nullptr) {
        const QString dir = qEnvironmentVariable("TOVANA_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            (window ? window : window_.get())->grab().save(QDir(dir).filePath(name));
    }

    QString images_;
    std::unique_ptr<DesignerWindow> window_;
    std::unique_ptr<test::BoxRecorder> boxRecorder_;
    QStringList boxes_;
    QList<QMessageBox::StandardButton> answers_;
};

TEST_F(DesignerWindowTest, OpensOverItsBackgroundAndFollowsTheZoom) {
    DesignerWindow& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("青禾软件打印系统[EXPRESS_SIGN_USER_1]"));
    EXPECT_EQ(w.canvas()->background().size(), QSize(760, 420));
    EXPECT_EQ(w.canvas()->size(), QSize(794, 1123));  // A4 at 96 per inch
    EXPECT_FALSE(w.toolBar()->btnSave->isEnabled());
    EXPECT_TRUE(w.itemsPanel()->box(QStringLiteral("寄件人姓名"))->isChecked());
    EXPECT_FALSE(w.itemsPanel()->box(QStringLiteral("收件人电话"))->isChecked());
    EXPECT_FALSE(w.itemsPanel()->actNewGrid->isEnabled());  // one grid at most
    Shot(QStringLiteral("designer-100.png"));

    w.setZoom(2.0);
    EXPECT_EQ(w.canvas()->size(), QSize(1588, 2246));
    const int origin = w.horizontalRuler()->origin();
    w.scrollArea()->horizontalScrollBar()->setValue(100);
    EXPECT_EQ(w.horizontalRuler()->origin(), origin - 100);  // the ruler follows the scroll
    w.scrollArea()->horizontalScrollBar()->setValue(0);
    Drag({70, 65}, {70, 65}, 1);  // select the sender label
    Shot(QStringLiteral("designer-200.png"));
}

// The texts of a recording, pieces on one baseline joined into one line.
QStringList Lines(const test::Recording& rec) {
    QStringList lines;
    double baseline = -1;
    for (const test::DrawnText& t : rec.texts) {
        if (lines.isEmpty() || t.pos.y() != baseline)
            lines << QString();
        lines.last() += t.text;
        baseline = t.pos.y();
    }
    return lines;
}

TEST_F(DesignerWindowTest, TheCanvasBreaksALabelWhereThePrintoutDoes) {
    Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_2");
    TextLabel l;
    l.left = 40, l.top = 30, l.width = 150, l.height = 120;
    l.prefix = QStringLiteral("浙江省杭州市西湖区文三路 478 号华星时代广场 A 座 1201 室");
    l.fml = QStringLiteral("收件人地址");
    l.suffix = QStringLiteral("（请工作日送货）");
    t.elements << l;
    templates::SaveTemplate(t);
    // The item's value is its own name, so that the printout shows the designer's text.
    print::PrintEngine engine(t, QString(), QStringLiteral("收件人地址@收件人地址"), nullptr, QString());
    test::RecordingSurface printer(test::A4Device(600));
    engine.PrintTo(printer, 1);
    const QStringList printed = Lines(printer.rec());
    ASSERT_GT(printed.size(), 2);
    ASSERT_EQ(printed.join(QString()), l.prefix + l.fml + l.suffix);

    DesignerWindow& w = Open(t.code);
    for (double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        w.setZoom(zoom);
        test::RecordingDevice screen(96, w.canvas()->width(), w.canvas()->height());
        w.canvas()->render(&screen);
        EXPECT_EQ(Lines(screen.recording()), printed);
    }
}

// One goods line held in memory.
class OneGoodsLine : public print::DetailRows {
  public:
    OneGoodsLine() { fields_ = {{"GoodsName", "商品名称", print::FieldKind::Text, true}}; }
    int rowCount() const override { return 1; }
    QVariant value(int, int) const override { return QStringLiteral("茶叶"); }
};

TEST_F(DesignerWindowTest, TheCanvasStacksElementsAsThePrintoutDoes) {
    // A red picture that lies over the ruled body of a grid, although it was placed first.
    const QString red = dir_.file("red.png");
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(red));
    Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_3");
    templates::Picture pic;
    pic.left = 150, pic.top = 225, pic.width = 100, pic.height = 100;
    pic.fileName = red;
    t.elements << pic;
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 100, g.top = 200;  // header 16 high: body lines at 216, 232, 248 ...
    for (int i = 0; i < 2; ++i) {
        templates::GridColumn c;
        c.width = 150;
        g.columns << c;
    }
    g.printGridLine = true;
    t.elements << g;
    templates::SaveTemplate(t);

    OneGoodsLine line;
    print::PrintEngine engine(templates::ReadTemplate(t.code),
                              print::JobData{QString(), {}, &line, QString()});
    print::PngSurface png(dir_.file("stack.png"), 96);
    engine.PrintTo(png, 1);
    const QImage paper(png.files().value(0));
    ASSERT_FALSE(paper.isNull());
    const print::PageGeometry& geo = engine.geometry();
    auto onPaper = [&](int x, int y) {
        return paper.pixel(int(std::lround(x * geo.scaleX)) + geo.originX,
                           int(std::lround(y * geo.scaleY)) + geo.marginTop);
    };

    DesignerWindow& w = Open(t.code);
    const QImage shown = w.canvas()->grab().toImage();
    const auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; };
    // Where the picture covers a body line it hides it, on paper and on the canvas alike.
    for (const QPoint at : {QPoint(200, 232), QPoint(160, 248), QPoint(240, 264)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        EXPECT_TRUE(isRed(onPaper(at.x(), at.y())));
        EXPECT_TRUE(isRed(shown.pixel(at)));
    }
    // Beside the picture the same line shows on both.
    EXPECT_LT(qGray(onPaper(120, 232)), 128);
    EXPECT_LT(qGray(shown.pixel(120, 232)), 128);
    Shot(QStringLiteral("designer-stacking.png"));

    // A press where they overlap takes the picture, the element on top.
    EXPECT_EQ(w.canvas()->elementAt({200, 232}), templates::ElementId(tpl().elements[0]));
}

TEST_F(DesignerWindowTest, ASeededWaybillOpensOverAScanOfItsForm) {
    // The database a new data folder starts with, and a scan of the blank form in images/.
    storage::CloseMainConnection();
    const QString seeded = dir_.file("seeded.db");
    platform::CreateSeedDatabase(seeded);
    storage::OpenMainConnection(seeded);
    const QString code = QStringLiteral("EXPRESS_SIGN_USER_1");
    QImage scan(869, 480, QImage::Format_RGB32);  // 230 x 127 mm at 96 per inch
    scan.fill(QColor(0xFF, 0xF6, 0xE8));
    {
        QPainter p(&scan);
        p.setPen(QPen(QColor(0xC8, 0x30, 0x30), 2));
        for (const QRect& box : {QRect(20, 20, 829, 440), QRect(20, 60, 415, 200), QRect(435, 60, 414, 200),
                                 QRect(20, 260, 415, 200), QRect(435, 260, 414, 200)})
            p.drawRect(box);
        p.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
        p.drawText(QRect(28, 26, 400, 30), Qt::AlignVCenter, QStringLiteral("快递运单  寄件人存根"));
        p.drawText(QRect(28, 64, 120, 20), Qt::AlignVCenter, QStringLiteral("寄件人信息"));
        p.drawText(QRect(443, 64, 120, 20), Qt::AlignVCenter, QStringLiteral("收件人信息"));
    }
    ASSERT_TRUE(scan.save(QDir(images_).filePath("seed_scan.png")));
    storage::WritePageSet(QStringLiteral("BACKGROUNDIMAGE"), templates::PageSetKey(code),
                          QStringLiteral("seed_scan.png"));

    DesignerWindow& w = Open(code);
    EXPECT_EQ(w.canvas()->size(), QSize(869, 480));  // the seeded paper of 230 x 127 mm
    EXPECT_EQ(w.canvas()->background().size(), scan.size());
    EXPECT_FALSE(w.document()->isModified());
    for (const Element& e : tpl().elements)  // every seeded element lies on the paper
        EXPECT_TRUE(QRect(QPoint(0, 0), w.canvas()->paperSize()).contains(templates::ElementBounds(e)))
            << templates::ElementBounds(e).x() << "," << templates::ElementBounds(e).y();
    Shot(QStringLiteral("seeded-waybill-100.png"));
    w.setZoom(2.0);
    w.scrollArea()->horizontalScrollBar()->setValue(600);
    w.scrollArea()->verticalScrollBar()->setValue(350);
    Shot(QStringLiteral("seeded-waybill-200.png"));
}

TEST_F(DesignerWindowTest, DragsMoveTheSelectionAsOneStep) {
    DesignerWindow& w = Open();
    const Template before = tpl();
    Drag({70, 65}, {170, 85}, 100);
    const auto& moved = std::get<TextLabel>(tpl().elements[0]);
    EXPECT_EQ(QPoint(moved.left, moved.top), QPoint(160, 80));
    EXPECT_EQ(w.document()->undoStack()->count(), 1);
    EXPECT_TRUE(w.toolBar()->btnSave->isEnabled());
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tpl(), before);
    EXPECT_FALSE(w.toolBar()->btnSave->isEnabled());
}

TEST_F(DesignerWindowTest, ArrowKeysNudgeTheSelectionInsteadOfScrolling) {
    DesignerWindow& w = Open();
    w.setZoom(2.0);  // the canvas scrolls both ways
    QScrollBar* h = w.scrollArea()->horizontalScrollBar();
    QScrollBar* v = w.scrollArea()->verticalScrollBar();
    h->setValue(20);
    v->setValue(20);
    Drag({70, 65}, {70, 65}, 1);  // select the sender label; the canvas takes the focus
    ASSERT_EQ(w.document()->selection(), QList<int>{1});
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, w.canvas());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QPoint at;
    } steps[] = {{Qt::Key_Right, {}, {61, 60}},
                 {Qt::Key_Down, Qt::ShiftModifier, {61, 70}},
                 {Qt::Key_Left, Qt::ShiftModifier, {51, 70}},
                 {Qt::Key_Up, {}, {51, 69}}};
    int undoSteps = w.document()->undoStack()->count();
    for (const auto& s : steps) {
        QTest::keyClick(focus, s.key, s.mods);
        const auto& l = std::get<TextLabel>(tpl().elements[0]);
        EXPECT_EQ(QPoint(l.left, l.top), s.at);
        EXPECT_EQ(w.document()->undoStack()->count(), ++undoSteps);  // one step each
        EXPECT_EQ(h->value(), 20);
        EXPECT_EQ(v->value(), 20);
    }
    // One undo takes back one nudge.
    w.document()->undoStack()->undo();
    EXPECT_EQ(std::get<TextLabel>(tpl().elements[0]).top, 70);
    // Without a selection the arrows scroll.
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(w.document()->selection().isEmpty());
    QTest::keyClick(focus, Qt::Key_Down);
    EXPECT_GT(v->value(), 20);
}

TEST_F(DesignerWindowTest, BandSelectsOnlyLabelsInsideTheEllipse) {
    DesignerWindow& w = Open();
    // A band drawn from (700,240) to (100,70) meets all four labels' boxes and covers the
    // barcode; its inscribed ellipse misses the sender label in its top-left corner.
    Drag({700, 240}, {100, 70});
    QList<int> ids = w.document()->selection();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{2, 3, 4}));
    EXPECT_TRUE(w.toolBar()->btnBold->isEnabled());
    // Esc clears the selection first; with nothing selected and nothing changed it closes.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.document()->selection().isEmpty());
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(DesignerWindowTest, AScanLinesUpWithTheRulersWhateverItsResolution) {
    // A 100-dpi scan with a line 5 inches (500 pixels) from its left edge: on the canvas the
    // line lies 5 inches from the paper's edge, at 480 design pixels.
    QImage scan(800, 300, QImage::Format_RGB32);
    scan.fill(Qt::white);
    for (int y = 0; y < 300; ++y)
        scan.setPixel(500, y, qRgb(0xD0, 0x20, 0x20));
    scan.setDotsPerMeterX(3937);
    scan.setDotsPerMeterY(3937);
    ASSERT_TRUE(scan.save(QDir(images_).filePath("scan100.png")));
    Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_2");
    t.backgroundImage = QStringLiteral("scan100.png");
    templates::SaveTemplate(t);
    DesignerWindow& w = Open(t.code);
    for (const double zoom : {1.0, 2.0}) {
        w.setZoom(zoom);
        const QImage shown = w.canvas()->grab().toImage();
        const int y = static_cast<int>(100 * zoom);
        // The picture is scaled smoothly, so the line's colour blends a little with the white
        // around it: its green stays far below the paper's.
        EXPECT_LT(qGreen(shown.pixel(static_cast<int>(480 * zoom), y)), 0x80) << zoom;
        EXPECT_GT(qRed(shown.pixel(static_cast<int>(480 * zoom), y)), 0xC0) << zoom;
        EXPECT_EQ(qGreen(shown.pixel(static_cast<int>(500 * zoom), y)), 0xFF) << zoom;
    }
    Shot(QStringLiteral("designer-scan100.png"));
}

TEST_F(DesignerWindowTest, AGridWiderThanThePaperCanBeGrabbedByItsRightBorder) {
    Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_3");
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.left = 60, g.top = 200;
    for (int i = 0; i < 3; ++i) {
        templates::GridColumn c;
        c.caption = QStringLiteral("栏%1").arg(i);
        c.width = 350;
        g.columns << c;
    }
    t.elements << g;
    templates::SaveTemplate(t);
    DesignerWindow& w = Open(t.code);
    const int right = 60 + 1051;  // past the A4 paper's 794 pixels
    EXPECT_GT(w.canvas()->width(), right + 5);
    EXPECT_EQ(w.canvas()->height(), 1123);
    Shot(QStringLiteral("designer-wide-grid.png"));
    // Select the grid, then drag its right border 110 pixels to the left: the last column gives.
    Drag({100, 250}, {100, 250}, 1);
    ASSERT_EQ(w.document()->selectedGrid(), 1);
    Drag({right - 1, 250}, {right - 111, 250}, 20);
    EXPECT_EQ(tpl().FirstGrid()->columns[2].width, 240);
    EXPECT_EQ(tpl().FirstGrid()->Width(), 941);
    // The canvas follows the grid: its border stays within reach.
    EXPECT_EQ(w.canvas()->width(), 60 + 941 + 20);
}

TEST_F(DesignerWindowTest, TheRubberBandIsYellow) {
    DesignerWindow& w = Open();
    DesignCanvas* c = w.canvas();
    // Over the white paper and over the scan.
    for (const auto& [from, to] :
         {std::pair{QPoint(600, 700), QPoint(700, 800)}, std::pair{QPoint(450, 260), QPoint(700, 380)}}) {
        QTest::mousePress(c, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, c->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(c, &move);
        const QImage shown = c->grab().toImage();
        for (const QPoint& edge :
             {QPoint((from.x() + to.x()) / 2, from.y()), QPoint(from.x(), (from.y() + to.y()) / 2)})
            EXPECT_EQ(QColor(shown.pixel(edge)), QColor(Qt::yellow)) << edge.x() << "," << edge.y();
        QTest::mouseRelease(c, Qt::LeftButton, {}, to);
    }
}

TEST_F(DesignerWindowTest, EscAsksBeforeLosingChanges) {
    DesignerWindow& w = Open();
    w.nudge(1, 0);  // nothing selected: the whole layout moves
    for (qsizetype i = 0; i < tpl().elements.size(); ++i)
        EXPECT_EQ(templates::ElementBounds(tpl().elements[i]).left(),
                  templates::ElementBounds(Waybill().elements[i]).left() + 1);
    EXPECT_EQ(tpl().backgroundImage, QStringLiteral("waybill.png"));

    answers_ = {QMessageBox::Cancel};
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("该报表格式已经修改，退出之前是否保存？")});
    EXPECT_TRUE(w.isVisible());

    answers_ = {QMessageBox::Yes};
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    Template stored = templates::ReadTemplate(QString::fromLatin1(kCode));
    EXPECT_EQ(std::get<TextLabel>(stored.elements[0]).left, 61);
}

TEST_F(DesignerWindowTest, GridEdgesSnapToRowsAndFailedSaveAsks) {
    DesignerWindow& w = Open();
    // Select the grid, then drag its bottom edge (y 260 + 16 + 80 = 356) down by 4, then 5.
    Drag({150, 300}, {150, 300}, 1);
    ASSERT_NE(w.document()->selectedGrid(), 0);
    Drag({150, 355}, {150, 359}, 4);
    EXPECT_EQ(tpl().FirstGrid()->bodyRowHeight, 16);
    Drag({150, 355}, {150, 360}, 5);
    EXPECT_EQ(tpl().FirstGrid()->bodyRowHeight, 17);
    // The border of the first column in the header, dragged to 1 pixel: refused.
    Drag({260, 265}, {61, 265}, 1);
    EXPECT_EQ(tpl().FirstGrid()->columns[0].width, 200);
    Drag({260, 265}, {280, 265}, 4);
    EXPECT_EQ(tpl().FirstGrid()->columns[0].width, 220);

    // A label text longer than its column: the save fails, asks, and shows the reason.
    QList<Element> values = w.document()->elements({1});
    std::get<TextLabel>(values[0]).prefix = QString(300, u'x');
    w.document()->replaceElements(QStringLiteral("属性"), values);
    answers_ = {QMessageBox::Yes, QMessageBox::Ok};
    EXPECT_FALSE(w.save());
    ASSERT_EQ(boxes_.size(), 2);
    EXPECT_EQ(boxes_[0], QStringLiteral("报表格式保存失败，是否查看错误信息？"));
    EXPECT_TRUE(boxes_[1].contains(QStringLiteral("255")));
    EXPECT_TRUE(w.toolBar()->btnSave->isEnabled());
    EXPECT_EQ(templates::ReadTemplate(QString::fromLatin1(kCode)), [] {
        Template t = Waybill();
        for (qsizetype i = 0; i < t.elements.size(); ++i)
            templates::SetElementId(t.elements[i], int(i) + 1);
        return t;
    }());
}

TEST_F(DesignerWindowTest, PrintItemBoxesCopyPasteAndDelete) {
    DesignerWindow& w = Open();
    QCheckBox* phone = w.itemsPanel()->box(QStringLiteral("收件人电话"));
    phone->click();
    ASSERT_EQ(tpl().elements.size(), 7);
    EXPECT_EQ(std::get<TextLabel>(tpl().elements.last()).fml, QStringLiteral("收件人电话"));
    // The new label lies at a random place; it is moved clear of the label clicked next.
    TextLabel added = std::get<TextLabel>(tpl().elements.last());
    added.left = 400, added.top = 300;
    w.document()->replaceElements(QStringLiteral("移动"), {added});

    Drag({70, 65}, {70, 65}, 1);
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(tpl().elements.size(), 9);
    for (int i : {7, 8})  // both copies 20 pixels from the same source
        EXPECT_EQ(
            QPoint(std::get<TextLabel>(tpl().elements[i]).left, std::get<TextLabel>(tpl().elements[i]).top),
            QPoint(80, 80));

    // Deleting the new phone label asks first and clears its box.
    w.document()->setSelection({templates::ElementId(tpl().elements[6])});
    answers_ = {QMessageBox::No};
    w.deleteSelection();
    EXPECT_EQ(tpl().elements.size(), 9);
    answers_ = {QMessageBox::Yes};
    w.deleteSelection();
    EXPECT_EQ(boxes_, (QStringList(2, QStringLiteral("确定要删除所选对象吗？"))));
    EXPECT_EQ(tpl().elements.size(), 8);
    EXPECT_FALSE(phone->isChecked());
    EXPECT_TRUE(w.copyList().isEmpty());
}

TEST_F(DesignerWindowTest, PageSetupWritesThePaperAtOnceAndAsksAboutSmallSizes) {
    DesignerWindow& w = Open();
    // 300 x 2970 (0.1 mm) asks first; No keeps the dialog open, and cancel writes nothing.
    answers_ = {QMessageBox::No};
    test::OnNextModal([](QDialog* d) {
        test::Find<QSpinBox>(d, "edtWidth")->setValue(300);
        test::Find<QSpinBox>(d, "edtLength")->setValue(2970);
        test::Find<QPushButton>(d, "btnOK")->click();
        EXPECT_TRUE(d->isVisible());
        test::Find<QPushButton>(d, "btnCancel")->click();
    });
    w.pageSetup();
    EXPECT_EQ(boxes_,
              QStringList{QStringLiteral("纸张大小的单位是0.1毫米，您的输入值可能过小，是否确定要继续？")});
    EXPECT_EQ(templates::ReadPageSetup(tpl().code).paperWidth, 0);  // nothing stored
    EXPECT_FALSE(w.document()->isModified());

    answers_ = {QMessageBox::Yes};
    test::OnNextModal([](QDialog* d) {
        test::Find<QSpinBox>(d, "edtWidth")->setValue(300);
        test::Find<QSpinBox>(d, "edtLength")->setValue(2970);
        test::Find<QDoubleSpinBox>(d, "edtLeftMargin")->setValue(2.5);
        test::Find<QPushButton>(d, "btnOK")->click();
    });
    w.pageSetup();
    const templates::PageSetup paper = templates::ReadPageSetup(tpl().code);
    EXPECT_EQ(QSize(paper.paperWidth, paper.paperLength), QSize(300, 2970));  // written at once
    EXPECT_EQ(paper.paperCode, 256);
    EXPECT_EQ(paper, tpl().pageSetup);
    // The paper is 113 pixels wide; the canvas still holds the elements that now reach past
    // it (the widest label ends at 700), with room to grab them.
    EXPECT_EQ(w.canvas()->size(), QSize(700 + 20, 1123));
    EXPECT_EQ(w.canvas()->paperSize(), QSize(113, 1123));
    EXPECT_EQ(tpl().leftMargin, 2.5);  // stored by the next save
    EXPECT_TRUE(w.document()->isModified());
    EXPECT_EQ(templates::ReadTemplate(tpl().code).leftMargin, 0.0);

    // Undo takes the paper back where print jobs read it, and the canvas with it; redo again.
    EXPECT_EQ(w.toolBar()->btnUndo->toolTip(), QStringLiteral("撤销：页面设置(Ctrl+Z)"));
    w.toolBar()->btnUndo->click();
    EXPECT_EQ(templates::ReadPageSetup(tpl().code).paperWidth, 0);
    EXPECT_EQ(w.canvas()->size(), QSize(794, 1123));
    EXPECT_FALSE(w.document()->isModified());
    w.toolBar()->btnRedo->click();
    EXPECT_EQ(templates::ReadPageSetup(tpl().code), paper);
    EXPECT_EQ(w.canvas()->paperSize(), QSize(113, 1123));

    // Saving stores the margins with the layout; what it reads back is what the designer holds.
    ASSERT_TRUE(w.save());
    EXPECT_EQ(templates::ReadTemplate(tpl().code), tpl());
}

TEST_F(DesignerWindowTest, PreviewInPdfModeNeedsNoPrinter) {
    // "打印时输出为PDF文件（不使用打印机）": the unsaved layout is previewed as the PDF file
    // holds it, whether or not this machine has a printer.
    storage::WriteComSys(QStringLiteral("PrintToPdf"), QStringLiteral("1"), QStringLiteral("0"));
    DesignerWindow& w = Open();
    Drag({70, 65}, {90, 85});  // an unsaved move
    test::PreviewProbe probe;
    probe.arm();
    w.toolBar()->btnPreview->click();
    EXPECT_TRUE(boxes_.isEmpty()) << (boxes_.isEmpty() ? std::string() : boxes_.last().toStdString());
    EXPECT_EQ(probe.pages, 1);
    EXPECT_TRUE(probe.pdf);
    EXPECT_TRUE(w.toolBar()->btnSave->isEnabled());  // previewing saves nothing
}

TEST_F(DesignerWindowTest, PropertiesOpenByTheKindOfSelection) {
    DesignerWindow& w = Open();
    // One label: the label dialog; OK is one step.
    Drag({70, 65}, {70, 65}, 1);
    test::OnNextModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("TfrmFmtLbl"));
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::keyClick(&w, Qt::Key_F11);
    // Unchanged values push nothing.
    EXPECT_EQ(w.document()->undoStack()->count(), 0);

    // The grid: its dialog; cancel keeps the columns.
    const QList<templates::GridColumn> columns = tpl().FirstGrid()->columns;
    Drag({150, 300}, {150, 300}, 1);
    test::OnNextModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("TfrmFmtGd"));
        test::Find<QPushButton>(d, "btnCancel")->click();
    });
    w.editProperties();
    EXPECT_EQ(tpl().FirstGrid()->columns, columns);
    EXPECT_FALSE(w.document()->isModified());
}

TEST_F(DesignerWindowTest, PrintJobsInDesignModeOpenTheDesignerWithTheCatalogueOfDataItems) {
    storage::RunParamSql(QStringLiteral("insert into qh_EPFList(ID,FName,ExpressComp)values(1,?,1)"),
                         {QStringLiteral("顺丰标准快递单")});
    QString title;
    QStringList boxes, headerItems, detailItems;
    test::OnNextModal([&](QDialog* d) {
        title = d->windowTitle();
        EXPECT_EQ(d->objectName(), QStringLiteral("TfrmFmtDsn"));
        auto* w = qobject_cast<DesignerWindow*>(d);
        ASSERT_NE(w, nullptr);
        for (const QCheckBox* b : w->itemsPanel()->boxes)
            boxes << b->text();
        w->resize(1100, 760);
        Shot(QStringLiteral("designer-catalogue.png"), w);
        // The label dialog's picker offers the same header items and the goods-line fields.
        w->document()->setSelection({1});
        test::OnNextModal(
            [&](QDialog* label) {
                test::OnNextModal(
                    [&](QDialog* picker) {
                        auto* names = picker->findChild<QListWidget*>(QStringLiteral("lstItems"));
                        auto* groups = picker->findChild<QListWidget*>(QStringLiteral("lstGroup"));
                        for (int i = 0; i < names->count(); ++i)
                            headerItems << names->item(i)->text();
                        groups->setCurrentRow(2);  // 明细数据
                        for (int i = 0; i < names->count(); ++i)
                            detailItems << names->item(i)->text();
                        picker->reject();
                        label->reject();
                    },
                    label);
                test::Find<QPushButton>(label, "btnSelectItem")->click();
            },
            d);
        w->editProperties();
        d->reject();
    });
    // What the bill window's "设置" buttons run.
    print::PrintRequest request;
    request.templateCode = QStringLiteral("express_sign_user_1");
    const QString images = AppPaths::ForDataFolder(dir_.path()).imagesPath;
    print::PrintTemplate(
        request, templates::FormMode::Design,
        print::JobWindows{{}, [&](const print::DesignRequest& r) { OpenDesignerFor(r, images); }});
    // The title names the template as the seller knows it, not by its code.
    EXPECT_EQ(title, QStringLiteral("青禾软件打印系统[顺丰标准快递单]"));
    QStringList expected = print::BillHeaderItemNames();
    expected << QStringLiteral("快递公司名称") << QStringLiteral("快递公司网址");  // batches answer them
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(headerItems, expected);
    EXPECT_EQ(detailItems, print::GoodsLineItemNames());
    EXPECT_TRUE(detailItems.contains(QStringLiteral("商品名称")));
}

// Answers every GET with `body` (status 200) or 404 when `body` is empty; keeps the paths asked.
class TinyHttpServer : public QTcpServer {
  public:
    explicit TinyHttpServer(QByteArray body) : body_(std::move(body)) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                const QByteArray request = s->readAll();
                paths << QString::fromLatin1(request.split(' ').value(1));
                const QByteArray head = body_.isEmpty() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                                        : "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                                                          "Content-Length: " +
                                                              QByteArray::number(body_.size()) + "\r\n";
                s->write(head + "Connection: close\r\n\r\n" + body_);
                s->disconnectFromHost();
            });
        });
    }
    QString prefix() const { return QStringLiteral("http://127.0.0.1:%1/forms/").arg(serverPort()); }
    QStringList paths;

  private:
    QByteArray body_;
};

TEST_F(DesignerWindowTest, AMissingBackgroundIsFetchedFromTheAddressPrefix) {
    QImage scan(50, 40, QImage::Format_RGB32);
    scan.fill(Qt::cyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(scan.save(&buffer, "JPEG"));
    TinyHttpServer server(jpeg);
    storage::WritePageSet(QStringLiteral("BACKGROUNDIMAGE_URL"), QString(), server.prefix());
    ASSERT_TRUE(QFile::remove(QDir(images_).filePath("waybill.png")));

    DesignerWindow& w = Open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.canvas()->background().isNull(); }, 5000));
    EXPECT_EQ(server.paths, QStringList{QStringLiteral("/forms/waybill.png")});
    EXPECT_EQ(w.canvas()->background().size(), QSize(50, 40));
    EXPECT_TRUE(QFileInfo::exists(QDir(images_).filePath("waybill.png")));  // kept for next time
    EXPECT_FALSE(w.document()->isModified());

    // A failed fetch opens the template without a picture, without a message, keeping the name.
    window_.reset();
    ASSERT_TRUE(QFile::remove(QDir(images_).filePath("waybill.png")));
    TinyHttpServer missing{QByteArray()};
    storage::WritePageSet(QStringLiteral("BACKGROUNDIMAGE_URL"), QString(), missing.prefix());
    DesignerWindow& again = Open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !missing.paths.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(again.canvas()->background().isNull());
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(again.document()->tpl().backgroundImage, QStringLiteral("waybill.png"));
}

}  // namespace
}  // namespace tovana::designer::ui

namespace tovana::designer::ui {
namespace {

TEST_F(DesignerWindowTest, ABarcodeThatWouldNotScanIsFramedRedWithItsReason) {
    // 30 digits of Code 128 in 40 mm give bars of one dot at 203 dpi; in 60 mm two.
    Template t = Waybill();
    auto add = [&t](int top, int widthMm) {
        templates::Barcode b;
        b.left = 60, b.top = top, b.height = 60;
        b.width = int(widthMm * 96 / 25.4);
        b.fml = QStringLiteral("'123456789012345678901234567890'");
        t.elements << b;
    };
    add(450, 40);
    add(550, 60);
    templates::SaveTemplate(t);
    DesignerWindow& w = Open();
    w.canvas()->setBarcodeCheckDpi(203);
    QList<int> ids;
    for (const Element& e : tpl().elements)
        if (std::holds_alternative<templates::Barcode>(e) && templates::ElementBounds(e).top() >= 450)
            ids << templates::ElementId(e);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_TRUE(w.canvas()->barcodeProblem(ids[0]).contains(QStringLiteral("1个打印点")))
        << w.canvas()->barcodeProblem(ids[0]).toStdString();
    EXPECT_TRUE(w.canvas()->barcodeProblem(ids[1]).isEmpty())
        << w.canvas()->barcodeProblem(ids[1]).toStdString();

    const QImage shot = w.canvas()->grab().toImage();
    Shot(QStringLiteral("designer-barcode-check.png"));
    // The red frame lies 2 pixels outside the box, left of its middle.
    EXPECT_EQ(QColor(shot.pixel(60 - 2, 450 + 30)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(60 - 2, 550 + 30)), QColor(Qt::red));
    // The bars show as the 203-dpi printer prints them: a dot a module, 25 mm for the 200
    // modules, inside the box (not a screen pixel a module, reaching past it).
    const auto symbol =
        print::EncodeBarcode(QStringLiteral("123456789012345678901234567890"), {9, false, true, false});
    ASSERT_TRUE(symbol.has_value());
    int left = -1, right = -1;
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixel(x, 450 + 10);
        if (qGray(c.rgb()) < 220 && std::abs(c.red() - c.green()) < 30) {  // bars, not the red frame
            if (left < 0)
                left = x;
            right = x + 1;
        }
    }
    EXPECT_NEAR(right - left, symbol->modules * 96.0 / 203, 3);
    EXPECT_GE(left, 60);
    EXPECT_LE(right, 60 + int(40 * 96 / 25.4));

    // Widened to 60 mm in the document, the mark goes.
    templates::Barcode widened = std::get<templates::Barcode>(*w.document()->element(ids[0]));
    widened.width = int(60 * 96 / 25.4);
    w.document()->replaceElements(QStringLiteral("属性"), {widened});
    EXPECT_TRUE(w.canvas()->barcodeProblem(ids[0]).isEmpty());
}

// The designer on either engine: a waybill with a linear barcode and a QR code opens with
// every element, and saving it leaves every row in place (a template opened without its QR
// code would lose that row for every station with the save).
class DesignerEnginesTest : public DesignerWindowTest, public ::testing::WithParamInterface<storage::Engine> {
  protected:
    void SetUp() override {
        engine_ = GetParam();
        if (engine_ == storage::Engine::Postgres) {
            server_ = std::make_unique<test::ServerDatabase>();
            TOVANA_REQUIRE_SERVER(*server_);
        }
        DesignerWindowTest::SetUp();
    }
};

TOVANA_INSTANTIATE_ENGINES(DesignerEnginesTest);

TEST_P(DesignerEnginesTest, AWaybillWithAQrCodeOpensWholeAndSavesEveryRowBack) {
    Template t = Waybill();
    templates::Barcode qr;
    qr.barCodeType = templates::kQrCode;
    qr.qrLevel = templates::kQrLevelH;
    qr.fml = QStringLiteral("快递单号");
    qr.left = 660, qr.top = 150, qr.width = qr.height = 90;
    t.elements << qr;
    templates::SaveTemplate(t);
    const qsizetype stored = Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_1'");

    DesignerWindow& w = Open();
    ASSERT_EQ(tpl().elements.size(), t.elements.size());
    EXPECT_EQ(std::get<templates::Barcode>(tpl().elements.last()).barCodeType, templates::kQrCode);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_1'"), stored);
    EXPECT_EQ(Count("SELECT count(*) FROM ppvchfmt WHERE FCode='EXPRESS_SIGN_USER_1' AND FFlag LIKE 'QR01%'"),
              1);
    EXPECT_EQ(templates::ReadTemplate(QString::fromLatin1(kCode)).elements.size(), t.elements.size());
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
}

// A scan made at 150 dpi shows at 100 % smaller than it was scanned: every one-pixel line of
// the form still shows on the canvas.
TEST(DesignCanvasBackground, ThinLinesOfAScanStayVisibleAt100Percent) {
    templates::Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    TemplateDocument doc(t);
    DesignCanvas canvas(&doc);
    canvas.setPaperSize(QSize(600, 400));
    canvas.setZoom(1.0);
    QImage scan(900, 600, QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(int(std::lround(150 / 0.0254)));
    scan.setDotsPerMeterY(int(std::lround(150 / 0.0254)));
    QList<int> lines;
    for (int x = 10; x < 880; x += 11) {
        lines << x;
        for (int y = 0; y < scan.height(); ++y)
            scan.setPixel(x, y, qRgb(0, 0, 0));
    }
    canvas.setBackground(scan);
    const QImage shot = canvas.grab().toImage();
    int missing = 0;
    for (int x : lines) {
        const double at = (x + 0.5) * 96.0 / 150;
        int darkest = 255;
        for (int c = int(at) - 1; c <= int(at) + 1; ++c)
            darkest = std::min(darkest, qGray(shot.pixel(c, 200)));
        missing += darkest > 180;
    }
    EXPECT_EQ(missing, 0) << "of " << lines.size() << " lines";
}

}  // namespace
}  // namespace tovana::designer::ui
