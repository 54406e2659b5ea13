/*
 * Turns the marketplace's order-list page and order-detail page, handed over as HTML, into one
 * CapturedOrder. ReadOrderPagesUtf8 parses the list first and refuses a page that nests too
 * deeply. ReadOrderList then walks the table rows: it keeps the order id and deal time from
 * heading rows and the buyer and state from eight-cell rows, and turns each taken row into a goods
 * line with price, quantity and discount. The detail page is parsed only when the list reads
 * without a number error, and ReadDetailPanel then fills in the memo, the recipient, the address
 * and the buyer's comment.
 */
#include "capture/order_page.h"

#include <QRegularExpression>

#include "capture/html_document.h"
#include "common/text_utils.h"
#include "storage/data_access.h"

namespace tovana::capture {
namespace {

using storage::RoundMoney;

// The two order labels differ only in the width of the colon and have the same length, which
// ReadOrderList relies on when it skips either one.
const QString kOrderLabelAscii = QStringLiteral("订单编号:");
const QString kOrderLabelWide = QStringLiteral("订单编号：");
const QString kDealTimeLabel = QStringLiteral("成交时间：");
const QString kComplaint = QStringLiteral("投诉维权");
const QString kMerchantCode = QStringLiteral("商家编码:");

// Attribute labels taken out of a goods line's SPEC text, in search order.
const QStringList& ColourLabels() {
    // A longer label is listed before a shorter one it contains, such as "镜架颜色:" before "颜色:", so
    // the whole label is replaced rather than leaving its front part in the spec.
    static const QStringList labels = {QStringLiteral("镜架颜色:"), QStringLiteral("镜片颜色:"),
                                       QStringLiteral("颜色:"), QStringLiteral("颜色分类:")};
    return labels;
}
const QStringList& SizeLabels() {
    // "塑身内衣尺码:" and "建议身高(尺码):" come before "尺码:" because "尺码:" would otherwise match inside them
    // first.
    static const QStringList labels = {
        QStringLiteral("塑身内衣尺码:"),   QStringLiteral("拖鞋尺码:"),  QStringLiteral("女装尺码:"),
        QStringLiteral("建议身高(尺码):"), QStringLiteral("尺码:"),      QStringLiteral("尺寸:"),
        QStringLiteral("身高/阶段:"),      QStringLiteral("身高/年龄:"), QStringLiteral("鞋码:"),
        QStringLiteral("适用年龄:"),       QStringLiteral("大小:")};
    return labels;
}

// The text up to its first blank (a character up to U+0020), trimmed; empty without one.
QString FirstWord(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() <= 0x20)
            return WithoutOuterBlanks(text.left(i));
    return {};
}

// Replaces the first label of the list that occurs in the text (one occurrence, without
// regard to case) by one blank.
void ReplaceFirstLabel(QString& text, const QStringList& labels) {
    for (const QString& label : labels) {
        const qsizetype at = text.indexOf(label, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            text.replace(at, label.size(), QStringLiteral(" "));
            return;
        }
    }
}

// The deal time after the order heading's label ("2024-01-05 10:01:02"; the time of day or
// its seconds may be missing);
// invalid when the heading shows none.
QDateTime HeadingDealTime(const QString& heading, qsizetype labelAt) {
    // "2024-1-5 9:01" gives 09:01:00, and a bare date gives midnight because empty captures read
    // as 0; the lookahead refuses a number run into further digits rather than cutting it short.
    static const QRegularExpression time(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?(?!\\d)"));
    // Only the 40 characters after the label are searched, and the anchored pattern needs the date
    // right after optional blanks.
    const QRegularExpressionMatch m = time.match(heading.mid(labelAt + kDealTimeLabel.size(), 40));
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime clock(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // An impossible value such as 2024-02-30 or hour 25 yields an invalid result rather than a
    // shifted one.
    if (!date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock);
}

QString NotANumber(const QString& text) {
    return QStringLiteral("“%1”不是有效的数值！").arg(text);
}

// An order's amounts and quantities are never below zero; a page that says so is refused.
QString Negative(const QString& text) {
    return QStringLiteral("“%1”不能为负数！").arg(text);
}

// A money amount, or 0 when the text is none.
double AmountOrZero(const QString& text) {
    // Text that does not parse counts as 0 here; ReadOrderList parses the amount cell again and
    // reports the error there.
    return RoundMoney(ParseAmount(text).value_or(0));
}

struct ItemCell {
    QString goodsName, merchantCode, spec;
};

// The cell holds lines separated by '\r': the goods name, then optionally a line starting with
// "商家编码:" that holds the merchant code, then the spec; without that line, everything after the
// name is spec.
ItemCell SplitItemCell(const QString& cell) {
    ItemCell item;
    QString text = WithoutOuterBlanks(cell);
    if (text.endsWith(u'\r'))
        text = WithoutOuterBlanks(text.chopped(1));
    const qsizetype cr = text.indexOf(u'\r');
    if (cr < 0) {
        item.goodsName = text;
    } else {
        item.goodsName = text.left(cr);
        const QString rest = WithoutOuterBlanks(text.mid(cr + 1));
        if (rest.startsWith(kMerchantCode)) {
            const QString after = rest.mid(kMerchantCode.size());
            const qsizetype next = after.indexOf(u'\r');
            item.merchantCode = next < 0 ? after : after.left(next);
            item.spec = next < 0 ? QString() : after.mid(next + 1);
        } else {
            item.spec = rest;
        }
    }
    QString spec = WithoutOuterBlanks(item.spec);
    if (!spec.isEmpty()) {
        // Only U+0020 blanks are removed before the labels are replaced, so "颜色分类:红色 尺码:XL"
        // becomes "颜色分类:红色尺码:XL", then " 红色尺码:XL", then " 红色 XL", which is trimmed to "红色 XL".
        spec.remove(u' ');
        ReplaceFirstLabel(spec, ColourLabels());
        ReplaceFirstLabel(spec, SizeLabels());
    }
    item.goodsName = WithoutOuterBlanks(item.goodsName);
    item.merchantCode = WithoutOuterBlanks(item.merchantCode);
    item.spec = WithoutOuterBlanks(spec);
    return item;
}

// Each digit of tradeStates indexes TradeStateNames, so "13" allows "买家已付款" and "交易成功"; a
// character other than 0–5 falls outside the range and is skipped.
bool StateAllowed(const QString& state, const QString& tradeStates) {
    const QStringList names = TradeStateNames();
    for (QChar c : tradeStates) {
        const int index = c.unicode() - u'0';
        if (index >= 0 && index < names.size() && names[index] == state)
            return true;
    }
    return false;
}

// Walks the order list's rows, appending the taken goods lines; false when a number cell
// stopped it (the message in order.error).
bool ReadOrderList(const HtmlDocument& list, const QString& nickname, const QString& tradeStates,
                   CapturedOrder& order) {
    const int rows = list.rowCount(0);
    QString orderId, buyer, state;
    QDateTime dealTime;
    // The first two rows and the last two rows are never read; with fewer than five rows the loop
    // does nothing and the order stays empty.
    for (int r = 2; r <= rows - 3; ++r) {
        const int cells = list.cellCount(0, r);
        const QString first = list.cellText(0, 0, r);
        qsizetype label = first.indexOf(kOrderLabelAscii);
        if (label < 0)
            label = first.indexOf(kOrderLabelWide);
        if (label >= 0) {
            const qsizetype from = label + kOrderLabelAscii.size();
            const qsizetype to = first.indexOf(kDealTimeLabel, from);
            // Without the deal-time label the id stays empty and the deal time invalid; both carry
            // over to the goods rows that follow, until the next heading row.
            orderId = to < 0 ? QString() : WithoutOuterBlanks(first.mid(from, to - from));
            dealTime = to < 0 ? QDateTime() : HeadingDealTime(first, to);
            continue;
        }
        // Eight-cell rows carry the buyer, state and amount cells; four-cell rows reuse the buyer
        // and state of the last eight-cell row and leave received and postage at 0, so an order's
        // sums are added only once.
        if (cells != 8 && cells != 4)
            continue;
        double received = 0, postage = 0;
        QString receivedText, postageText;
        const QString amountCell = cells == 8 ? list.cellText(0, 6, r) : QString();
        if (cells == 8) {
            buyer = FirstWord(WithoutLeadingBlanks(list.cellText(0, 4, r)));
            state = FirstWord(WithoutLeadingBlanks(list.cellText(0, 5, r)));
            // Received is the text before '(' and postage the text between the first colon, ASCII
            // or wide, and the next ')'; a cell without '(' gives 0 for both.
            const qsizetype paren = amountCell.indexOf(u'(');
            if (paren >= 0) {
                receivedText = WithoutOuterBlanks(amountCell.left(paren));
                received = AmountOrZero(receivedText);
                qsizetype colon = amountCell.indexOf(u':');
                if (colon < 0)
                    colon = amountCell.indexOf(u'：');
                if (colon >= 0) {
                    const qsizetype close = amountCell.indexOf(u')', colon + 1);
                    if (close >= 0) {
                        postageText = WithoutOuterBlanks(amountCell.mid(colon + 1, close - colon - 1));
                        postage = AmountOrZero(postageText);
                    }
                }
            }
        }
        // A row is taken only if it has the given buyer, cell 3 reads "投诉维权" and its state is
        // allowed; any other row is skipped without an error.
        if (buyer != nickname || list.cellText(0, 3, r) != kComplaint || !StateAllowed(state, tradeStates))
            continue;
        if (received < 0 || postage < 0) {
            order.error = Negative(received < 0 ? receivedText : postageText);
            return false;
        }
        // The deal time is taken from the first taken row that has a valid one; later rows do not
        // overwrite it.
        if (!order.dealTime.isValid())
            order.dealTime = dealTime;
        if (state == TradeStateNames().first())
            order.unpaid = true;
        // The totals are rounded after each addition so that sums of cents do not drift.
        order.postage = RoundMoney(order.postage + postage);
        order.received = RoundMoney(order.received + received);

        const ItemCell item = SplitItemCell(list.cellText(0, 0, r));
        const QString priceText = list.cellText(0, 1, r);
        const QString quantityText = list.cellText(0, 2, r);
        const std::optional<double> price = ParseAmount(priceText);
        if (!price) {
            order.error = NotANumber(priceText);
            return false;
        }
        const std::optional<double> quantity = ParseAmount(quantityText);
        if (!quantity) {
            order.error = NotANumber(quantityText);
            return false;
        }
        if (*price < 0 || *quantity < 0) {
            order.error = Negative(*price < 0 ? priceText : quantityText);
            return false;
        }
        double discount = 0;
        if (cells == 8) {
            const qsizetype paren = amountCell.indexOf(u'(');
            const QString amountText = WithoutOuterBlanks(paren < 0 ? amountCell : amountCell.left(paren));
            const std::optional<double> amount = ParseAmount(amountText);
            if (!amount) {
                order.error = NotANumber(amountText);
                return false;
            }
            if (*amount < 0) {
                order.error = Negative(amountText);
                return false;
            }
            // For example, price 100.00 and an amount cell of 95.00 with postage 10.00 leave 85.00
            // paid for the goods, so the discount is 15.00; paying more than the price gives a
            // negative difference, which is clamped to 0, and four-cell rows keep a discount of 0.
            discount = RoundMoney(RoundMoney(*price) - (RoundMoney(*amount) - postage));
            if (discount < 0)
                discount = 0;
        }
        bills::GoodsLine line;
        line.orderId = orderId;
        line.artNo = item.merchantCode;
        line.goodsName = item.goodsName;
        line.spec = item.spec;
        line.price = RoundMoney(*price);
        line.amount = RoundMoney(*quantity);
        line.discount = discount;
        line.money = bills::LineMoney(line.amount, line.price, line.discount);
        if (line.money < 0) {
            // An amount received below the postage leaves the goods a negative sum.
            order.error = Negative(QString::number(line.money, 'f', 2));
            return false;
        }
        order.lines.append(line);
    }
    return true;
}

void ReadDetailPanel(const HtmlDocument& detail, CapturedOrder& order) {
    // The seller's flag memo: a div whose one attribute is class "bz".
    const std::optional<QString> memoText =
        detail.firstElementText([](const QString& tag, const HtmlDocument::Attributes& attributes) {
            return tag == QLatin1String("div") && attributes.size() == 1 &&
                   attributes[0].first == QLatin1String("class") &&
                   attributes[0].second.compare(QLatin1String("bz"), Qt::CaseInsensitive) == 0;
        });
    if (memoText) {
        QString memo = *memoText;
        const QString note = QStringLiteral("备注：");
        // After "备注：" one further character is skipped before the rest is trimmed.
        if (const qsizetype at = memo.indexOf(note); at >= 0)
            memo = WithoutOuterBlanks(memo.mid(at + note.size() + 1));
        if (memo.contains(QStringLiteral("备忘：\r")))
            memo = memo.mid(5);
        order.flagMemo = memo;
    }

    // The address table: the second of the panel.
    QString addressText = detail.cellText(1, 1, 0);
    if (detail.cellText(1, 0, 1) == QStringLiteral("新收货地址："))
        addressText = detail.cellText(1, 1, 1);
    // The parts split at wide commas are name, mobile, phone, address and zip. Four parts mean
    // there is no phone, so an empty one is inserted. More than five mean the address itself held
    // wide commas, and its pieces are joined back without them. Fewer than four leave all
    // recipient fields empty.
    QStringList parts = SplitToList(addressText, u'，');
    if (parts.size() == 4)
        parts.insert(2, QString());
    if (parts.size() >= 5) {
        order.name = WithoutOuterBlanks(parts[0]);
        order.mobile = WithoutOuterBlanks(parts[1]);
        order.phone = WithoutOuterBlanks(parts[2]);
        order.zip = WithoutOuterBlanks(parts.last());
        order.address =
            WithoutOuterBlanks(parts.size() == 5 ? parts[3] : parts.mid(3, parts.size() - 4).join(QString()));
    }
    order.buyerComment = detail.rowCount(1) > 3 ? detail.cellText(1, 1, 4) : detail.cellText(1, 1, 2);

    // The destination: the word after the address's first blank.
    if (const qsizetype blank = order.address.indexOf(u' '); blank >= 0) {
        const QString rest = WithoutOuterBlanks(order.address.mid(blank + 1));
        const qsizetype next = rest.indexOf(u' ');
        order.destination = next < 0 ? QString() : WithoutOuterBlanks(rest.left(next));
    }
}

}  // namespace

QStringList TradeStateNames() {
    return {QStringLiteral("等待买家付款"), QStringLiteral("买家已付款"), QStringLiteral("卖家已发货"),
            QStringLiteral("交易成功"),     QStringLiteral("交易关闭"),   QStringLiteral("等待卖家发货")};
}

// "1,280.00" gives 1280, and ".5" and "5." are accepted, while "1,28" is refused because grouping
// must be exact; text longer than 40 characters is refused before the pattern runs, and commas are
// removed only after the pattern has matched.
std::optional<double> ParseAmount(const QString& text) {
    // Digits may be grouped by thousands ("1,280.00"), as the pages show larger amounts.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?((\\d{1,3}(,\\d{3})+|\\d+)(\\.\\d*)?|\\.\\d+)$"));
    QString t = WithoutOuterBlanks(text);
    if (t.size() > 40 || !number.match(t).hasMatch())
        return std::nullopt;
    t.remove(u',');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

CapturedOrder ReadOrderPages(const HandOff& handOff, const QString& tradeStates) {
    // The UTF-8 byte arrays stay alive until the call returns, which the string views passed to it
    // require.
    const QByteArray list = handOff.listHtml.toUtf8();
    const QByteArray detail = handOff.detailHtml.toUtf8();
    return ReadOrderPagesUtf8(
        handOff.nickname, std::string_view(list.constData(), static_cast<size_t>(list.size())),
        std::string_view(detail.constData(), static_cast<size_t>(detail.size())), tradeStates);
}

CapturedOrder ReadOrderPagesUtf8(const QString& nickname, std::string_view listHtml,
                                 std::string_view detailHtml, const QString& tradeStates) {
    CapturedOrder order;
    {
        const HtmlDocument list(listHtml);
        if (list.tooDeep()) {
            order.error = ChangedPageMessage();
            return order;
        }
        // After a number error the detail page is never parsed, so the recipient fields stay
        // empty.
        if (!ReadOrderList(list, nickname, tradeStates, order))
            return order;
    }
    const HtmlDocument detail(detailHtml);
    if (detail.tooDeep()) {
        order.error = ChangedPageMessage();
        return order;
    }
    ReadDetailPanel(detail, order);
    return order;
}

QString ChangedPageMessage() {
    return QStringLiteral("无法获取数据，可能是该页面还未载入完成或淘宝已改版！");
}

}  // namespace tovana::capture
