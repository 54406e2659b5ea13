#pragma once
// The template designer window (TfrmFmtDsn): tool bar, the left panel with the new-element
// menu and the print-item boxes, rulers in millimetres and the canvas. It edits a
// TemplateDocument; every change is one undoable step, and the undo stack's clean state
// is the window's "modified" flag.
#include <QDialog>
#include <QPointer>

#include "designer/template_document.h"
#include "print/print_job.h"
#include "templates/template_model.h"

class QActionGroup;
class QComboBox;
class QMenu;
class QScrollArea;

namespace tovana::designer {
class BackgroundFetch;
}

namespace tovana::designer::ui {

class DesignCanvas;
class DesignerToolBar;
class PrintItemsPanel;
class Ruler;

// What the designer is opened with besides the template.
struct DesignerContext {
    QStringList headerItems;  // names of the bill's header data items (print-item boxes)
    QStringList detailItems;  // display labels of the goods-line fields
    QString imagesFolder;     // where background pictures live
    QString templateName;     // the name the seller knows the template by (the title shows it)
    QString sysParIni;        // the data folder's settings: whether this station prints into PDF files
};

class DesignerWindow : public QDialog {
    Q_OBJECT
  public:
    // Opens the template as it was read (ReadTemplate raises before any window exists).
    DesignerWindow(templates::Template tpl, DesignerContext context, QWidget* parent = nullptr);
    ~DesignerWindow() override;

    TemplateDocument* document() { return doc_; }
    DesignCanvas* canvas() { return canvas_; }
    QScrollArea* scrollArea() { return scroll_; }
    Ruler* horizontalRuler() { return ruleH_; }
    Ruler* verticalRuler() { return ruleV_; }
    DesignerToolBar* toolBar() { return toolBar_; }
    PrintItemsPanel* itemsPanel() { return items_; }

    // The operations behind the buttons, menus and keys.
    bool save();  // true when stored
    void preview();
    void nudge(int dx, int dy);
    void deleteSelection();
    void copySelection();
    void paste();
    void newElement(int kind);  // 0 label, 1 barcode, 2 grid, 3 picture, 4 QR code
    void setZoom(double zoom);
    void loadBackground(const QString& file);
    void clearBackground();
    void setTextAlignment(int alignment);
    void setFontStyle(int bit, bool on);
    void alignSelection(int horizontal, int vertical);
    void distributeSelection(int height, int width, int chain);
    const QList<templates::TextLabel>& copyList() const { return copyList_; }

    // The property dialogs by selection kind, the font dialog, 对齐 and 分布 (each confirmed
    // dialog is one step).
    void editProperties();
    void chooseFont();
    void chooseAlignment();
    void chooseDistribution();
    void pageSetup();
    void backgroundHelp();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Esc, 退出 and the window's close button: the save question when modified.
    void reject() override;

  private:
    void buildLayout();
    // The arrow keys nudge the selection; true when the key was used.
    bool nudgeByKey(QKeyEvent* event);
    void connectActions();
    void onChanged(Changes what, const QList<int>& ids);
    void updateToolState();
    void syncRulers();
    void showContextMenu(QPoint globalPos);
    void showBackground();
    QSize paperSize() const;
    void addLabelForItem(const QString& item);
    void removeLabelForItem(const QString& item);
    void setSaveEnabled();

    DesignerContext context_;
    TemplateDocument* doc_;
    DesignerToolBar* toolBar_ = nullptr;
    PrintItemsPanel* items_ = nullptr;
    Ruler* ruleH_ = nullptr;
    Ruler* ruleV_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    DesignCanvas* canvas_ = nullptr;
    QList<templates::TextLabel> copyList_;
    QPointer<BackgroundFetch> fetch_;
    bool closing_ = false;
};

// Reads the template and shows the designer modally (window title "青禾软件打印系统[NAME]" with
// the template's name, or its code when it has none).
// Read errors are raised before any window is shown.
void OpenDesigner(QWidget* parent, const QString& templateCode, const DesignerContext& context);

// The context of a print job's design request: its data items and the data folder's images
// folder `imagesFolder`.
DesignerContext ContextFor(const print::DesignRequest& request, const QString& imagesFolder,
                           const QString& sysParIni = {});

// Opens the designer for a print job in design mode (print::JobWindows::design, behind the
// bill window's "设置" buttons), over the active window; background pictures live in
// `imagesFolder`.
void OpenDesignerFor(const print::DesignRequest& request, const QString& imagesFolder,
                     const QString& sysParIni = {});

}  // namespace tovana::designer::ui
