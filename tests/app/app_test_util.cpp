#include "app_test_util.h"

namespace tovana::test {

BoxRecorder::BoxRecorder() {
    ui::SetBoxResponder([this](const ui::BoxRequest& r) {
        boxes_ << r;
        if (!answers_.isEmpty())
            return answers_.dequeue();
        return (r.buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
    });
}

BoxRecorder::~BoxRecorder() {
    ui::SetBoxResponder({});
}

FileChooser::FileChooser() {
    ui::SetFileResponder([this](const ui::FileRequest& r) {
        requests_ << r;
        return answers_.isEmpty() ? QString() : answers_.dequeue();
    });
}

FileChooser::~FileChooser() {
    ui::SetFileResponder({});
}

}  // namespace tovana::test
