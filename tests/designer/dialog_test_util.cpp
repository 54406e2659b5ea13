/*
 * Shared helpers for the designer dialog tests. WaybillContext builds a DialogContext with five
 * header items and four detail items. Screenshot shows a widget, lets it paint, saves its picture
 * and expects at least three distinct colours in it.
 */
#include <gtest/gtest.h>

#include "designer/dialog_test_util.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTimer>

#include "app/shell_fixture.h"

namespace tovana::test {

designer::ui::DialogContext WaybillContext() {
    designer::ui::DialogContext context;
    context.items.headerItems = {QStringLiteral("收件人姓名"), QStringLiteral("收件人电话"),
                                 QStringLiteral("收件人地址"), QStringLiteral("运费"),
                                 QStringLiteral("实收金额")};
    context.items.detailItems = {QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("单价"),
                                 QStringLiteral("金额")};
    return context;
}

void Screenshot(QWidget* widget, const QString& name) {
    widget->show();
    QApplication::processEvents();
    const QImage image = SaveScreenshot(widget, name);
    ASSERT_FALSE(image.isNull());
    // A dialog that drew its controls shows several colours (frames, text, fields).
    QSet<QRgb> colours;
    // Samples every third pixel in each direction, which is enough to find a few distinct colours
    // without reading every pixel.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GE(colours.size(), 3) << name.toStdString();
}

}  // namespace tovana::test
