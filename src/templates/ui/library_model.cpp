/*
 * Presents the template library rows as a four-column table and keeps at most one row in editing
 * at a time. LibraryModel holds the rows loaded from a data set, a map from company ID to name,
 * and a mode with the index of the row being edited. setData and flags consult that mode so that
 * only the edited row changes. cancelEdit restores the copy taken by beginEdit or drops an
 * inserted row. LibraryDelegate supplies the company drop-down and the name editor and remembers
 * the open editor, which LibraryGrid uses to commit or discard pending typing from outside.
 */
#include "templates/ui/library_model.h"

#include <QColor>
#include <QHeaderView>
#include <QLineEdit>

#include "app/ui/window_ops.h"

namespace tovana::templates::ui {

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

// Replaces every row inside a model reset, so views drop their indexes. Whatever was being edited
// is left: the mode returns to Browse and modeChanged fires after the reset ends. A missing value
// converts to 0 or empty, and any nonzero FHide counts as hidden.
void LibraryModel::load(const storage::DataSet& ds) {
    beginResetModel();
    rows_.clear();
    for (int r = 0; r < ds.rowCount(); ++r) {
        LibraryRow row;
        row.id = ds.value(r, QStringLiteral("ID")).toLongLong();
        row.name = ds.value(r, QStringLiteral("FName")).toString();
        row.expressComp = ds.value(r, QStringLiteral("ExpressComp")).toInt();
        row.isDefault = ds.value(r, QStringLiteral("isDefault")).toInt();
        row.hide = ds.value(r, QStringLiteral("FHide")).toInt() != 0;
        rows_ << row;
    }
    mode_ = Mode::Browse;
    editRow_ = -1;
    endResetModel();
    emit modeChanged();
}

// Only the Company column is signalled, to refresh the shown names. With duplicate IDs the hash
// keeps the last name, while the list keeps both entries for the drop-down.
void LibraryModel::setCompanies(const QList<QPair<int, QString>>& companies) {
    companies_ = companies;
    companyNames_.clear();
    for (const auto& c : companies)
        companyNames_.insert(c.first, c.second);
    if (!rows_.isEmpty())
        emit dataChanged(index(0, Company), index(rowCount() - 1, Company));
}

// Linear search returning the first matching row, or -1; an id of 0 matches a freshly inserted
// row.
int LibraryModel::rowOf(qint64 id) const {
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id)
            return r;
    return -1;
}

void LibraryModel::beginEdit(int row) {
    // Ignored while any row is in editing or for an out-of-range row, so saved_, the copy that
    // cancelEdit restores, is never overwritten midway.
    if (mode_ != Mode::Browse || row < 0 || row >= rows_.size())
        return;
    saved_ = rows_[row];
    editRow_ = row;
    mode_ = Mode::Edit;
    emit modeChanged();
}

int LibraryModel::beginInsert() {
    // While a row is already in editing, nothing is appended and that row is returned.
    if (mode_ != Mode::Browse)
        return editRow_;
    const int r = static_cast<int>(rows_.size());
    beginInsertRows({}, r, r);
    // A new row has id 0, an empty name and company 0; editedEntry passes these on, with id 0.
    rows_ << LibraryRow();
    endInsertRows();
    editRow_ = r;
    mode_ = Mode::Insert;
    emit modeChanged();
    return r;
}

LibraryEntry LibraryModel::editedEntry() const {
    // Gives a default entry when nothing is being edited; isDefault is not part of the entry.
    if (editRow_ < 0 || editRow_ >= rows_.size())
        return {};
    const LibraryRow& r = rows_[editRow_];
    return {r.id, r.name, r.expressComp, r.hide};
}

void LibraryModel::cancelEdit() {
    // Relies on editRow_ being set whenever the mode is not Browse; in Browse only modeChanged is
    // emitted.
    if (mode_ == Mode::Insert) {
        beginRemoveRows({}, editRow_, editRow_);
        rows_.removeAt(editRow_);
        endRemoveRows();
    } else if (mode_ == Mode::Edit) {
        rows_[editRow_] = saved_;
        emit dataChanged(index(editRow_, 0), index(editRow_, ColumnCount - 1));
    }
    mode_ = Mode::Browse;
    editRow_ = -1;
    emit modeChanged();
}

int LibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    // Unhandled roles and columns give an empty QVariant. The Default column has no EditRole
    // value, which keeps it read only.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const LibraryRow& r = rows_[index.row()];
    switch (index.column()) {
        case Name:
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return r.name;
            break;
        case Company:
            if (role == Qt::DisplayRole)
                return companyNames_.value(r.expressComp);
            if (role == Qt::EditRole)
                return r.expressComp;
            break;
        case Default:
            if (role == Qt::DisplayRole)
                return r.isDefault == 1 ? QStringLiteral("是") : QStringLiteral("否");
            if (role == Qt::BackgroundRole)
                return QColor(0xFF, 0xF4, 0xD6);
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
            break;
        case Hide:
            if (role == Qt::CheckStateRole)
                return r.hide ? Qt::Checked : Qt::Unchecked;
            break;
        default:
            break;
    }
    return {};
}

bool LibraryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rows_.size())
        return false;
    const int row = index.row();
    // A value equal to the current one returns true without opening the row, so committing an
    // unchanged name keeps the model browsing.
    if (data(index, role) == value)
        return true;
    // Typing into a browsed row opens it; another row than the one edited stays as it is.
    if (mode_ == Mode::Browse)
        beginEdit(row);
    // In Browse the row has just been opened and passes; in Edit or Insert a different row is
    // refused.
    if (row != editRow_)
        return false;
    LibraryRow& r = rows_[row];
    if (index.column() == Name && role == Qt::EditRole) {
        r.name = value.toString();
    } else if (index.column() == Company && role == Qt::EditRole) {
        r.expressComp = value.toInt();
    } else if (index.column() == Hide && role == Qt::CheckStateRole) {
        // Only Qt::Checked sets hide; PartiallyChecked counts as not hidden.
        r.hide = value.toInt() == Qt::Checked;
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // In Browse every row is editable, because typing opens the row through setData; while a row
    // is in editing, only that row is.
    const bool editable = mode_ == Mode::Browse || index.row() == editRow_;
    if (editable && (index.column() == Name || index.column() == Company))
        f |= Qt::ItemIsEditable;
    if (index.column() == Hide)
        f |= editable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags;
    return f;
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and non-display roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
        case Name:
            return QStringLiteral("快递面单");
        case Company:
            return QStringLiteral("所属快递公司");
        case Default:
            return QStringLiteral("默认");
        case Hide:
            return QStringLiteral("隐藏");
        default:
            return {};
    }
}

QWidget* LibraryDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    // The combo is filled in the model's company order, with the IDs as string keys; the index's
    // model is assumed to be a LibraryModel.
    if (index.column() == LibraryModel::Company) {
        auto* combo = new tovana::ui::KeyedComboBox(parent);
        const auto* model = qobject_cast<const LibraryModel*>(index.model());
        QStringList names, keys;
        for (const auto& c : model->companies()) {
            names << c.second;
            keys << QString::number(c.first);
        }
        combo->setItems(names, keys);
        // editor_ is a QPointer, so it reads as null once the widget has been deleted.
        editor_ = combo;
        return combo;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == LibraryModel::Name)
        line->setMaxLength(50);
    editor_ = editor;
    return editor;
}

void LibraryDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Cleared only when the remembered editor is the one destroyed, so destroying an older editor
    // does not hide a newer one that is open.
    if (editor_ == editor)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void LibraryDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<tovana::ui::KeyedComboBox*>(editor)) {
        // Selects the key matching the cell's company ID; an ID not in the list gives -1 and
        // leaves nothing selected.
        combo->setCurrentIndex(combo->keyItems().indexOf(QString::number(index.data(Qt::EditRole).toInt())));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void LibraryDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const {
    if (auto* combo = qobject_cast<tovana::ui::KeyedComboBox*>(editor)) {
        const int i = combo->currentIndex();
        // With nothing selected, nothing is written and the cell keeps its company.
        if (i >= 0 && i < combo->keyItems().size())
            model->setData(index, combo->keyItems()[i].toInt(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

LibraryGrid::LibraryGrid(QWidget* parent) : QTableView(parent), delegate_(new LibraryDelegate(this)) {
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing start a cell editor, and its commit then opens the row through
    // setData.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(22);
    // No row numbers: the footer row lines up with the columns.
    verticalHeader()->hide();
}

QWidget* LibraryGrid::openEditor() const {
    return delegate_->openEditor();
}

void LibraryGrid::commitPending() {
    // Writes the editor's text to the model before closing it, so a save run right afterwards
    // includes the last typing; on a browsed row this opens the row for editing.
    if (QWidget* editor = openEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void LibraryGrid::discardPending() {
    if (QWidget* editor = openEditor())
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

}  // namespace tovana::templates::ui
