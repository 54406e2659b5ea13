/*
 * Assembles the entry tab from the header form, the command rows and the goods grid, all over one
 * bill document. It turns the command signals into actions on that document. Before a bill is
 * replaced (new, step, edit), askToSaveChanges gets the answer; a Yes whose save fails throws and
 * stops the replacement. Each action first commits the grid's open cell editor, so a cell still
 * being edited reaches the document. listChanged tells the window that the bill list needs reading
 * again.
 */
#include "bills/ui/bill_entry_tab.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include "app/ui/message_box.h"
#include "app/ui/window_ops.h"
#include "bills/numbering.h"
#include "bills/ui/bill_entry_form.h"
#include "bills/ui/bill_print_controller.h"
#include "bills/ui/bill_window.h"
#include "bills/ui/goods_line_grid.h"
#include "common/errors.h"
#include "templates/ui/library_window.h"

namespace tovana::bills::ui {

using templates::FormMode;
using tovana::ui::Guarded;

BillEntryTab::BillEntryTab(BillDocument* document, BillPrintController* printer, const QString& imagesFolder,
                           QWidget* window)
    : QWidget(window), window_(window), document_(document), printer_(printer) {
    setObjectName(QStringLiteral("TabEntry"));
    auto* outer = new QVBoxLayout(this);
    form_ = new BillEntryForm(document_, imagesFolder, this);
    commands_ = new BillEntryCommands(document_, this);
    goods_ = new GoodsLineGrid(document_, this);
    outer->addWidget(form_);
    outer->addWidget(commands_);
    outer->addWidget(goods_, 1);
    connectCommands();
}

void BillEntryTab::connectCommands() {
    // Wraps a command that takes no arguments into a slot that runs it through Guarded, with the
    // window as parent. The step and print signals carry arguments, so they are wrapped by hand
    // below.
    const auto guarded = [this](auto command) { return [this, command] { Guarded(command, window_); }; };
    connect(commands_, &BillEntryCommands::newRequested, this, guarded([this] { startNewBill(); }));
    connect(commands_, &BillEntryCommands::saveRequested, this, guarded([this] { saveBill(); }));
    connect(commands_, &BillEntryCommands::stepRequested, this,
            [this](bool next) { Guarded([this, next] { stepToBill(next); }, window_); });
    connect(commands_, &BillEntryCommands::printRequested, this, [this](PrintedForm form, FormMode mode) {
        Guarded([this, form, mode] { printEntry(form, mode); }, window_);
    });
    connect(goods_, &GoodsLineGrid::lineCountChanged, commands_, &BillEntryCommands::setGoodsCount);
    // The template library; after a change the template choices are read again, keeping the
    // chosen template when it is still offered.
    connect(form_, &BillEntryForm::manageRequested, this, guarded([this] {
                // A design started from the library runs in its own Guarded call, so its failure
                // is handled here rather than ending the library command.
                const auto design = [this](const QString& code) {
                    Guarded([&] { printer_->design(code); }, window_);
                };
                if (templates::ui::OpenTemplateLibrary(window_, design))
                    form_->reloadTemplates();
            }));
}

void BillEntryTab::newBill() {
    goods_->commitEditor();
    document_->newBill(form_->senderKey(), form_->templateKey(), QDateTime::currentDateTime());
    // A bill that is not stored yet has no neighbours to step to. saveBill enables the navigation
    // once the bill is inserted.
    commands_->setNavigation(false);
}

void BillEntryTab::startNewBill() {
    if (askToSaveChanges())
        newBill();
}

void BillEntryTab::loadBill(const QString& id) {
    if (id.trimmed().isEmpty()) {
        newBill();
        return;
    }
    goods_->commitEditor();
    // A non-numeric id turns into 0 through toLongLong.
    document_->load(id.trimmed().toLongLong());
}

void BillEntryTab::editBill(qint64 id) {
    if (!askToSaveChanges())
        return;
    loadBill(QString::number(id));
    emit showRequested();
    commands_->setNavigation(true);
}

void BillEntryTab::stepToBill(bool next) {
    if (!askToSaveChanges())
        return;
    // An id of 0 or less means there is no bill in that direction. For example, stepping next from
    // bill 12 may find 15 and load it; if it finds 0, the next button is disabled and bill 12
    // stays.
    const qint64 found = NeighbourBill(document_->billId(), next);
    commands_->setStepResult(next, found > 0);
    if (found > 0)
        loadBill(QString::number(found));
}

void BillEntryTab::saveBill(const std::function<void(qint64 billId)>& alsoInTransaction) {
    goods_->commitEditor();
    WindowQuestions questions(window_, *document_);
    SavedBill saved;
    try {
        saved = document_->save(questions, alsoInTransaction);
    } catch (const EntryRefusedError& refused) {
        // The tab is shown before the failure is reported, so the refused control is visible when
        // it takes the focus.
        if (QWidget* control = form_->controlOf(refused.field())) {
            emit showRequested();
            tovana::ui::FailInput(refused.message(), control);
        }
        // The refusal is raised again, so a caller such as askToSaveChanges or printEntry stops
        // instead of going on with an unsaved bill.
        throw AppError(refused.message());
    }
    if (saved.inserted) {
        emit listChanged();
        commands_->setNavigation(true);
    }
}

bool BillEntryTab::askToSaveChanges() {
    goods_->commitEditor();
    if (!document_->isModified())
        return true;
    QMessageBox::StandardButton answer;
    {
        const BillDocument::QuestionScope asking(*document_);
        answer =
            tovana::ui::ShowBox(window_, QMessageBox::Question, QStringLiteral("询问"),
                                QStringLiteral("当前单据已修改，是否保存？"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    }
    switch (answer) {
        case QMessageBox::Yes:
            saveBill();
            return true;
        case QMessageBox::No:
            return true;
        // Cancel, or closing the box, keeps the current bill.
        default:
            return false;
    }
}

void BillEntryTab::printEntry(PrintedForm form, FormMode mode) {
    // Printing saves the bill first, unless it is stored and unchanged: a reprint neither
    // stores it again nor asks the duplicate-recipient question.
    if (form == PrintedForm::Waybill && mode == FormMode::Print &&
        (document_->billId() <= 0 || document_->isModified()))
        saveBill();
    goods_->commitEditor();
    // listChanged is emitted only when the print controller reports success, for example because
    // the bill was marked printed.
    if (printer_->printEntry(*document_, form, mode, form_->templateKey(), form_->templateCount(),
                             commands_->copiesText()))
        emit listChanged();
}

void BillEntryTab::printWaybill(const QString& templateKey) {
    goods_->commitEditor();
    if (printer_->printWaybill(*document_, FormMode::Print, templateKey))
        emit listChanged();
}

}  // namespace tovana::bills::ui
