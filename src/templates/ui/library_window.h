#pragma once
// "快递面单管理" (TfrmEPFList): the template library. The list of qh_EPFList with its
// navigator (add, delete, edit, save, cancel), "导入" of template files and a context menu
// with "设为默认", "复制" and "导出". The bill window opens it and, when listChanged() is
// set after it closed, re-reads its template choices.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <functional>
#include <optional>

#include "app/ui/navigator.h"
#include "app/ui/window_ops.h"
#include "templates/ui/library_model.h"

namespace tovana::ui {
class GridFooter;
}

namespace tovana::templates::ui {

class TfrmEPFList : public tovana::ui::TfrmBase {
    Q_OBJECT
  public:
    explicit TfrmEPFList(QWidget* parent = nullptr);

    // Set whenever a row was added, changed, copied, imported or deleted.
    bool listChanged() const { return listChanged_; }

    // Asks for the name of a copy; nothing means cancel. The default is an input box
    // titled "复制" (tests answer it instead).
    using AskName = std::function<std::optional<QString>(QWidget* parent)>;
    void setAskName(AskName ask) { askName_ = std::move(ask); }
    // Asks which express company an imported template belongs to (ID and shipName of each,
    // in drop-down order); nothing means the seller chooses later. The default is a drop-down
    // box titled "导入" (tests answer it instead).
    using AskCompany = std::function<std::optional<int>(QWidget* parent, const QString& templateName,
                                                        const QList<QPair<int, QString>>& companies)>;
    void setAskCompany(AskCompany ask) { askCompany_ = std::move(ask); }

    // The commands. They raise their errors to the caller; the buttons and menu entries run
    // them through the error reporter.
    void add();
    void edit();
    void post();
    void cancel();
    void remove();
    void setDefault();
    void copy();
    void exportTemplate();
    void importTemplate();
    void design();
    // Closing saves a row being edited first; a refused row keeps the window open.
    void reject() override;

    QTableView* grid() const { return grid_; }
    LibraryModel* model() const { return model_; }
    tovana::ui::NavigatorBar* navigator() const { return navigator_; }
    QMenu* contextMenu() const { return menu_; }
    QAction* actSetDefault() const { return nSetDefault_; }
    QAction* actCopy() const { return nCopy_; }
    QAction* actExport() const { return nExport_; }
    QPushButton* btnImport() const { return btnImport_; }
    QPushButton* btnDesign() const { return btnDesign_; }
    QString footerText() const;
    // The ID of the current row, 0 when there is none or it is not stored yet.
    qint64 currentId() const;

  signals:
    // The designer should open the template of that code ("express_sign_user_" + ID).
    void designRequested(const QString& templateCode);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void reload(qint64 locateId);
    void updateActions();
    void onCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    bool leaveEditing();
    void run(const std::function<void()>& action);

    tovana::ui::NavigatorBar* navigator_;
    QPushButton *btnClose_, *btnImport_, *btnDesign_;
    LibraryGrid* grid_;
    LibraryModel* model_;
    tovana::ui::GridFooter* footer_;
    QMenu* menu_;
    QAction *nSetDefault_, *nCopy_, *nExport_;
    AskName askName_;
    AskCompany askCompany_;
    bool listChanged_ = false;
    bool reverting_ = false;
};

// Opens the window modally; true when the list changed. `design` opens the designer for a
// template code (the design button is shown only with it).
bool OpenTemplateLibrary(QWidget* parent, const std::function<void(const QString&)>& design = {});

}  // namespace tovana::templates::ui
