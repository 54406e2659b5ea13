/*
 * A dialog that lists the twelve kFunctions entries. Selecting one shows its description and only
 * the argument rows its Args kind uses. assembledCall joins the three ItemEdit texts in that
 * kind's pattern behind the function name. accept refuses to close while no function is selected,
 * and RunFunctionWizard returns the call, or empty on close.
 */
#include "designer/ui/function_wizard.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "designer/ui/data_item_picker.h"
#include "designer/ui/item_edit.h"

namespace tovana::designer::ui {

namespace {

// Which argument fields a function shows, and how its arguments are assembled.
enum class Args {
    Value,          // 值一
    TwoValues,      // 值一,值二
    Spacer,         // 值一,'值二'
    ExpressionOne,  // 表达式,值一
    ExpressionTwo,  // 表达式,值一,值二
    None,           // the hidden 表达式 text
};

struct FunctionEntry {
    const char* name;
    const char* description;
    Args args;
};

// The list rows are added in this order, so a list row number is an index into this array; both
// must change together.
const FunctionEntry kFunctions[] = {
    {"SmallToBig", "函数格式：SmallTiBig(Value)\n数字转换为人民币大写", Args::Value},
    {"SumByPage", "函数格式：SumByPage(Value)\n指定项目本页合计数", Args::Value},
    {"SumByTotal", "函数格式：SumByTotal(Value)\n指定项目至本页累计数", Args::Value},
    {"if", "函数格式：if(Expression,Value1,Value2)\n如表达式为真，则返回值一，否则返回值二",
     Args::ExpressionTwo},
    {"Round", "函数格式：Round(Value)\n四舍五入取整", Args::Value},
    {"Max", "函数格式：Max(Value1,Value2)\n返回最大值", Args::TwoValues},
    {"Min", "函数格式：Min(Value1,Value2)\n返回最小值", Args::TwoValues},
    {"Spacer", "函数格式：Spacer(Value1,Value2)\n在每个字符之间间隔指定字符", Args::Spacer},
    {"SubStr",
     "函数格式：SubStr(Expression,Value1,Value2)"
     "\n取子串，取字符串\"Expression\"从\"Value1\"位置\"Value2\"长度的子串",
     Args::ExpressionTwo},
    {"DateToChi",
     "函数格式：DateToChi(Expression,Value1)"
     "\n把日期转换为汉字大写，把十位长度的日期字符串\"Expression\"按照\"Value1\"的格式\n"
     "转换为汉字大写",
     Args::ExpressionOne},
    {"CountByPage", "函数格式：CountByPage()\n本页数据行数", Args::None},
    {"CountByTotal", "函数格式：CountByTotal()\n累计数据行数", Args::None},
};

QWidget* LabelledRow(const QString& caption, QWidget* edit, QWidget* parent) {
    // A caption stacked above its field, with the caption as the field's buddy; rows are hidden
    // and shown as one widget by showFunction.
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* label = new QLabel(caption, row);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    return row;
}

}  // namespace

FunctionWizard::FunctionWizard(const DataItems& items, QWidget* parent) : QDialog(parent), items_(items) {
    setObjectName(QStringLiteral("TFuncWizFrm"));
    setWindowTitle(QStringLiteral("函数向导"));

    functions_ = new QListWidget(this);
    functions_->setObjectName(QStringLiteral("FuncLstBx"));
    for (const FunctionEntry& f : kFunctions)
        functions_->addItem(QString::fromUtf8(f.name));
    // No row is current at first, so the placeholder description and all three rows show until the
    // user selects.
    functions_->setCurrentRow(-1);
    functions_->setFixedWidth(130);

    description_ = new QLabel(QStringLiteral("函数说明"), this);
    description_->setObjectName(QStringLiteral("FuncInfLbl"));
    description_->setStyleSheet(QStringLiteral("color: blue;"));
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setMinimumHeight(64);

    expression_ = new ItemEdit(this);
    expression_->setObjectName(QStringLiteral("ExpLblEdt"));
    value1_ = new ItemEdit(this);
    value1_->setObjectName(QStringLiteral("Val1LblEdt"));
    value2_ = new ItemEdit(this);
    value2_->setObjectName(QStringLiteral("Val2LblEdt"));
    expressionRow_ = LabelledRow(QStringLiteral("表达式"), expression_, this);
    value1Row_ = LabelledRow(QStringLiteral("值一"), value1_, this);
    value2Row_ = LabelledRow(QStringLiteral("值二"), value2_, this);
    // Each field's pick request opens the data item picker writing into that same field.
    for (ItemEdit* edit : {expression_, value1_, value2_})
        connect(edit, &ItemEdit::pickRequested, this, [this, edit] { pickInto(edit); });

    // The buttons are built by hand rather than with OkCancelButtons: the reject button reads "关闭"
    // and the names are OkBtn and btnClose.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FunctionWizard::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FunctionWizard::reject);

    auto* fields = new QVBoxLayout;
    fields->addWidget(description_);
    fields->addWidget(expressionRow_);
    fields->addWidget(value1Row_);
    fields->addWidget(value2Row_);
    fields->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(functions_);
    body->addLayout(fields, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    resize(520, 320);

    // The chosen entry is the selected one: the list makes its first entry current (unselected)
    // when it gets the focus, which must not count as a choice.
    connect(functions_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = functions_->selectedItems();
        showFunction(selected.isEmpty() ? -1 : functions_->row(selected.first()));
    });
}

void FunctionWizard::showFunction(int row) {
    // With no selection the placeholder returns and every argument row is shown.
    if (row < 0 || row >= static_cast<int>(std::size(kFunctions))) {
        description_->setText(QStringLiteral("函数说明"));
        for (QWidget* fieldRow : {expressionRow_, value1Row_, value2Row_})
            fieldRow->setVisible(true);
        return;
    }
    const FunctionEntry& f = kFunctions[row];
    description_->setText(QString::fromUtf8(f.description));
    // For example, "if" (ExpressionTwo) shows all three rows, "Max" shows 值一 and 值二, and
    // "CountByPage" (None) hides all three.
    const bool expression = f.args == Args::ExpressionOne || f.args == Args::ExpressionTwo;
    const bool value1 = f.args != Args::None;
    const bool value2 = f.args == Args::TwoValues || f.args == Args::Spacer || f.args == Args::ExpressionTwo;
    expressionRow_->setVisible(expression);
    value1Row_->setVisible(value1);
    value2Row_->setVisible(value2);
}

void FunctionWizard::pickInto(ItemEdit* edit) {
    PickDataItems(this, QStringLiteral("函数数据项"), items_, edit);
}

QString FunctionWizard::assembledCall() const {
    const QList<QListWidgetItem*> selected = functions_->selectedItems();
    // Uses the selection, not currentRow, for the same reason as the constructor: a current but
    // unselected row is no choice.
    const int row = selected.isEmpty() ? -1 : functions_->row(selected.first());
    if (row < 0 || row >= static_cast<int>(std::size(kFunctions)))
        return {};
    const FunctionEntry& f = kFunctions[row];
    const QString e = expression_->text(), v1 = value1_->text(), v2 = value2_->text();
    QString args;
    switch (f.args) {
        case Args::Value:
            args = v1;
            break;
        case Args::TwoValues:
            args = v1 + u',' + v2;
            break;
        case Args::Spacer:
            // The second value is quoted: 值一 "金额" and 值二 "-" give Spacer(金额,'-').
            args = v1 + QStringLiteral(",'") + v2 + u'\'';
            break;
        case Args::ExpressionOne:
            args = e + u',' + v1;
            break;
        case Args::ExpressionTwo:
            args = e + u',' + v1 + u',' + v2;
            break;
        case Args::None:
            // The hidden expression field's text is the whole argument list; when empty the call
            // is CountByPage().
            args = e;
            break;
    }
    // For example, 表达式 "a>1", 值一 "b" and 值二 "c" with "if" give if(a>1,b,c); empty fields still
    // leave their commas.
    return QString::fromUtf8(f.name) + u'(' + args + u')';
}

void FunctionWizard::accept() {
    // Every entry has a name, so the call is empty only when nothing is selected.
    if (assembledCall().isEmpty()) {
        // A refused input, shown as the error reporter shows one; the wizard stays open.
        tovana::ui::ShowBox(this, QMessageBox::Warning, tovana::ui::ErrorReporterCaption(),
                            QStringLiteral("请选择一个函数！"));
        return;
    }
    QDialog::accept();
}

QString RunFunctionWizard(QWidget* parent, const DataItems& items) {
    FunctionWizard wizard(items, parent);
    // A closed wizard gives the empty text, which the caller cannot tell apart from no input.
    if (wizard.exec() != QDialog::Accepted)
        return {};
    return wizard.assembledCall();
}

}  // namespace tovana::designer::ui
