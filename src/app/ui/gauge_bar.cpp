/*
 * A fixed-width, stay-on-top progress dialog with a main bar, an optional detail bar and an
 * elapsed-time label. ShowProgress resets both bars and the clock, then shows the dialog centred.
 * setMain and setDetail then move the bars, and each repaints at once through Repaint.
 */
#include "app/ui/gauge_bar.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/ui/window_ops.h"
#include "common/text_utils.h"

namespace tovana::ui {

TFrmGaugeBar::TFrmGaugeBar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
    setWindowTitle(QStringLiteral("正在准备数据，请稍候..."));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(3);
    lblM = new QLabel(QStringLiteral("正在准备数据……"), this);
    gM = new QProgressBar(this);
    lblD = new QLabel(QStringLiteral("正在准备数据……"), this);
    gD = new QProgressBar(this);
    lblTimes = new QLabel(QStringLiteral("耗时："), this);
    for (QProgressBar* g : {gM, gD}) {
        g->setTextVisible(false);
        g->setFixedHeight(14);
    }
    layout->addWidget(lblM);
    layout->addWidget(gM);
    layout->addWidget(lblD);
    layout->addWidget(gD);
    layout->addWidget(lblTimes);
    layout->addStretch();
    setFixedWidth(420);
    clock_.start();
}

void TFrmGaugeBar::ShowProgress(int maximum, const QString& mainText, bool withDetail) {
    lblTimes->hide();
    lblD->setVisible(withDetail);
    gD->setVisible(withDetail);
    // The height fits the rows shown: 135 with the detail label and bar, 95 without them.
    setFixedHeight(withDetail ? 135 : 95);
    gM->setMaximum(maximum);
    // A blank main text keeps the label's previous text.
    if (!mainText.trimmed().isEmpty())
        lblM->setText(mainText);
    gM->setValue(0);
    gD->setValue(0);
    lblTimes->show();
    show();
    CentreOnScreen(this);
    // Restarting the clock here makes the shown time count from this call, not from construction.
    clock_.start();
    Repaint();
}

void TFrmGaugeBar::setMain(int position, const QString& text) {
    if (!text.isEmpty())
        lblM->setText(text);
    gM->setValue(position);
    Repaint();
}

void TFrmGaugeBar::setDetail(int position, int maximum, const QString& text) {
    if (!text.isEmpty())
        lblD->setText(text);
    gD->setMaximum(maximum);
    gD->setValue(position);
    Repaint();
}

QString TFrmGaugeBar::elapsedText() const {
    return QStringLiteral("耗时：") + FormatElapsed(clock_.elapsed());
}

void TFrmGaugeBar::paintEvent(QPaintEvent* event) {
    // The label is refreshed only on paint, so the time shown advances each time Repaint runs
    // after a progress step.
    if (lblTimes->isVisible())
        lblTimes->setText(elapsedText());
    QDialog::paintEvent(event);
}

void TFrmGaugeBar::Repaint() {
    // The job runs on this thread: paint now instead of waiting for the event loop.
    repaint();
    // User input is excluded, so clicks and keys cannot start other work while the job runs on
    // this thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace tovana::ui
