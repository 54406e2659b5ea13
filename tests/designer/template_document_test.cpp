#include <gtest/gtest.h>

#include "designer/layout_ops.h"
#include "designer/template_document.h"

namespace tovana::designer {
namespace {

using templates::DataGrid;
using templates::Element;
using templates::Template;
using templates::TextLabel;

Template Sample() {
    Template t;
    t.code = QStringLiteral("EXPRESS_SIGN_USER_1");
    for (int i = 0; i < 3; ++i) {
        TextLabel l;
        l.left = 10 + 40 * i, l.top = 10;
        l.fml = QStringLiteral("item%1").arg(i);
        t.elements << l;
    }
    DataGrid g;
    g.name = QStringLiteral("grid_1");
    g.columns << templates::GridColumn{};
    t.elements << g;
    return t;
}

TEST(TemplateDocument, EveryStepUndoesToTheExactTemplate) {
    TemplateDocument doc(Sample());
    const Template original = doc.tpl();
    QList<Changes> seen;
    QObject::connect(&doc, &TemplateDocument::changed,
                     [&seen](Changes what, const QList<int>&) { seen << what; });
    EXPECT_FALSE(doc.isModified());

    // A drag of two labels over several pointer moves is one step.
    doc.setSelection({1, 2});
    const int key = doc.newMergeKey();
    for (int dx = 1; dx <= 5; ++dx)
        doc.replaceElements(QStringLiteral("移动"), Moved(doc.elements({1, 2}), 1, 0), key);
    EXPECT_EQ(doc.undoStack()->count(), 1);
    EXPECT_EQ(std::get<TextLabel>(*doc.element(1)).left, 15);
    EXPECT_TRUE(doc.isModified());

    // A format change, an added label, a removed grid, a page change.
    QList<Element> bold = doc.elements({3});
    std::get<TextLabel>(bold[0]).font.style |= 1;
    doc.replaceElements(QStringLiteral("粗体"), bold);
    const QList<int> added = doc.addElements(QStringLiteral("新增"), {NewLabel({50, 60})});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], 5);
    EXPECT_EQ(doc.selection(), added);
    doc.removeElements(QStringLiteral("删除"), {4});
    EXPECT_EQ(doc.tpl().FirstGrid(), nullptr);
    Template page = doc.tpl();
    page.leftMargin = 3.5;
    page.backgroundImage = QStringLiteral("img0000001.jpg");
    doc.setPage(QStringLiteral("页面设置"), page);
    EXPECT_EQ(doc.undoStack()->count(), 5);
    const Template edited = doc.tpl();
    EXPECT_EQ(edited.leftMargin, 3.5);
    ASSERT_EQ(edited.elements.size(), 4);

    // Back to the start: exactly the template we began with, and nothing to save.
    while (doc.undoStack()->canUndo())
        doc.undoStack()->undo();
    EXPECT_EQ(doc.tpl(), original);
    EXPECT_FALSE(doc.isModified());
    // And forward again to exactly the edited one.
    while (doc.undoStack()->canRedo())
        doc.undoStack()->redo();
    EXPECT_EQ(doc.tpl(), edited);

    doc.markSaved();
    EXPECT_FALSE(doc.isModified());
    doc.undoStack()->undo();
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(seen.contains(Changes(Change::Page)));
    EXPECT_TRUE(seen.contains(Changes(Change::Selection)));
}

// Closing without saving puts back the printer and paper that were written at once.
TEST(TemplateDocument, DiscardingWritesBackTheSavedPaper) {
    TemplateDocument doc(Sample());
    QList<templates::PageSetup> writes;
    doc.setPaperWriter([&](const QString&, const templates::PageSetup& paper) { writes.append(paper); });
    const templates::PageSetup opened = doc.tpl().pageSetup;
    Template page = doc.tpl();
    page.pageSetup.paperWidth = 2300;
    doc.setPage(QStringLiteral("页面设置"), page);
    ASSERT_EQ(writes.size(), 1);
    doc.discardPaperChanges();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes.last(), opened);

    // After a save, the saved paper is the one put back; with nothing changed nothing is written.
    TemplateDocument saved(Sample());
    writes.clear();
    saved.setPaperWriter([&](const QString&, const templates::PageSetup& paper) { writes.append(paper); });
    saved.discardPaperChanges();
    EXPECT_TRUE(writes.isEmpty());
    saved.setPage(QStringLiteral("页面设置"), page);
    saved.markSaved();
    Template other = page;
    other.pageSetup.paperLength = 999;
    saved.setPage(QStringLiteral("页面设置"), other);
    saved.discardPaperChanges();
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes.last(), page.pageSetup);
}

TEST(TemplateDocument, SelectionAndNoOpSteps) {
    TemplateDocument doc(Sample());
    doc.setSelection({1, 99, 2, 1});
    EXPECT_EQ(doc.selection(), (QList<int>{1, 2}));  // unknown and repeated ids dropped
    doc.setSelection({1, 4});
    EXPECT_EQ(doc.selection(), (QList<int>{4}));  // a grid is selected alone
    EXPECT_EQ(doc.selectedGrid(), 4);
    EXPECT_TRUE(doc.selectedElements().isEmpty());

    // Values equal to the current ones push no step; a drag that returns to its start
    // leaves no step behind.
    doc.replaceElements(QStringLiteral("属性"), doc.elements({1, 2}));
    EXPECT_EQ(doc.undoStack()->count(), 0);
    const int key = doc.newMergeKey();
    doc.replaceElements(QStringLiteral("移动"), Moved(doc.elements({1}), 3, 0), key);
    doc.replaceElements(QStringLiteral("移动"), Moved(doc.elements({1}), -3, 0), key);
    EXPECT_EQ(doc.undoStack()->count(), 0);
    EXPECT_FALSE(doc.isModified());

    // Removing selected elements drops them from the selection; undo brings them back selected.
    doc.setSelection({2, 3});
    doc.removeElements(QStringLiteral("删除"), {2, 3});
    EXPECT_TRUE(doc.selection().isEmpty());
    doc.undoStack()->undo();
    EXPECT_EQ(doc.tpl(), TemplateDocument(Sample()).tpl());
    EXPECT_EQ(doc.selection(), (QList<int>{2, 3}));
}

TEST(TemplateDocument, PageSetupWritesThePaperAtOnceAlsoOnUndoAndRedo) {
    TemplateDocument doc(Sample());
    QList<std::pair<QString, templates::PageSetup>> writes;
    bool fail = false;
    doc.setPaperWriter([&](const QString& code, const templates::PageSetup& paper) {
        if (fail)
            throw std::runtime_error("disk full");
        writes.append({code, paper});
    });
    const templates::PageSetup before = doc.tpl().pageSetup;
    Template page = doc.tpl();
    page.pageSetup.paperWidth = 2300;
    page.pageSetup.paperLength = 1270;
    page.pageSetup.landscape = true;
    page.topMargin = 4.5;
    doc.setPage(QStringLiteral("页面设置"), page);
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].first, QStringLiteral("EXPRESS_SIGN_USER_1"));
    EXPECT_EQ(writes[0].second, page.pageSetup);
    EXPECT_EQ(doc.undoStack()->undoText(), QStringLiteral("页面设置"));

    doc.undoStack()->undo();
    EXPECT_EQ(doc.tpl().pageSetup, before);
    EXPECT_EQ(doc.tpl().topMargin, 0);
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[1].second, before);
    doc.undoStack()->redo();
    ASSERT_EQ(writes.size(), 3);
    EXPECT_EQ(writes[2].second, page.pageSetup);

    // A change of the margins alone writes no paper.
    page.topMargin = 6;
    doc.setPage(QStringLiteral("页面设置"), page);
    EXPECT_EQ(writes.size(), 3);

    // A paper that cannot be written is no step: the document stays as it was.
    fail = true;
    const Template now = doc.tpl();
    page.pageSetup.paperWidth = 1000;
    EXPECT_THROW(doc.setPage(QStringLiteral("页面设置"), page), std::runtime_error);
    EXPECT_EQ(doc.tpl(), now);
    EXPECT_EQ(doc.undoStack()->count(), 2);
    doc.undoStack()->undo();  // the margins: no paper to write
    EXPECT_EQ(doc.tpl().topMargin, 4.5);
    const Template margins = doc.tpl();
    EXPECT_THROW(doc.undoStack()->undo(), std::runtime_error);  // this step changed the paper
    EXPECT_EQ(doc.tpl(), margins);
    EXPECT_EQ(doc.undoStack()->index(), 1);
}

}  // namespace
}  // namespace tovana::designer
