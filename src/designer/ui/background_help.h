#pragma once
// The notes on background pictures, shown from the designer's background menu.
#include <QDialog>

namespace tovana::designer::ui {

// The background help (TfrmImgBGHelp, "关于背景图片").
class BackgroundHelpDialog : public QDialog {
    Q_OBJECT
  public:
    explicit BackgroundHelpDialog(QWidget* parent = nullptr);
};

void ShowBackgroundHelp(QWidget* parent);

}  // namespace tovana::designer::ui
