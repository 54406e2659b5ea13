#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include "print/ui/print_preview.h"
#include "print_fixture.h"

namespace tovana::print {
namespace {

class PreviewTest : public test::PrintTest {};

TEST_F(PreviewTest, ThePreviewShowsThePagesOfTheJobAndRedrawsThemAlike) {
    storage::WritePageSet("AUTOPAGEMGN", "VCHT1", "F");
    QList<std::pair<int, double>> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({1, 1});
    DataSetRows& d = Lines(rows);
    templates::DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.top = 100;
    g.bodyRowCount = 0;  // automatic: as many lines as fit on the page
    g.bodyRowHeight = 30;
    g.columns.append(templates::GridColumn{});
    g.columns[0].fml = QStringLiteral("序号");
    templates::Template t;
    t.code = QStringLiteral("T1");
    t.elements = {g};
    PrintEngine engine(t, {}, {}, &d, {});

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.file("preview.pdf"));
    ui::PrintPreview preview(engine, 1, printer);
    preview.show();
    QApplication::processEvents();
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    const int pages = widget->pageCount();
    EXPECT_EQ(pages, 2);  // 40 lines of 30 pixels do not fit on one A4 page
    widget->updatePreview();
    QApplication::processEvents();
    EXPECT_EQ(widget->pageCount(), pages);
    EXPECT_NO_THROW(preview.RethrowError());
    preview.close();

    // Three copies show three times the pages.
    ui::PrintPreview copies(engine, 3, printer);
    copies.show();
    QApplication::processEvents();
    EXPECT_EQ(copies.findChild<QPrintPreviewWidget*>()->pageCount(), 3 * pages);
    copies.close();
}

}  // namespace
}  // namespace tovana::print
