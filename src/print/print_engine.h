#pragma once
// The engine of one print job: the loaded template, the job's named values and detail
// rows, the page geometry, and the page loop with its sums and page counters. It answers
// the data items of every formula (GetItemValue) and draws onto any QPainter.
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>

#include "formula/evaluator.h"
#include "formula/header_values.h"
#include "print/detail_data.h"
#include "print/page_geometry.h"
#include "print/print_targets.h"
#include "templates/template_model.h"

namespace tovana::print {

class PrintEngine : public formula::ItemResolver {
  public:
    // `namedValues`: "name@value|name@value"; `data` may be null; `keyColumn` names the
    // column whose change starts a new bill (empty: none).
    PrintEngine(templates::Template tpl, const QString& organisation, const QString& namedValues,
                DetailData* data, const QString& keyColumn);

    QString GetItemValue(QStringView name, QStringView numberFormat) override;

    // The whole job on a surface: printer settings, geometry (run twice when automatic
    // margins changed), begin, pages (the document `copies` times unless the device
    // prints copies), end (also after an error, which then passes on).
    void PrintTo(PrintSurface& surface, int copies);

    // Page parameters and geometry for a device; returns what CalcPageGeometry returned
    // on its first run.
    bool PrepareGeometry(const DeviceInfo& device);
    // The page loop onto a painter; `newSheet` starts the next sheet.
    void RenderPages(QPainter& painter, const std::function<void()>& newSheet);

    const templates::Template& tpl() const { return tpl_; }
    const PageGeometry& geometry() const { return geometry_; }
    const PageParams& pageParams() const { return page_; }
    const formula::SumList& sums() const { return sums_; }
    const QString& headerItems() const { return tpl_.headerItems; }
    const QString& detailItems() const { return tpl_.detailItems; }

    // Page counters of the page being drawn.
    int pageNo() const { return pageNo_; }
    int pageCount() const { return pageCount_; }
    int groupPageNo() const { return groupPageNo_; }
    int groupPageCount() const { return groupPageCount_; }

    // Called after each page has been drawn (tests and progress).
    std::function<void(const PrintEngine&)> onPageDrawn;

  private:
    void DrawLabel(QPainter& p, const templates::TextLabel& l);
    void DrawBarcode(QPainter& p, const templates::Barcode& b);
    void DrawPicture(QPainter& p, const templates::Picture& pic);
    void DrawBodyCells(QPainter& p, const templates::DataGrid& g, int set, int lineTop, int lineBottom);
    void DrawGridHeader(QPainter& p, const templates::DataGrid& g);
    void DrawGridRuling(QPainter& p, const templates::DataGrid& g);
    void StartSheet(QPainter& p);
    void AddRowToSums();
    QString KeyValue(int row) const;
    int LinesPerPage() const;
    int PagesFor(int rows) const;
    QRect Box(int left, int top, int width, int height) const;
    int X(double designX) const;
    int Y(double designY) const;
    QString EvalText(const QString& fml, const QString& pic);
    // Fonts are kept for the whole job: building them again for every element would
    // load the font files' glyphs again and again.
    const QFont& Font(const templates::FontSpec& spec, double unitsPerInch);

    templates::Template tpl_;
    QList<templates::Element> designed_;  // the elements as read; each run starts from them
    QString organisation_;
    formula::HeaderValues headerValues_;
    DetailData* data_;
    QString keyColumn_;
    int keyField_ = -1;
    QHash<QString, QFont> fonts_;
    formula::SumList sums_;
    PageParams page_;
    PageGeometry geometry_;

    // Page loop state.
    int row_ = -1;
    bool eof_ = true;
    int band_ = 1;
    int bandTop_ = 0, bandBottom_ = 0;
    int lastLineBottom_ = 0;
    bool autoRows_ = false;
    int linesPerPage_ = 1;
    int pageNo_ = 0, pageCount_ = 0, groupPageNo_ = 0, groupPageCount_ = 0;
};

}  // namespace tovana::print
