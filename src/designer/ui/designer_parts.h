#pragma once
// The designer window's parts: the tool bar and the left panel (new-element menu, delete,
// the print-item boxes). They only build their controls; the window wires them.
#include <QHash>
#include <QWidget>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QToolButton;
class QUndoStack;

namespace tovana::designer::ui {

class DesignerToolBar : public QWidget {
    Q_OBJECT
  public:
    DesignerToolBar(QUndoStack* undo, QWidget* parent = nullptr);

    QToolButton *btnClose, *btnSave, *btnPreview, *btnPage, *btnBackground;
    QToolButton *udUp, *udDown, *udLeft, *udRight;  // udTB and udLR
    QToolButton *btnProps, *btnFont;
    QToolButton *btnAlignLeft, *btnAlignCenter, *btnAlignRight;
    QButtonGroup* alignGroup;
    QToolButton *btnBold, *btnItalic, *btnUnderline;
    QToolButton *btnUndo, *btnRedo;
    QComboBox* zoomBox;
    QMenu* backgroundMenu;
    QAction *actLoadBg, *actClearBg, *actShowBg, *actHideBg, *actOpenFolder, *actBgHelp;

    // Zoom steps of the box, in per cent.
    static const QList<int>& ZoomSteps();
};

class PrintItemsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit PrintItemsPanel(const QStringList& headerItems, QWidget* parent = nullptr);

    QToolButton *btnNew, *btnDelete;
    QMenu* newMenu;
    QAction *actNewLabel, *actNewBarcode, *actNewQrCode, *actNewGrid, *actNewPicture;
    QGroupBox* itemsBox;
    // The box of each item name (captioned with it).
    QList<QCheckBox*> boxes;
    QCheckBox* box(const QString& item) const;
    // Ticks or clears the box of `item` without running its click action.
    void setTicked(const QString& item, bool ticked);
};

}  // namespace tovana::designer::ui
