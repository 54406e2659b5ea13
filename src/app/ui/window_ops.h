#pragma once
// Operations every window shares: the deletion question, refusing an input, Enter as Tab,
// the keyed drop-down and its filling from a table, fonts and window bases.
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

namespace tovana::ui {

// Shows the message (or, when blank, "是否确认要执行删除操作？删除后将不可恢复！！！") with
// the caption "询问", question icon, Yes/No; true for Yes.
bool ConfirmDelete(QWidget* parent, const QString& message = {});

// Puts the focus on the control, then raises AppError with the message, or SilentAbort
// when the message is blank.
[[noreturn]] void FailInput(const QString& message, QWidget* control);

// Enter moves on: inside a grid to the next column, from the last column to the first
// column of the next row; elsewhere to the next input field of the window in reading order
// (rows top to bottom, each left to right), passing over buttons. From the last field a
// dialog leaves Enter to its default button; other windows go back to the first field.
// A focused button keeps Enter. True when the key was Enter and was handled.
bool EnterAsTab(QWidget* window, QKeyEvent* event);
// Makes Enter behave so in every control of the window.
void InstallEnterAsTab(QWidget* window);

// A drop-down list keeping, for each shown text, a key text at the same position.
class KeyedComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit KeyedComboBox(QWidget* parent = nullptr);
    void setItems(const QStringList& displayItems, const QStringList& keyItems);
    QStringList displayItems() const;
    const QStringList& keyItems() const { return keyItems_; }
    void showPopup() override;

  signals:
    // The list is about to open: whoever fills it reads the choices again now (another
    // station may have changed them).
    void popupAboutToShow();

  private:
    QStringList keyItems_;
};

// Fills the drop-down from `table`: display column, optional key column (order by it when
// it differs from the display column), optional default-flag column ("1" or "true" marks
// the default row). Rows with a blank display value are left out of both lists. Selects
// the default row, else `defaultPosition` when it is within the list. The extra condition
// ("and ..." with "?" markers for `values`) narrows the rows; column and table names are
// the program's own.
void FillComboFromTable(KeyedComboBox* combo, const QString& displayColumn, const QString& keyColumn,
                        const QString& defaultFlagColumn, int defaultPosition, const QString& extraCondition,
                        const QString& table, const QVariantList& values = {});

// "k": the key item, "v": the display item at the selected position; the default when
// nothing is selected or the shown text is blank; any other selector gives "".
QString ComboValue(const QComboBox* combo, const QString& selector, const QString& defaultValue = {});

// Maps the font names the program's windows and templates use ("宋体", "新宋体", "黑体",
// ...) to the CJK fonts installed here. Called once at start.
void InstallFontSubstitutions();

// Base of the dialogs and tool windows: font "新宋体" 14 px, centred on the screen, Enter
// moving through the input fields.
class TfrmBase : public QDialog {
    Q_OBJECT
  public:
    explicit TfrmBase(QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
};

// Base of MDI children: shown maximized, destroyed when closed.
class TfrmMDIChildBase : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMDIChildBase(QWidget* parent = nullptr);
    // Adds the window to the MDI area and shows it maximized.
    QMdiSubWindow* showIn(QMdiArea* area);
    // Asked before the main window closes (and destroys its children): false keeps the
    // program open (the user cancelled, or what the window holds could not be saved).
    virtual bool queryClose() { return true; }
};

// Moves a window to the middle of its screen.
void CentreOnScreen(QWidget* window);

}  // namespace tovana::ui
