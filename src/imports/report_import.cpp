#include "imports/report_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "bills/bill_bulk_writer.h"
#include "bills/bill_store.h"
#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/gbk.h"
#include "imports/csv_reader.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::imports {
namespace {

// A column of a report: found by its header name (compared trimmed); when the header has
// no such name, by its spreadsheet letter, unless the name is required.
struct ColumnSpec {
    const char16_t* name;
    char letter;
    bool nameRequired = false;
};

// The order report's columns, in the order of OrderColumn.
enum OrderColumn {
    kOrderNo,
    kBuyer,
    kPaid,
    kMessage,
    kName,
    kAddress,
    kPhone,
    kMobile,
    kCreated,
    kWaybillNo,
    kCompany,
    kRemark,
    kQuantity,
    kOrderColumns
};
constexpr ColumnSpec kOrderSpecs[kOrderColumns] = {
    {u"订单编号", 'A'},         {u"买家会员名", 'B', true}, {u"买家实际支付金额", 'I'}, {u"买家留言", 'L'},
    {u"收货人姓名", 'M'},       {u"收货地址", 'N'},         {u"联系电话", 'P'},         {u"联系手机", 'Q'},
    {u"订单创建时间", 'R'},     {u"物流单号", 'V'},         {u"物流公司", 'W'},         {u"订单备注", 'X'},
    {u"宝贝总数量", 'Y', true},
};

enum ItemColumn { kItemOrderNo, kTitle, kPrice, kItemQuantity, kAttributes, kArticleCode, kItemColumns };
constexpr ColumnSpec kItemSpecs[kItemColumns] = {
    {u"订单编号", 'A', true}, {u"标题", 'B'},     {u"价格", 'C'},
    {u"购买数量", 'D'},       {u"商品属性", 'F'}, {u"商家编码", 'J'},
};

const QString kOrderReadFailed = QStringLiteral("读取订单报表失败！如果已打开，请先关闭。");
const QString kItemReadFailed = QStringLiteral("读取宝贝报表失败！如果已打开，请先关闭。");

// Bounds of what is read from a report: a record (a report row is a few kilobytes at
// most) and the text kept of all rows (offsets into it are 32 bits).
constexpr qsizetype kMaxRecordBytes = 1 << 20;
constexpr qsizetype kMaxFields = 4096;
constexpr qsizetype kMaxKeptBytes = qsizetype(1) << 31;
constexpr qint64 kPieceBytes = 1 << 16;

[[noreturn]] void Refuse(const QString& failMessage, const QString& reason) {
    throw AppError(failMessage + u'\r' + reason);
}

// The length in UTF-8 bytes of the character that starts (or, atEnd, ends) the text when
// QChar::isSpace counts it a blank; else 0. Blanks take one to three bytes.
int BlankLength(QByteArrayView text, bool atEnd) {
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    qsizetype start = 0;
    if (atEnd) {
        start = n - 1;
        while (start > 0 && n - start < 3 && (byte(start) & 0xC0) == 0x80)
            --start;
    }
    const unsigned char lead = byte(start);
    const qsizetype length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || start + length > n || (atEnd && start + length != n))
        return 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    for (qsizetype i = 1; i < length; ++i)
        code = (code << 6) | (byte(start + i) & 0x3F);
    return QChar::isSpace(code) ? static_cast<int>(length) : 0;
}

// The UTF-8 text without blanks at either end, as QString::trimmed.
QByteArrayView Trimmed(QByteArrayView text) {
    while (const int n = BlankLength(text, false))
        text = text.sliced(n);
    while (const int n = BlankLength(text, true))
        text.chop(n);
    return text;
}

QByteArrayView WithoutLeadingApostrophe(QByteArrayView text) {
    return text.startsWith('\'') ? text.sliced(1) : text;
}

QByteArrayView WaybillNumber(QByteArrayView text) {
    QByteArrayView number = Trimmed(text);
    if (number.startsWith("No:"))
        number = Trimmed(number.sliced(3));
    return number;
}

struct AddressBytes {
    QByteArrayView address, postcode, destination;
};

// The parts of "省 市 区 街道(邮编)" in UTF-8; see SplitReportAddress.
AddressBytes SplitAddress(QByteArrayView text) {
    AddressBytes parts;
    const qsizetype n = text.size();
    bool withPostcode = n >= 8 && text[n - 8] == '(' && text[n - 1] == ')';
    for (qsizetype i = n - 7; withPostcode && i < n - 1; ++i)
        withPostcode = text[i] >= '0' && text[i] <= '9';
    if (withPostcode) {
        parts.postcode = text.sliced(n - 7, 6);
        parts.address = text.first(n - 8);
    } else {
        parts.address = text;
    }
    const qsizetype blank = text.indexOf(' ');
    if (blank >= 0) {
        const QByteArrayView rest = Trimmed(text.sliced(blank + 1));
        const qsizetype next = rest.indexOf(' ');
        if (next >= 0)
            parts.destination = Trimmed(rest.first(next));
    }
    return parts;
}

// Orders two UTF-8 texts as QString's operator< orders them (by UTF-16 code units).
int CompareAsUtf16(QByteArrayView a, QByteArrayView b) {
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // Back to the start of the character that differs, and compare its UTF-16 units.
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
        --i;
    const auto unit = [](QByteArrayView s, qsizetype at) {
        const QString c = QString::fromUtf8(s.sliced(at, std::min<qsizetype>(4, s.size() - at)));
        return c.isEmpty() ? 0 : c.at(0).unicode();
    };
    const char16_t ua = unit(a, i), ub = unit(b, i);
    if (ua != ub)
        return ua < ub ? -1 : 1;
    const QString ra = QString::fromUtf8(a.sliced(i)), rb = QString::fromUtf8(b.sliced(i));
    return ra < rb ? -1 : (rb < ra ? 1 : 0);
}

// The kept fields of the rows of a report, one after another in one buffer, with the
// report line of each row: a compact form of the few columns the import stores.
class KeptRows {
  public:
    explicit KeptRows(int columns) : columns_(columns) {}
    // Starts a row; its fields follow with add(), `columns` of them.
    void begin(int line) { lines_.push_back(line); }
    void add(QByteArrayView field, const QString& failMessage, const QString& shown) {
        if (text_.size() + field.size() > kMaxKeptBytes)
            Refuse(failMessage, QStringLiteral("文件太大：") + shown);
        text_.append(field);
        ends_.push_back(static_cast<quint32>(text_.size()));
    }
    qsizetype size() const { return static_cast<qsizetype>(lines_.size()); }
    int line(qsizetype row) const { return lines_[static_cast<size_t>(row)]; }
    QByteArrayView field(qsizetype row, int column) const {
        const size_t i =
            static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
        const quint32 start = i == 0 ? 0 : ends_[i - 1];
        return QByteArrayView(text_.constData() + start, ends_[i] - start);
    }
    void squeeze() { text_.squeeze(); }

  private:
    int columns_;
    QByteArray text_;
    std::vector<quint32> ends_;
    std::vector<int> lines_;
};

// A report read a record at a time: opened, its encoding found from its first bytes, its
// header read and the field index of each column it is read by found.
class ReportReader {
  public:
    ReportReader(const QString& path, std::span<const ColumnSpec> specs, const QString& failMessage,
                 const std::atomic<bool>* cancel)
        : shown_(QDir::toNativeSeparators(path)),
          failMessage_(failMessage),
          file_(path),
          cancel_(cancel),
          stream_([this](QByteArray& piece) { return more(piece); }, kMaxRecordBytes, kMaxFields) {
        if (!QFileInfo(path).isFile())
            refuse(QStringLiteral("文件不存在：") + shown_);
        if (!file_.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("无法打开文件：") + shown_ + QStringLiteral("（") + file_.errorString() +
                   QStringLiteral("）"));
        read(head_);
        if (HasForeignByteOrderMark(head_))
            refuse(QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8：") + shown_);
        withMark_ = head_.startsWith("\xEF\xBB\xBF");
        decoder_.emplace(withMark_ ? Utf8StreamDecoder::Source::Utf8 : Utf8StreamDecoder::Source::Gbk);
        readHeader(specs);
    }

    // The next data row, checked to be complete; false after the last one.
    bool next(CsvFields& row) {
        if (!stream_.next(row)) {
            if (stream_.status() == CsvStream::Status::Truncated)
                cutShort(stream_.problemLine());
            if (stream_.status() == CsvStream::Status::TooLong)
                refuse(QStringLiteral("第%1行太长，文件可能已损坏：").arg(stream_.problemLine()) + shown_);
            return false;
        }
        // Every data row has at least as many fields as the header (the reports end each
        // row with a comma); a shorter row is cut short.
        if (row.size() < headerSize_)
            cutShort(row.line());
        return true;
    }
    int column(int spec) const { return columns_[spec]; }
    const QString& shown() const { return shown_; }
    [[noreturn]] void refuse(const QString& reason) const { Refuse(failMessage_, reason); }

  private:
    [[noreturn]] void cutShort(int line) const {
        refuse(QStringLiteral("第%1行不完整，文件可能没有下载完整：").arg(line) + shown_);
    }

    void read(QByteArray& raw) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            throw SilentAbort();
        raw.resize(kPieceBytes);
        const qint64 n = file_.read(raw.data(), kPieceBytes);
        if (n < 0 || file_.error() != QFileDevice::NoError)
            refuse(QStringLiteral("无法读取文件：") + shown_ + QStringLiteral("（") + file_.errorString() +
                   QStringLiteral("）"));
        raw.resize(n);
    }

    // The next piece of the text in UTF-8; false at its end.
    bool more(QByteArray& piece) {
        if (!head_.isEmpty()) {  // the first bytes, read to find the encoding
            const qsizetype mark = withMark_ ? 3 : 0;
            decoder_->decode(head_.constData() + mark, head_.size() - mark, false, piece);
            head_.clear();
            return true;
        }
        read(raw_);
        decoder_->decode(raw_.constData(), raw_.size(), raw_.isEmpty(), piece);
        return !raw_.isEmpty();
    }

    void readHeader(std::span<const ColumnSpec> specs) {
        const QByteArray start = head_.left(4096);  // for the check of UTF-8 without its mark
        CsvFields record;
        if (!stream_.next(record)) {
            if (stream_.status() == CsvStream::Status::TooLong)
                refuse(QStringLiteral("第%1行太长，文件可能已损坏：").arg(stream_.problemLine()) + shown_);
            refuse(QStringLiteral("文件中没有标题行：") + shown_);
        }
        QStringList header = record.texts();
        for (QString& name : header)
            name = name.trimmed();
        while (!header.isEmpty() && header.last().isEmpty())  // after a trailing comma
            header.removeLast();
        headerSize_ = header.size();
        for (const ColumnSpec& spec : specs) {
            const QString name = QString::fromUtf16(spec.name);
            qsizetype index = header.indexOf(name);
            if (index < 0 && !spec.nameRequired && spec.letter - 'A' < header.size())
                index = spec.letter - 'A';
            if (index < 0) {
                // A report saved again as UTF-8 without the mark has its names only in UTF-8.
                if (!withMark_ && QString::fromUtf8(start).contains(name))
                    refuse(QStringLiteral("文件的编码既不是GBK也不是带BOM的UTF-8：") + shown_);
                refuse(QStringLiteral("这不是淘宝导出的报表，找不到“%1”一列：").arg(name) + shown_);
            }
            columns_ << static_cast<int>(index);
        }
    }

    QString shown_;
    QString failMessage_;
    QFile file_;
    const std::atomic<bool>* cancel_;
    QByteArray head_, raw_;
    bool withMark_ = false;
    std::optional<Utf8StreamDecoder> decoder_;
    CsvStream stream_;
    qsizetype headerSize_ = 0;
    QList<int> columns_;
};

// A value of a kept row that is not what its column holds.
[[noreturn]] void BadValue(const QString& label, int line, const ColumnSpec& spec, const QString& kind,
                           const QString& value) {
    throw AppError(QStringLiteral("%1第%2行的“%3”不是%4：%5")
                       .arg(label)
                       .arg(line)
                       .arg(QString::fromUtf16(spec.name), kind, value));
}

// A number of a report; blank counts as 0. Otherwise `bad` is called with the kind of
// value expected and the text, and nothing is returned.
template <typename Bad>
std::optional<double> NumberValue(QByteArrayView field, const Bad& bad) {
    const QByteArrayView trimmed = Trimmed(field);
    if (trimmed.isEmpty())
        return 0.0;
    // The reports' plain decimals ("59.00", "3") without a detour through QString.
    double value = 0;
    const char* const end = trimmed.data() + trimmed.size();
    if (const auto [at, error] = std::from_chars(trimmed.data(), end, value, std::chars_format::fixed);
        error == std::errc() && at == end && std::fabs(value) <= 1e12)
        return value;
    const QString text = QString::fromUtf8(trimmed);
    bool ok = false;
    value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e12) {
        bad(QStringLiteral("数字"), text);
        return std::nullopt;
    }
    return value;
}

// A whole number: rounded to the nearest, halves to the even neighbour.
template <typename Bad>
std::optional<qint64> WholeValue(QByteArrayView field, const Bad& bad) {
    const std::optional<double> value = NumberValue(field, bad);
    if (!value)
        return std::nullopt;
    if (std::fabs(*value) > 2147483647.0) {
        bad(QStringLiteral("整数"), QString::fromUtf8(Trimmed(field)));
        return std::nullopt;
    }
    return static_cast<qint64>(std::nearbyint(*value));
}

// The deal time as the database stores it ("yyyy-MM-dd HH:mm:ss"); a text already in that
// form is checked and kept as it is.
template <typename Bad>
QByteArray DealTime(QByteArrayView field, const Bad& bad) {
    const QByteArrayView t = Trimmed(field);
    const auto digits = [&](qsizetype from, qsizetype count) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() == 19 && (t[4] == '-' || t[4] == '/') && t[7] == t[4] && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':') {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
        if (year > 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0 &&
            QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second)) {
            QByteArray text = t.toByteArray();
            text[4] = '-';
            text[7] = '-';
            return text;
        }
    }
    QString text = QString::fromUtf8(t);
    text.replace(u'/', u'-');
    const std::optional<QDateTime> time = ParseDateTime(text);
    if (!time) {
        bad(QStringLiteral("日期时间"), text);
        return {};
    }
    return ToDbDateTime(*time).toUtf8();
}

struct Template {
    int id = 0;
    int company = 0;
};

// The waybill templates by the name of their express company (compared trimmed and
// without regard to case); the template with the lowest id for each company.
QHash<QString, Template> TemplatesByCompanyName(QSqlDatabase db) {
    QHash<QString, Template> templates;
    QSqlQuery q =
        storage::Select(db, QStringLiteral("select a.ID,a.ExpressComp,b.shipName from qh_EPFList a "
                                           "left outer join shipType b on b.ID=a.ExpressComp order by a.ID"));
    while (q.next()) {
        const QString name = q.value(2).toString().trimmed().toCaseFolded();
        if (!name.isEmpty() && !templates.contains(name))
            templates.insert(name, Template{q.value(0).toInt(), q.value(1).toInt()});
    }
    return templates;
}

// The template a new bill gets in the editor: the default one that is shown and named,
// with its express company; none (0) when no template is marked default.
Template DefaultTemplate(QSqlDatabase db) {
    QSqlQuery q = storage::Select(
        db, QStringLiteral("select ID,ExpressComp from qh_EPFList where isDefault=1 and FHide=0 and "
                           "trim(coalesce(FName,''))<>'' order by ID desc limit 1"));
    return q.next() ? Template{q.value(0).toInt(), q.value(1).toInt()} : Template{};
}

void CheckSameFolder(const ImportRequest& request) {
    if (request.itemReport.isEmpty())
        return;
    const auto folder = [](const QString& path) {
        const QFileInfo info(path);
        const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absolutePath()) : canonical;
    };
    if (folder(request.orderReport) != folder(request.itemReport))
        throw AppError(QStringLiteral("订单报表和宝贝报表必须放在同一个目录下！"));
}

// The order rows to import, with the buyer's name case-folded as the sort key after the
// report's columns.
constexpr int kFoldedBuyer = kOrderColumns;

struct OrderRows {
    KeptRows rows{kOrderColumns + 1};
    QList<qsizetype> order;    // the rows in the order of import
    QSet<QByteArray> numbers;  // every order number of the report (trimmed)
    int repeated = 0;
    QString badQuantity;  // the message of the first row whose quantity is not a number
};

// Reads the order report: the rows whose total quantity is above 0, each order number
// once (its first row), ordered by the buyer's name (rows of one buyer keep their order in
// the report). A quantity that is not a number is noted; the rest of the report is still
// read, so that a report cut short is named first.
OrderRows ReadOrders(const QString& path, const std::atomic<bool>* cancel) {
    ReportReader report(path, kOrderSpecs, kOrderReadFailed, cancel);
    OrderRows out;
    QSet<QByteArray>& seen = out.numbers;
    CsvFields row;
    while (report.next(row)) {
        if (!out.badQuantity.isEmpty())
            continue;
        const QByteArrayView number = Trimmed(row.field(report.column(kOrderNo)));
        if (!number.isEmpty()) {
            const qsizetype before = seen.size();
            seen.insert(number.toByteArray());
            if (seen.size() == before) {
                ++out.repeated;
                continue;
            }
        }
        const std::optional<qint64> quantity =
            WholeValue(row.field(report.column(kQuantity)), [&](const QString& kind, const QString& text) {
                out.badQuantity = QStringLiteral("订单报表第%1行的“%2”不是%3：%4")
                                      .arg(row.line())
                                      .arg(QString::fromUtf16(kOrderSpecs[kQuantity].name), kind, text);
            });
        if (!quantity)
            continue;
        if (*quantity <= 0)
            continue;
        out.rows.begin(row.line());
        for (int c = 0; c < kOrderColumns; ++c)
            out.rows.add(row.field(report.column(c)), kOrderReadFailed, report.shown());
        out.rows.add(QString::fromUtf8(row.field(report.column(kBuyer))).toCaseFolded().toUtf8(),
                     kOrderReadFailed, report.shown());
    }
    out.rows.squeeze();
    const KeptRows& rows = out.rows;
    out.order.resize(rows.size());
    std::iota(out.order.begin(), out.order.end(), 0);
    std::stable_sort(out.order.begin(), out.order.end(), [&](qsizetype a, qsizetype b) {
        const int byKey = CompareAsUtf16(rows.field(a, kFoldedBuyer), rows.field(b, kFoldedBuyer));
        if (byKey != 0)
            return byKey < 0;
        // Names that differ only in case stay apart, each one's rows together.
        return CompareAsUtf16(rows.field(a, kBuyer), rows.field(b, kBuyer)) < 0;
    });
    return out;
}

// The item report: its goods lines with the order number (trimmed) first, and the lines
// in the order of their order numbers (lines of one order in the report's order).
struct ItemLines {
    KeptRows lines{kItemColumns};
    std::vector<quint32> byOrder;

    // The lines of an order: a range of byOrder.
    std::pair<size_t, size_t> of(QByteArrayView number) const {
        const auto less = [this](quint32 line, QByteArrayView n) {
            return lines.field(line, kItemOrderNo) < n;
        };
        const auto first = std::lower_bound(byOrder.begin(), byOrder.end(), number, less);
        auto last = first;
        while (last != byOrder.end() && lines.field(*last, kItemOrderNo) == number)
            ++last;
        return {static_cast<size_t>(first - byOrder.begin()), static_cast<size_t>(last - byOrder.begin())};
    }
};

ItemLines ReadItems(const QString& path, const std::atomic<bool>* cancel) {
    ReportReader report(path, kItemSpecs, kItemReadFailed, cancel);
    ItemLines out;
    CsvFields row;
    while (report.next(row)) {
        out.lines.begin(row.line());
        for (int c = 0; c < kItemColumns; ++c) {
            const QByteArrayView field = row.field(report.column(c));
            out.lines.add(c == kItemOrderNo ? Trimmed(field) : field, kItemReadFailed, report.shown());
        }
    }
    out.lines.squeeze();
    out.byOrder.resize(static_cast<size_t>(out.lines.size()));
    std::iota(out.byOrder.begin(), out.byOrder.end(), 0u);
    std::stable_sort(out.byOrder.begin(), out.byOrder.end(), [&](quint32 a, quint32 b) {
        return out.lines.field(a, kItemOrderNo) < out.lines.field(b, kItemOrderNo);
    });
    return out;
}

// Runs one write; a refusal of the database names the report row it came from.
template <typename Write>
auto Store(const QString& label, int line, Write&& write) {
    try {
        return write();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("%1第%2行：").arg(label).arg(line) + e.message());
    }
}

// The order numbers of the report that are already on goods lines of stored bills.
QSet<QByteArray> PresentNumbers(QSqlDatabase db, const QSet<QByteArray>& numbers) {
    QSet<QByteArray> present;
    if (numbers.isEmpty())
        return present;
    QSqlQuery q = storage::Select(
        db, QStringLiteral("select distinct OrderID_taobao from qh_expressDetail where ListID<>0 and "
                           "OrderID_taobao<>''"));
    while (q.next()) {
        const QByteArray number = q.value(0).toString().toUtf8();
        if (numbers.contains(number))
            present.insert(number);
    }
    return present;
}

// The lines of the item report whose order number is not one of the order report.
int OrphanLines(const ItemLines& items, const QSet<QByteArray>& numbers) {
    int orphans = 0;
    size_t i = 0;
    while (i < items.byOrder.size()) {
        const QByteArrayView number = items.lines.field(items.byOrder[i], kItemOrderNo);
        size_t end = i + 1;
        while (end < items.byOrder.size() && items.lines.field(items.byOrder[end], kItemOrderNo) == number)
            ++end;
        if (!numbers.contains(number.toByteArray()))
            orphans += static_cast<int>(end - i);
        i = end;
    }
    return orphans;
}

// The orders that become one bill, and the bill's waybill number (the first one given).
struct BillOrders {
    QList<qsizetype> rows;
    QByteArrayView number;
};

// The bills of an import, in the order of their first orders. Merged, the orders of one
// buyer (they follow one another) share a bill only when they go to the same recipient at
// the same address by the same company, and their waybill numbers do not differ: a bill
// carries one address, one company and one number, so orders that differ in any of them
// are never folded into another order's bill. Unmerged, each order is a bill.
QList<BillOrders> BillGroups(const KeptRows& rows, const QList<qsizetype>& order, bool merge) {
    QList<BillOrders> groups;
    qsizetype buyerStart = 0;  // the first group of the current buyer
    for (qsizetype n = 0; n < order.size(); ++n) {
        const qsizetype row = order[n];
        const QByteArrayView number = WaybillNumber(rows.field(row, kWaybillNo));
        if (n == 0 || rows.field(row, kBuyer) != rows.field(order[n - 1], kBuyer))
            buyerStart = groups.size();
        BillOrders* into = nullptr;
        if (merge) {
            for (qsizetype g = buyerStart; g < groups.size() && !into; ++g) {
                const qsizetype first = groups[g].rows.first();
                const auto same = [&](int column) {
                    return Trimmed(rows.field(row, column)) == Trimmed(rows.field(first, column));
                };
                if (same(kName) && same(kAddress) && same(kCompany) &&
                    (number.isEmpty() || groups[g].number.isEmpty() || number == groups[g].number))
                    into = &groups[g];
            }
        }
        if (!into) {
            groups.append(BillOrders{});
            into = &groups.last();
        }
        into->rows.append(row);
        if (into->number.isEmpty())
            into->number = number;
    }
    return groups;
}

// Texts of merged orders (buyer messages, seller remarks) are kept, each once, one per line.
const QString kJoinedTexts = QStringLiteral("\r\n");
void AddOnce(QStringList& texts, const QString& text) {
    if (!text.trimmed().isEmpty() && !texts.contains(text))
        texts.append(text);
}

// The memo of a bill whose report named a company without a waybill template, at most as
// long as the column holds.
QString UnknownCompanyMemo(QByteArrayView company) {
    return QStringLiteral("物流公司：") + QString::fromUtf8(company).left(240);
}

}  // namespace

AddressParts SplitReportAddress(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const AddressBytes parts = SplitAddress(utf8);
    return {QString::fromUtf8(parts.address), QString::fromUtf8(parts.postcode),
            QString::fromUtf8(parts.destination)};
}

ImportSummary ImportReports(const ImportRequest& request, const ImportProgress& progress) {
    return ImportReports(storage::MainConnection(), request, progress, nullptr);
}

ImportSummary ImportReports(QSqlDatabase db, const ImportRequest& request, const ImportProgress& progress,
                            const std::atomic<bool>* cancel) {
    if (request.orderReport.trimmed().isEmpty())
        throw AppError(QStringLiteral("请先选择订单报表！"));
    CheckSameFolder(request);
    const OrderRows orders = ReadOrders(request.orderReport, cancel);
    const bool withItems = !request.itemReport.isEmpty();
    ItemLines items;
    if (withItems)
        items = ReadItems(request.itemReport, cancel);

    ImportSummary summary;
    summary.repeatedOrders = orders.repeated;
    if (withItems)
        summary.orphanLines = OrphanLines(items, orders.numbers);
    const KeptRows& rows = orders.rows;
    const auto orderNumber = [&rows](qsizetype row) { return Trimmed(rows.field(row, kOrderNo)); };
    try {
        if (!orders.badQuantity.isEmpty())
            throw AppError(orders.badQuantity);
        // Orders already stored: counted, and left out when the caller says so.
        QList<qsizetype> order = orders.order;
        if (const QSet<QByteArray> present = PresentNumbers(db, orders.numbers); !present.isEmpty()) {
            const auto isPresent = [&](qsizetype row) {
                return present.contains(orderNumber(row).toByteArray());
            };
            summary.presentOrders = static_cast<int>(std::count_if(order.cbegin(), order.cend(), isPresent));
            if (summary.presentOrders > 0 && request.askPresent &&
                request.askPresent(summary.presentOrders) == PresentOrders::Skip) {
                order.removeIf(isPresent);
                summary.skippedOrders = summary.presentOrders;
            }
        }
        // The default sender, else the one with the lowest id; 0 when there is none.
        const qint64 sender =
            storage::LookupValue(db, QStringLiteral("ID"), QStringLiteral("qh_fromInfo"), QString(),
                                 QString(), QStringLiteral("order by isDefault desc,id limit 1"),
                                 storage::ValueKind::Integer)
                .toLongLong();
        const QHash<QString, Template> templates = TemplatesByCompanyName(db);
        const Template fallback = DefaultTemplate(db);

        const int total = static_cast<int>(order.size());
        const int step = std::max(1, total / 200);
        if (progress)
            progress(0, total);

        storage::Transaction tx(db);
        bills::BillBulkWriter writer(db);
        const QString orderLabel = QStringLiteral("订单报表"), itemLabel = QStringLiteral("宝贝报表");
        // The template of the company named last (rows of one company often follow one another).
        QByteArrayView lastCompany;
        Template lastTemplate = fallback;
        bool lastKnown = true;
        qint64 billId = 0;
        int seqNum = 0;
        int done = 0;
        QByteArray firstTime, lastTime;
        for (const BillOrders& group : BillGroups(rows, order, request.mergeSameBuyer)) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                throw SilentAbort();
            // The bill: the first order's recipient, company and deal time, the group's
            // number, the sums of the quantities and amounts paid, every message and remark.
            const qsizetype row = group.rows.first();
            const int line = rows.line(row);
            const auto bad = [&](int column, int badLine) {
                return [&, column, badLine](const QString& kind, const QString& text) {
                    BadValue(orderLabel, badLine, kOrderSpecs[column], kind, text);
                };
            };
            qint64 quantity = 0;
            double paid = 0;
            QStringList messages, remarks;
            for (const qsizetype merged : group.rows) {
                const int mergedLine = rows.line(merged);
                quantity += WholeValue(rows.field(merged, kQuantity), bad(kQuantity, mergedLine)).value_or(0);
                paid += storage::RoundMoney(*NumberValue(rows.field(merged, kPaid), bad(kPaid, mergedLine)));
                AddOnce(messages, QString::fromUtf8(rows.field(merged, kMessage)));
                AddOnce(remarks, QString::fromUtf8(WithoutLeadingApostrophe(rows.field(merged, kRemark))));
            }
            // An empty company or one without a template: the default template and its company.
            const QByteArrayView company = Trimmed(rows.field(row, kCompany));
            if (company != lastCompany || done == 0) {
                lastCompany = company;
                lastTemplate = fallback;
                lastKnown = true;
                if (!company.isEmpty()) {
                    const auto found = templates.constFind(QString::fromUtf8(company).toCaseFolded());
                    lastKnown = found != templates.constEnd();
                    if (lastKnown)
                        lastTemplate = *found;
                }
            }
            const AddressBytes address = SplitAddress(rows.field(row, kAddress));
            const QByteArray dealTime = DealTime(rows.field(row, kCreated), bad(kCreated, line));
            if (firstTime.isEmpty() || dealTime < firstTime)
                firstTime = dealTime;
            if (dealTime > lastTime)
                lastTime = dealTime;
            bills::Bill bill;
            bill.shipType = lastTemplate.company;
            bill.epf = lastTemplate.id;
            bill.fno = QString::fromUtf8(group.number);
            bill.fdate = FromDbDateTime(QString::fromLatin1(dealTime)).value_or(QDateTime());
            bill.clientID = QString::fromUtf8(rows.field(row, kBuyer));
            bill.fromInfo = sender;
            bill.toAdd = QString::fromUtf8(address.address);
            bill.toName = QString::fromUtf8(rows.field(row, kName));
            bill.toUnMPhone = QString::fromUtf8(WithoutLeadingApostrophe(rows.field(row, kPhone)));
            bill.toMphone = QString::fromUtf8(WithoutLeadingApostrophe(rows.field(row, kMobile)));
            bill.toZip = QString::fromUtf8(address.postcode);
            bill.toCity = QString::fromUtf8(address.destination);
            if (!lastKnown)
                bill.fmemo = UnknownCompanyMemo(company);
            bill.totalAmount = static_cast<double>(quantity);
            bill.totalMoney = storage::RoundMoney(paid);
            bill.flagMemo = remarks.join(kJoinedTexts);
            bill.buyerComment = messages.join(kJoinedTexts);
            billId = Store(orderLabel, line, [&] { return writer.addBill(bill); });
            seqNum = 0;
            ++summary.bills;
            summary.mergedOrders += static_cast<int>(group.rows.size()) - 1;
            if (!lastKnown)
                ++summary.unknownCompanies;
            for (const qsizetype orderRow : group.rows) {
                ++summary.orders;
                if (!withItems)
                    continue;
                const auto [first, last] = items.of(orderNumber(orderRow));
                for (size_t i = first; i < last; ++i) {
                    const quint32 item = items.byOrder[i];
                    const int itemLine = items.lines.line(item);
                    const auto badItem = [&](int column) {
                        return [&, column](const QString& kind, const QString& text) {
                            BadValue(itemLabel, itemLine, kItemSpecs[column], kind, text);
                        };
                    };
                    const double price = *NumberValue(items.lines.field(item, kPrice), badItem(kPrice));
                    const qint64 amount =
                        *WholeValue(items.lines.field(item, kItemQuantity), badItem(kItemQuantity));
                    // Numbered 1..n within the bill, as a save in the editor numbers them.
                    bills::GoodsLine goods;
                    goods.seqNum = ++seqNum;
                    goods.artNo = QString::fromUtf8(items.lines.field(item, kArticleCode));
                    goods.goodsName = QString::fromUtf8(items.lines.field(item, kTitle));
                    goods.spec = QString::fromUtf8(items.lines.field(item, kAttributes));
                    goods.price = price;
                    goods.amount = static_cast<double>(amount);
                    goods.orderId = QString::fromUtf8(items.lines.field(item, kItemOrderNo));
                    Store(itemLabel, itemLine, [&] { writer.addGoodsLine(goods, billId); });
                    ++summary.goodsLines;
                }
            }
            const int before = done;
            done += static_cast<int>(group.rows.size());
            if (progress && (done / step != before / step || done == total))
                progress(done, total);
        }
        tx.commit();
        summary.firstDealTime = QString::fromUtf8(firstTime);
        summary.lastDealTime = QString::fromUtf8(lastTime);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("导入失败，错误信息：\r") + e.message());
    }
    return summary;
}

}  // namespace tovana::imports
