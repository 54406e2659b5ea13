#include "app/ui/window_ops.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>

#include "app/ui/message_box.h"
#include "common/errors.h"
#include "common/font_substitutions.h"
#include "storage/connection.h"
#include "storage/data_access.h"

namespace tovana::ui {

bool ConfirmDelete(QWidget* parent, const QString& message) {
    const QString text = message.trimmed().isEmpty()
                             ? QStringLiteral("是否确认要执行删除操作？删除后将不可恢复！！！")
                             : message;
    return AskYesNo(parent, text);
}

void FailInput(const QString& message, QWidget* control) {
    if (control && control->isVisible() && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
    if (message.trimmed().isEmpty())
        throw SilentAbort();
    throw AppError(message);
}

namespace {

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The next visible column after `column` in visual order, or -1 from the last one.
int NextVisibleColumn(const QTableView* grid, int column) {
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = header->visualIndex(column) + 1; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical))
            return logical;
    }
    return -1;
}

int FirstVisibleColumn(const QTableView* grid) {
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical))
            return logical;
    }
    return -1;
}

bool IsMultiLineText(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        if (qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o))
            return true;
    }
    return false;
}

bool Inside(const QWidget* window, const QObject* object) {
    const auto* w = static_cast<const QWidget*>(object);
    return w == window || window->isAncestorOf(w);
}

// The input field a widget belongs to: a drop-down, number box or list/grid holds its own
// line edit, scroll bars and cell editors; otherwise the widget itself.
QWidget* FieldOf(QWidget* window, QWidget* widget) {
    QWidget* field = widget;
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QAbstractItemView*>(w))
            field = w;
    }
    return field;
}

// Where Enter may move to: a visible, enabled text box, drop-down, number or date box, or
// grid that takes the focus by Tab. Buttons of every kind are passed over, and so are
// read-only text boxes.
bool IsInputField(QWidget* window, QWidget* w) {
    if (!Inside(window, w) || !w->isVisible() || !w->isEnabled() ||
        (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return !edit->isReadOnly();
    return qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           (qobject_cast<QTextEdit*>(w) && !static_cast<QTextEdit*>(w)->isReadOnly());
}

// The input fields of the window in reading order: rows from top to bottom (fields whose
// middles lie within the first field of a row share that row), each row from left to right.
QList<QWidget*> FieldsInReadingOrder(QWidget* window) {
    struct Placed {
        QWidget* field;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (FieldOf(window, w) == w && IsInputField(window, w))
            placed.append({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.top() < b.rect.top(); });
    QList<QWidget*> order;
    for (qsizetype i = 0; i < placed.size();) {
        const QRect first = placed[i].rect;
        qsizetype end = i + 1;
        while (end < placed.size() && placed[end].rect.center().y() <= first.bottom())
            ++end;
        QList<Placed> row = placed.mid(i, end - i);
        std::stable_sort(row.begin(), row.end(),
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (const Placed& p : row)
            order << p.field;
        i = end;
    }
    return order;
}

class EnterAsTabFilter : public QObject {
  public:
    EnterAsTabFilter(QWidget* window) : QObject(window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Multi-line text keeps Enter for its line breaks.
        // The window may itself sit inside another (an MDI child), so "inside" means a
        // descendant, not the same top-level window.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType() && Inside(window_, watched) &&
            !IsMultiLineText(watched)) {
            return EnterAsTab(window_, static_cast<QKeyEvent*>(event));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

}  // namespace

bool EnterAsTab(QWidget* window, QKeyEvent* event) {
    if (!window || !event || !IsEnterKey(event) || event->modifiers() & ~Qt::KeypadModifier)
        return false;
    QWidget* focused = window->focusWidget();
    // The cell editor of a grid has the focus while a cell is edited: the grid is its parent.
    QTableView* grid = nullptr;
    for (QWidget* w = focused; w && w != window; w = w->parentWidget()) {
        if ((grid = qobject_cast<QTableView*>(w)))
            break;
    }
    if (grid && grid->model()) {
        QModelIndex current = grid->currentIndex();
        if (!current.isValid())
            current = grid->model()->index(0, FirstVisibleColumn(grid));
        // Moving the current cell commits and closes an open cell editor.
        int row = current.row();
        int column = NextVisibleColumn(grid, current.column());
        if (column < 0) {
            column = FirstVisibleColumn(grid);
            if (row + 1 < grid->model()->rowCount()) {
                ++row;
            } else {
                // The last cell of the grid stays where it is; what was typed in it is taken
                // over, and a grid that offers enterPastLastCell() (a book storing the row
                // being edited) is told.
                if (focused != grid && grid->viewport()->isAncestorOf(focused)) {
                    QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, focused));
                    QMetaObject::invokeMethod(
                        grid, "closeEditor", Q_ARG(QWidget*, focused),
                        Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
                }
                if (grid->metaObject()->indexOfSlot("enterPastLastCell()") >= 0)
                    QMetaObject::invokeMethod(grid, "enterPastLastCell");
                return true;
            }
        }
        const QModelIndex next = grid->model()->index(row, column);
        if (next.isValid()) {
            grid->setCurrentIndex(next);
            grid->scrollTo(next);
        }
        return true;
    }
    if (!focused || qobject_cast<QAbstractButton*>(focused))
        return false;  // a focused button keeps Enter (a dialog's default button, say)
    // The next input field in reading order. From the last one a dialog's default button
    // takes Enter; other windows start again at the first field.
    const QList<QWidget*> fields = FieldsInReadingOrder(window);
    const qsizetype at = fields.indexOf(FieldOf(window, focused));
    QWidget* next = nullptr;
    if (at >= 0 && at + 1 < fields.size())
        next = fields[at + 1];
    else if (!qobject_cast<QDialog*>(window) && !fields.isEmpty())
        next = fields.first();
    if (!next)
        return false;
    next->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(next))
        edit->selectAll();
    return true;
}

void InstallEnterAsTab(QWidget* window) {
    // The filter sits on the application and acts only on key presses inside this window,
    // so controls added later are covered too.
    qApp->installEventFilter(new EnterAsTabFilter(window));
}

KeyedComboBox::KeyedComboBox(QWidget* parent) : QComboBox(parent) {}

void KeyedComboBox::setItems(const QStringList& displayItems, const QStringList& keyItems) {
    const QSignalBlocker block(this);
    clear();
    addItems(displayItems);
    keyItems_ = keyItems;
    setCurrentIndex(-1);
}

void KeyedComboBox::showPopup() {
    emit popupAboutToShow();
    QComboBox::showPopup();
}

QStringList KeyedComboBox::displayItems() const {
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void FillComboFromTable(KeyedComboBox* combo, const QString& displayColumn, const QString& keyColumn,
                        const QString& defaultFlagColumn, int defaultPosition, const QString& extraCondition,
                        const QString& table, const QVariantList& values) {
    QString columns = displayColumn;
    QString order;
    const bool withKey = !keyColumn.trimmed().isEmpty();
    int keyField = 0;
    if (withKey && keyColumn.toUpper() != displayColumn.toUpper()) {
        columns += u',' + keyColumn;
        order = QStringLiteral(" order by ") + keyColumn;
        keyField = 1;
    }
    int flagField = -1;
    if (!defaultFlagColumn.trimmed().isEmpty()) {
        flagField = keyField + 1;
        columns += u',' + defaultFlagColumn;
    }
    combo->setItems({}, {});
    QSqlQuery q = storage::OpenParamSql(QStringLiteral("select ") + columns + QStringLiteral(" from ") +
                                            table + QStringLiteral(" where 1=1 ") + extraCondition + order,
                                        values);
    QStringList display;
    QStringList keys;
    QString defaultText;
    bool haveDefault = false;
    while (q.next()) {
        const QString shown = q.value(0).toString();
        if (shown.trimmed().isEmpty())
            continue;
        display << shown;
        if (withKey)
            keys << q.value(keyField).toString();
        if (flagField >= 0) {
            const QString flag = q.value(flagField).toString();
            if (flag == QLatin1String("1") || flag.toLower() == QLatin1String("true")) {
                defaultText = shown;
                haveDefault = true;
            }
        }
    }
    combo->setItems(display, keys);
    if (flagField >= 0 && haveDefault)
        combo->setCurrentIndex(static_cast<int>(display.indexOf(defaultText)));
    else if (defaultPosition >= 0 && defaultPosition < display.size())
        combo->setCurrentIndex(defaultPosition);
}

QString ComboValue(const QComboBox* combo, const QString& selector, const QString& defaultValue) {
    const int index = combo->currentIndex();
    if (index < 0 || combo->currentText().trimmed().isEmpty())
        return defaultValue;
    if (selector == QLatin1String("k")) {
        const auto* keyed = qobject_cast<const KeyedComboBox*>(combo);
        if (!keyed || index >= keyed->keyItems().size())
            return defaultValue;
        return keyed->keyItems().at(index);
    }
    if (selector == QLatin1String("v"))
        return combo->itemText(index);
    return {};
}

void InstallFontSubstitutions() {
    tovana::InstallFontSubstitutions();
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

TfrmBase::TfrmBase(QWidget* parent) : QDialog(parent) {
    QFont f(QStringLiteral("新宋体"));
    f.setPixelSize(14);
    setFont(f);
    InstallEnterAsTab(this);
}

void TfrmBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

TfrmMDIChildBase::TfrmMDIChildBase(QWidget* parent) : QWidget(parent) {
    QFont f(QStringLiteral("新宋体"));
    f.setPixelSize(14);
    setFont(f);
    setAttribute(Qt::WA_DeleteOnClose);
}

QMdiSubWindow* TfrmMDIChildBase::showIn(QMdiArea* area) {
    QMdiSubWindow* sub = area->addSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    return sub;
}

}  // namespace tovana::ui
