#pragma once
// The engine of one print job: the loaded template, the job's named values and detail
// rows, the page geometry, and the page loop with its sums and page counters. It answers
// the data items of every formula (GetItemValue) and draws the elements through the shared
// element painter onto any QPainter. It reads and writes no database: the template comes
// with its page setup, and margins found by automatic margins are handed back
// (marginWrite) for the print job to store.
#include <QDateTime>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "formula/evaluator.h"
#include "formula/header_values.h"
#include "print/detail_data.h"
#include "print/element_painter.h"
#include "print/page_geometry.h"
#include "print/print_targets.h"
#include "templates/template_model.h"

namespace tovana::print {

// What a job prints besides the template.
struct JobData {
    QString organisation;               // answered for "软件使用单位"
    formula::HeaderValues namedValues;  // the bill's header data items
    DetailRows* data = nullptr;         // detail rows; may be null
    QString keyColumn;                  // the column whose change starts a new bill; empty: none
    templates::FormMode mode = templates::FormMode::Print;
    // "打印日期" on every page of the job; invalid: the time the engine is made.
    QDateTime printTime = QDateTime();
};

class PrintEngine : public formula::ItemResolver {
  public:
    PrintEngine(templates::Template tpl, JobData job);
    // Shorthand of the tests and tools: named values in their text form "name@value|...".
    PrintEngine(templates::Template tpl, const QString& organisation, const QString& namedValues,
                DetailRows* data, const QString& keyColumn);

    QString GetItemValue(QStringView name, QStringView numberFormat) override;

    // The whole job on a surface: printer settings, geometry (run twice when automatic
    // margins changed), begin, pages (the document `copies` times unless the device
    // prints copies), end (also after an error, which then passes on).
    void PrintTo(PrintSurface& surface, int copies);

    // Page parameters and geometry for a device; returns what CalcPageGeometry returned
    // on its first run. Margins changed by automatic margins are kept for the later runs
    // of the job and added to marginWrite().
    bool PrepareGeometry(const DeviceInfo& device);
    // Moves and scales every page by a printer's calibration (before PrintTo or
    // PrepareGeometry): design (0, 0) lands the offset away, design lengths scaled.
    void SetCalibration(const templates::Calibration& calibration) { calibration_ = calibration; }
    // The job's name in the printer's queue and the PDF file's title.
    void SetDocumentName(const QString& name) { documentName_ = name; }
    // What automatic margins found for the template's page row; empty when nothing.
    const MarginWrite& marginWrite() const { return marginWrite_; }
    // The page loop onto a painter; `newSheet` starts the next sheet.
    void RenderPages(QPainter& painter, const std::function<void()>& newSheet);

    const templates::Template& tpl() const { return tpl_; }
    const PageGeometry& geometry() const { return geometry_; }
    const PageParams& pageParams() const { return page_; }
    const formula::SumList& sums() const { return sums_; }
    // ";"-separated names of the header data items and display labels of the visible
    // detail fields.
    const QString& headerItems() const { return headerItems_; }
    const QString& detailItems() const { return detailItems_; }

    // Page counters of the page being drawn.
    int pageNo() const { return pageNo_; }
    int pageCount() const { return pageCount_; }
    int groupPageNo() const { return groupPageNo_; }
    int groupPageCount() const { return groupPageCount_; }

    // What the seller should check on paper, once each: barcodes whose data their symbology
    // could not hold (they were left off the paper).
    const QStringList& warnings() const { return warnings_; }

    // The barcodes of the template that would not scan from a printer of `dpi`: one Chinese
    // line per barcode (BarcodeScanProblem), checked with every distinct value it takes over
    // the job's rows, and, in a job of several bills (a key column), one line per barcode
    // that has no data for some of them (it prints nothing there) naming those bills; empty
    // when all scan.
    QStringList BarcodeProblems(int dpi);
    // One sentence per label of fixed size whose text, for some row of the data, does not fit
    // its box even shrunk to 6 pt (the text would be cut off at the box's edge).
    QStringList TextProblems();

    // Drawn on every page after the elements, with the page's mapping (the calibration sheet).
    std::function<void(QPainter&, const DeviceMapping&)> drawOverlay;

    // Called after each page has been drawn (tests and progress).
    std::function<void(const PrintEngine&)> onPageDrawn;

  private:
    // Draws the page's elements in DrawOrder: the body lines laid out for `bodyGrid`, the
    // header and ruling of every grid when `framed` (the job has rows), then labels,
    // barcodes and pictures.
    void DrawPage(QPainter& p, const templates::DataGrid* bodyGrid, bool framed);
    // Draws the body lines laid out so far and forgets them.
    void DrawBodyLines(QPainter& p, const templates::DataGrid* grid);
    // Evaluates the cells of the current row as one body line of column set `set`, drawn
    // with the page.
    void LayOutBodyCells(const templates::DataGrid& g, int set, int lineTop, int lineBottom);
    void AddRowToSums();
    QString KeyValue(int row) const;
    int LinesPerPage() const;
    // Pages that `lines` rows with a detail line take (at least one).
    int PagesFor(int lines) const;
    // Counts the pages the run will print: pageCount_ and, keyed, the pages of each run of
    // rows with one key value in their order (groupPages_).
    void CountPages(bool keyed);
    DeviceMapping Mapping() const;
    int Y(double designY) const;
    QString EvalText(const QString& fml, const QString& pic);
    // 商品清单: the goods of the current bill's rows, "name×quantity" joined by "，".
    QString GoodsList() const;

    templates::Template tpl_;
    QList<templates::Element> designed_;  // the elements as read; each run starts from them
    QString organisation_;
    formula::HeaderValues headerValues_;
    QString headerItems_, detailItems_;
    DetailRows* data_;
    QString keyColumn_;
    templates::FormMode mode_;
    QDateTime printTime_;  // "打印日期" on every page
    int keyField_ = -1;
    ElementPainter painter_;
    struct BodyLine {
        int set, top, bottom;
        QStringList cells;
    };
    QList<BodyLine> bodyLines_;  // of the page being laid out
    formula::SumList sums_;
    PageParams page_;
    PageGeometry geometry_;
    MarginWrite marginWrite_;
    QStringList warnings_;
    std::optional<templates::Calibration> calibration_;
    QString documentName_ = QStringLiteral("打印预览(青禾软件)");

    // Page loop state.
    int row_ = -1;
    bool eof_ = true;
    int band_ = 1;
    int bandTop_ = 0, bandBottom_ = 0;
    int lastLineBottom_ = 0;
    bool autoRows_ = false;
    int linesPerPage_ = 1;
    int pageNo_ = 0, pageCount_ = 0, groupPageNo_ = 0, groupPageCount_ = 0;
    QList<int> groupPages_;
};

}  // namespace tovana::print
