#include "support/pdf_words.h"

#include <QProcess>
#include <QRegularExpression>

namespace tovana::test {

namespace {

QString Unescape(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString Describe(const PdfWord& w) {
    return QStringLiteral("\"%1\" (%2,%3)-(%4,%5)")
        .arg(w.text)
        .arg(w.box.left(), 0, 'f', 1)
        .arg(w.box.top(), 0, 'f', 1)
        .arg(w.box.right(), 0, 'f', 1)
        .arg(w.box.bottom(), 0, 'f', 1);
}

}  // namespace

QStringList PdfPage::Matching(const QString& pattern) const {
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    QStringList out;
    for (const PdfWord& w : words)
        if (re.match(w.text).hasMatch())
            out << w.text;
    return out;
}

QList<PdfPage> ReadPdfWords(const QString& pdfFile) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString xhtml = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageRe(
        QString::fromLatin1(R"re(<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(QString::fromLatin1(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>)re"));
    QList<PdfPage> pages;
    for (auto pm = pageRe.globalMatch(xhtml); pm.hasNext();) {
        const QRegularExpressionMatch m = pm.next();
        PdfPage page;
        page.width = m.captured(1).toDouble();
        page.height = m.captured(2).toDouble();
        const QString body = m.captured(3);
        for (auto wm = wordRe.globalMatch(body); wm.hasNext();) {
            const QRegularExpressionMatch w = wm.next();
            const double x1 = w.captured(1).toDouble(), y1 = w.captured(2).toDouble();
            const double x2 = w.captured(3).toDouble(), y2 = w.captured(4).toDouble();
            page.words.append({QRectF(QPointF(x1, y1), QPointF(x2, y2)), Unescape(w.captured(5))});
        }
        pages.append(page);
    }
    return pages;
}

QStringList LayoutProblems(const PdfPage& page, double edge, double tolerance) {
    QStringList problems;
    const QList<PdfWord>& words = page.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QRectF& a = words[i].box;
        if (a.left() < edge || a.top() < edge || a.right() > page.width - edge ||
            a.bottom() > page.height - edge)
            problems << QStringLiteral("near the edge: ") + Describe(words[i]);
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            const QRectF& b = words[j].box;
            const double dx = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double dy = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (dx > tolerance && dy > tolerance)
                problems << QStringLiteral("overlap: ") + Describe(words[i]) + QStringLiteral(" and ") +
                                Describe(words[j]);
        }
    }
    return problems;
}

}  // namespace tovana::test
