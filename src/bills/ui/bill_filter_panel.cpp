/*
 * Builds the filter panel and keeps its state in step: the item selector decides which one of five
 * value editors is shown, the shown editor's value is turned into a condition by BillListFilter,
 * and the conditions live in filter_ and are listed in valListFilter_. Every change to filter_
 * ends in applyFilter, which emits filterChanged before rebuilding the table, so a listener
 * reading filter() already sees the new conditions. The add button's enabled state follows the
 * shown editor: typed text for a keyword, a chosen company, and always on for range, date period
 * and yes/no. The selector stays empty until fillItems fills it, and its index is used as an index
 * into FilterItems() everywhere.
 */
#include "bills/ui/bill_filter_panel.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/ui/form_helpers.h"

namespace tovana::bills::ui {

using tovana::ui::ComboValue;
using tovana::ui::Guarded;
using tovana::ui::KeyedComboBox;

namespace {

// Spin box for one end of a numeric range, from -1e12 to 1e12 with two decimals and no arrow
// buttons, so values are typed. It is created without a parent and EditorRow adopts it.
QDoubleSpinBox* RangeBox(QWidget* parent, const char* name) {
    auto* b = new QDoubleSpinBox(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(-1e12, 1e12);
    b->setDecimals(2);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

// A row of a label and editors, without margins, in a widget of its own.
QWidget* EditorRow(QWidget* parent, const char* name, std::initializer_list<QWidget*> widgets) {
    // A null name leaves the row without an object name, as the keyword row is built.
    auto* editor = new QWidget(parent);
    if (name)
        editor->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        // Labels keep their natural width (stretch 0) and editors share the rest (stretch 1); with
        // label, start, label, end, the two spin boxes split the leftover width equally.
        row->addWidget(w, qobject_cast<QLabel*>(w) ? 0 : 1);
        // Each widget becomes a child of the row widget, so hiding or showing the row covers its
        // label and editors together.
        w->setParent(editor);
    }
    return editor;
}

}  // namespace

// The selector, the editor column and the four buttons go on the left, the condition table on the
// right, each side with stretch 1.
BillFilterPanel::BillFilterPanel(QWidget* parent) : QWidget(parent) {
    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    comBoxFilter_ = new KeyedComboBox(this);
    comBoxFilter_->setObjectName(QStringLiteral("comBoxFilter"));
    auto* itemRow = new QHBoxLayout;
    itemRow->addWidget(new QLabel(QStringLiteral("过滤选项")));
    itemRow->addWidget(comBoxFilter_, 1);
    left->addLayout(itemRow);
    left->addWidget(buildEditors());
    btnAddFilter_ = MakeButton(this, "btnAddFilter", QStringLiteral("加入过滤条件并执行过滤"));
    btnClearFilter_ = MakeButton(this, "btnClearFilter", QStringLiteral("清除过滤条件"));
    btnReFilter_ = MakeButton(this, "btnReFilter", QStringLiteral("复位过滤条件"));
    auto* btnRefresh = MakeButton(this, "btnRefresh", QStringLiteral("刷新"));
    left->addLayout(Row({btnAddFilter_, btnClearFilter_, btnReFilter_, btnRefresh}, false));
    left->addStretch();
    panel->addLayout(left, 1);

    // Two columns (item name and value text), read-only, selected by whole rows and at most 150 px
    // high.
    valListFilter_ = new QTableWidget(0, 2, this);
    valListFilter_->setObjectName(QStringLiteral("valListFilter"));
    valListFilter_->setHorizontalHeaderLabels({QStringLiteral("过滤项目"), QStringLiteral("过滤取值")});
    valListFilter_->horizontalHeader()->setStretchLastSection(true);
    valListFilter_->verticalHeader()->hide();
    valListFilter_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valListFilter_->setSelectionBehavior(QAbstractItemView::SelectRows);
    valListFilter_->setMaximumHeight(150);
    panel->addWidget(valListFilter_, 1);
    // Connected last, once every widget a handler touches exists; the refresh button has no
    // member, so it is passed in.
    connectControls(btnRefresh);
}

// Creates the five editors stacked in one column; showItemEditor keeps at most one of them
// visible.
QWidget* BillFilterPanel::buildEditors() {
    auto* editors = new QWidget(this);
    auto* column = new QVBoxLayout(editors);
    column->setContentsMargins(0, 0, 0, 0);
    editFilterVal_ = new QLineEdit;
    editFilterVal_->setObjectName(QStringLiteral("editFilterVal"));
    editFilterVal_->setToolTip(QStringLiteral("支持通配符模糊过滤"));
    keywordEditor_ = EditorRow(editors, nullptr, {new QLabel(QStringLiteral("关键字")), editFilterVal_});
    calcStart_ = RangeBox(nullptr, "calcStart");
    calcEnd_ = RangeBox(nullptr, "calcEnd");
    pnlNumeric_ = EditorRow(
        editors, "pnlNumeric",
        {new QLabel(QStringLiteral("范围")), calcStart_, new QLabel(QStringLiteral("至")), calcEnd_});
    dpStart_ = new QDateEdit;
    dpStart_->setObjectName(QStringLiteral("dpStart"));
    dpEnd_ = new QDateEdit;
    dpEnd_->setObjectName(QStringLiteral("dpEnd"));
    // Both dates start at today, with a calendar popup and a year-month-day display.
    for (QDateEdit* d : {dpStart_, dpEnd_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
    }
    vekDPFilter_ =
        EditorRow(editors, "vekDPFilter",
                  {new QLabel(QStringLiteral("日期")), dpStart_, new QLabel(QStringLiteral("至")), dpEnd_});
    // Its title is set from the selected item each time showItemEditor shows it.
    rGrpRadioGroupFilter_ = new QGroupBox(editors);
    rGrpRadioGroupFilter_->setObjectName(QStringLiteral("rGrpRadioGroupFilter"));
    // The two radio buttons share a parent, so Qt makes them exclusive.
    rbUnprinted_ = new QRadioButton(QStringLiteral("未打印"), rGrpRadioGroupFilter_);
    rbPrinted_ = new QRadioButton(QStringLiteral("已打印"), rGrpRadioGroupFilter_);
    auto* rr = new QHBoxLayout(rGrpRadioGroupFilter_);
    rr->addWidget(rbUnprinted_);
    rr->addWidget(rbPrinted_);
    // The company editor, labelled like the others.
    comBoxEhFilterVal_ = new KeyedComboBox;
    comBoxEhFilterVal_->setObjectName(QStringLiteral("comBoxEhFilterVal"));
    auto* companyLabel = new QLabel(QStringLiteral("快递公司"));
    companyLabel->setBuddy(comBoxEhFilterVal_);
    companyEditor_ = EditorRow(editors, "pnlCompany", {companyLabel, comBoxEhFilterVal_});
    // The static_cast gives the initializer list one element type, QWidget*, across the mixed
    // pointer types.
    for (QWidget* w : {keywordEditor_, pnlNumeric_, vekDPFilter_,
                       static_cast<QWidget*>(rGrpRadioGroupFilter_), companyEditor_})
        column->addWidget(w);
    return editors;
}

void BillFilterPanel::connectControls(QPushButton* refresh) {
    connect(comBoxFilter_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { showItemEditor(); }, this); });
    // The add button is on only if text remains after removing single quotes, CR and LF and
    // trimming: a text of a quote and spaces leaves nothing and keeps it off, while "a'b" leaves
    // "ab" and turns it on.
    connect(editFilterVal_, &QLineEdit::textChanged, this, [this](const QString& text) {
        QString usable = text;
        usable.remove(QLatin1Char('\'')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        btnAddFilter_->setEnabled(!usable.trimmed().isEmpty());
    });
    // Index -1 means no company is chosen; any real entry allows adding.
    connect(comBoxEhFilterVal_, &QComboBox::currentIndexChanged, this,
            [this](int index) { btnAddFilter_->setEnabled(index >= 0); });
    // The companies are read again when their list opens, keeping the one chosen.
    connect(comBoxEhFilterVal_, &KeyedComboBox::popupAboutToShow, this, [this] {
        Guarded(
            [this] {
                // The chosen key is kept before ShowChoices replaces the items and is chosen again
                // only if it is still among them; otherwise the selection is whatever ShowChoices
                // leaves.
                const QString key = ComboValue(comBoxEhFilterVal_, QStringLiteral("k"));
                ShowChoices(comBoxEhFilterVal_, CompanyChoices());
                if (!key.isEmpty() && comBoxEhFilterVal_->keyItems().contains(key))
                    SelectKey(comBoxEhFilterVal_, key);
            },
            this);
    });
    connect(btnAddFilter_, &QPushButton::clicked, this, [this] { Guarded([this] { addFilter(); }, this); });
    connect(btnClearFilter_, &QPushButton::clicked, this,
            [this] { Guarded([this] { clearFilters(); }, this); });
    connect(btnReFilter_, &QPushButton::clicked, this, [this] { Guarded([this] { resetFilters(); }, this); });
    // Refresh is only forwarded; the panel itself does not touch the list.
    connect(refresh, &QPushButton::clicked, this, &BillFilterPanel::refreshRequested);
}

// Names and column keys go to the selector as two parallel lists in FilterItems() order, which is
// what lets a selector index double as an index into FilterItems().
void BillFilterPanel::fillItems() {
    QStringList names, columns;
    for (const FilterItemDef& item : FilterItems()) {
        names << item.name;
        columns << item.column;
    }
    // Blocked so filling does not fire currentIndexChanged and switch editors partway through.
    const QSignalBlocker block(comBoxFilter_);
    comBoxFilter_->setItems(names, columns);
}

// The signal comes first so listeners reopen the list with the new filter_; the table is then
// rebuilt from nothing, one row per condition.
void BillFilterPanel::applyFilter() {
    emit filterChanged();
    valListFilter_->setRowCount(0);
    for (const FilterCondition& c : filter_.conditions()) {
        const int row = valListFilter_->rowCount();
        valListFilter_->insertRow(row);
        valListFilter_->setItem(row, 0, new QTableWidgetItem(c.itemName));
        valListFilter_->setItem(row, 1, new QTableWidgetItem(c.valueText));
    }
}

void BillFilterPanel::showItemEditor() {
    const int index = comBoxFilter_->currentIndex();
    // Painting is paused while all editors are hidden and one is shown, so the in-between state is
    // not drawn.
    setUpdatesEnabled(false);
    // Keyword text and range ends are emptied on every switch; dates and the company choice are
    // kept.
    editFilterVal_->clear();
    calcStart_->setValue(0);
    calcEnd_->setValue(0);
    for (QWidget* w : {keywordEditor_, pnlNumeric_, vekDPFilter_,
                       static_cast<QWidget*>(rGrpRadioGroupFilter_), companyEditor_})
        w->hide();
    // An index outside FilterItems(), such as -1 from an empty selector, selects None, which
    // leaves every editor hidden and the add button as it was.
    const FilterKind kind =
        index >= 0 && index < FilterItems().size() ? FilterItems().at(index).kind : FilterKind::None;
    switch (kind) {
        case FilterKind::Company:
            ShowChoices(comBoxEhFilterVal_, CompanyChoices());
            companyEditor_->show();
            // ShowChoices has just refilled the list, so the button depends on whether an item is
            // current after the refill.
            btnAddFilter_->setEnabled(comBoxEhFilterVal_->currentIndex() >= 0);
            break;
        case FilterKind::Keyword:
            keywordEditor_->show();
            editFilterVal_->setFocus();
            // Off until text is typed; the textChanged handler turns it on.
            btnAddFilter_->setEnabled(false);
            break;
        case FilterKind::Range:
            pnlNumeric_->show();
            calcStart_->setFocus();
            btnAddFilter_->setEnabled(true);
            break;
        case FilterKind::YesNo:
            // The group takes the item's name as its title, and the choice starts at unprinted
            // each time.
            rGrpRadioGroupFilter_->setTitle(FilterItems().at(index).name);
            rbUnprinted_->setChecked(true);
            rGrpRadioGroupFilter_->show();
            btnAddFilter_->setEnabled(true);
            break;
        case FilterKind::DatePeriod:
            vekDPFilter_->show();
            btnAddFilter_->setEnabled(true);
            break;
        case FilterKind::None:
            break;
    }
    setUpdatesEnabled(true);
}

// Reads the editor matching the item's kind; nullopt means there is nothing to add, and addFilter
// then stops without changing anything.
std::optional<FilterCondition> BillFilterPanel::editorCondition(const FilterItemDef& item) {
    switch (item.kind) {
        case FilterKind::Company: {
            // No company key means no condition; the key is parsed as an int and the "v" value is
            // passed along with it.
            const QString key = ComboValue(comBoxEhFilterVal_, QStringLiteral("k"));
            if (key.isEmpty())
                return std::nullopt;
            return BillListFilter::Company(item.name, item.column, key.toInt(),
                                           ComboValue(comBoxEhFilterVal_, QStringLiteral("v")));
        }
        case FilterKind::Keyword: {
            // Keyword may refuse the text; only an accepted keyword empties the editor, so refused
            // text stays for correcting.
            auto condition = BillListFilter::Keyword(item.name, item.column, editFilterVal_->text());
            if (condition)
                editFilterVal_->clear();
            return condition;
        }
        case FilterKind::Range: {
            const auto condition =
                BillListFilter::Range(item.name, item.column, calcStart_->value(), calcEnd_->value());
            // Both ends are zeroed after reading, whether or not Range gave a condition.
            calcStart_->setValue(0);
            calcEnd_->setValue(0);
            return condition;
        }
        case FilterKind::DatePeriod:
            // Reversed dates are swapped in the editors themselves, so a start on the 10th and an
            // end on the 1st become the 1st to the 10th, both for the condition and on screen.
            if (dpStart_->date() > dpEnd_->date()) {
                const QDate start = dpEnd_->date();
                dpEnd_->setDate(dpStart_->date());
                dpStart_->setDate(start);
            }
            return BillListFilter::DatePeriod(item.name, item.column, dpStart_->date(), dpEnd_->date());
        case FilterKind::YesNo:
            // The condition records whether the printed choice is checked; unprinted is the only
            // other choice.
            return BillListFilter::YesNo(item.name, item.column, rbPrinted_->isChecked());
        case FilterKind::None:
            break;
    }
    return std::nullopt;
}

void BillFilterPanel::addFilter() {
    const int index = comBoxFilter_->currentIndex();
    if (index < 0 || index >= FilterItems().size())
        return;
    const std::optional<FilterCondition> condition = editorCondition(FilterItems().at(index));
    if (!condition)
        return;
    // After a condition is put and applied, both clear and reset become available.
    filter_.put(*condition);
    applyFilter();
    btnClearFilter_->setEnabled(true);
    btnReFilter_->setEnabled(true);
}

void BillFilterPanel::clearFilters() {
    filter_.clear();
    applyFilter();
    const int index = comBoxFilter_->currentIndex();
    // Only a date item gets the add button back here; other kinds keep their current state.
    if (index >= 0 && index < FilterItems().size() && FilterItems().at(index).kind == FilterKind::DatePeriod)
        btnAddFilter_->setEnabled(true);
    // Nothing is left to clear, while reset stays available to return to its default conditions.
    btnClearFilter_->setEnabled(false);
    btnReFilter_->setEnabled(true);
    editFilterVal_->clear();
    calcStart_->setValue(0);
    calcEnd_->setValue(0);
}

void BillFilterPanel::resetFilters() {
    const QDate today = QDate::currentDate();
    // The date editors are then set to run from seven days back through today, so a date period
    // added next starts from that span.
    filter_.reset(today);
    dpStart_->setDate(today.addDays(-7));
    dpEnd_->setDate(today);
    applyFilter();
    // The item whose column is FDate is selected with signals blocked, and showItemEditor is
    // called once explicitly afterwards; if several items had that column, the last one wins.
    for (int i = 0; i < FilterItems().size(); ++i) {
        if (FilterItems().at(i).column == QLatin1String("FDate")) {
            const QSignalBlocker block(comBoxFilter_);
            comBoxFilter_->setCurrentIndex(i);
        }
    }
    showItemEditor();
    btnClearFilter_->setEnabled(true);
    btnReFilter_->setEnabled(false);
}

// Every condition is replaced by one date period on FDate from first to last; the buttons are left
// as they are.
void BillFilterPanel::showDays(const QDate& first, const QDate& last) {
    filter_.clear();
    filter_.put(BillListFilter::DatePeriod(QStringLiteral("成交时间"), QStringLiteral("FDate"), first, last));
    applyFilter();
}

// isVisibleTo(this) asks whether the company editor is the one shown inside this panel, even while
// the panel itself is hidden; only then are its choices read again.
void BillFilterPanel::reloadCompanies() {
    if (companyEditor_->isVisibleTo(this))
        showItemEditor();
}

}  // namespace tovana::bills::ui
