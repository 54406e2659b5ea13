#pragma once
// The words of a PDF file with their boxes, as `pdftotext -bbox` reads them (points, origin
// at the top-left corner of the page), and the layout checks built on them.
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tovana::test {

struct PdfWord {
    QRectF box;
    QString text;
};

struct PdfPage {
    double width = 0, height = 0;
    QList<PdfWord> words;
    // The words whose text matches `pattern` (a regular expression matched whole).
    QStringList Matching(const QString& pattern) const;
};

// Runs pdftotext -bbox; an empty list when it fails.
QList<PdfPage> ReadPdfWords(const QString& pdfFile);

// Problems of a page: pairs of words whose boxes overlap by more than `tolerance` points in
// both directions, and words closer than `edge` points to an edge of the sheet. Empty when
// the page is clean.
QStringList LayoutProblems(const PdfPage& page, double edge, double tolerance = 0.05);

}  // namespace tovana::test
