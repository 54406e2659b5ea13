#pragma once
// The backup dialog "数据备份与恢复": saves the database with a description into an archive,
// or opens an archive and puts its database in place of the current one.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

#include "app/ui/window_ops.h"
#include "backup/data_backup.h"

namespace tovana::app {

class TFrmBakRes : public ui::TfrmBase {
    Q_OBJECT
  public:
    enum class Mode { Backup, Restore };

    // `requestRestart` ends the program so that it starts again (after a restore).
    // `paths`: the data folder whose database is backed up or restored.
    TFrmBakRes(Mode mode, const AppPaths& paths, std::function<void()> requestRestart,
               QWidget* parent = nullptr);
    ~TFrmBakRes() override;

    Mode mode() const { return mode_; }
    bool restored() const;

    QLabel* LblBakInf;
    QPlainTextEdit* MemoBakInf;
    QPushButton* BtnBakup;
    QPushButton* btnOpen;
    QPushButton* BtnRestor;
    QPushButton* BtnExit;

  private:
    void BtnBakupClick();
    void btnOpenClick();
    void BtnRestorClick();
    QStringList DescriptionLines() const;

    Mode mode_;
    std::unique_ptr<DataBackup> backup_;
    QString dbFileName_;
};

}  // namespace tovana::app
