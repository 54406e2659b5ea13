#pragma once
// The template being designed: the template, the selection (element ids in the order they
// were selected) and the undo stack. Every change goes through a command on the stack, so
// that every step can be undone; the stack's clean state is "nothing to save".
#include <QList>
#include <QObject>
#include <QUndoStack>

#include <functional>

#include "templates/template_model.h"

namespace tovana::designer {

// What a change touched; the change signal names it.
enum class Change {
    Elements = 0x1,   // values of elements (the ids passed along), or the element list
    Order = 0x2,      // elements added or removed
    Selection = 0x4,  // the selected ids
    Page = 0x8,       // template-level values: margins, copies, paper, background picture
};
Q_DECLARE_FLAGS(Changes, Change)

class TemplateDocument : public QObject {
    Q_OBJECT
  public:
    explicit TemplateDocument(templates::Template tpl, QObject* parent = nullptr);

    const templates::Template& tpl() const { return tpl_; }
    QUndoStack* undoStack() { return &undo_; }
    // Unsaved changes exist (the stack is away from its clean state).
    bool isModified() const { return !undo_.isClean(); }
    // After a successful save: the printer and paper as they are now are the saved ones.
    void markSaved() {
        undo_.setClean();
        savedPaper_ = writtenPaper_;
    }
    // The changes are discarded (the designer closes without saving): the printer and paper,
    // written when they changed, are written back as they were saved. A writer that raises
    // passes its error on.
    void discardPaperChanges();

    // The element with this id, or null.
    const templates::Element* element(int id) const;
    // The values of these elements, in the order of the ids (unknown ids are left out).
    QList<templates::Element> elements(const QList<int>& ids) const;

    // The selection: element ids in selection order. A grid is only ever selected alone.
    const QList<int>& selection() const { return selection_; }
    void setSelection(const QList<int>& ids);
    void clearSelection() { setSelection({}); }
    // The selected grid's id, or 0.
    int selectedGrid() const;
    // The selected elements that are not grids, in selection order.
    QList<templates::Element> selectedElements() const;

    // Replaces the values of the elements that bear the ids of `values` (their positions in
    // the stacking order stay). Pushes one step named `text`; successive calls with the same
    // non-zero `mergeKey` on the same elements make one step (a drag).
    void replaceElements(const QString& text, const QList<templates::Element>& values, int mergeKey = 0);
    // Adds elements on top of the others; an element without id gets a new one. Returns the
    // ids, and selects them.
    QList<int> addElements(const QString& text, QList<templates::Element> elements);
    // Removes the elements with these ids, and clears the selection.
    void removeElements(const QString& text, const QList<int>& ids);
    // Replaces the template-level values (everything but the elements): margins, copies,
    // background picture and the printer and paper. Page setup is one such step.
    void setPage(const QString& text, const templates::Template& page);

    // Where the printer and paper go the moment they change. Print jobs read them from there,
    // so they are written at once, outside the template's save, and again whenever undo or
    // redo changes them. A writer that raises leaves the document as it was.
    using PaperWriter = std::function<void(const QString& code, const templates::PageSetup& paper)>;
    void setPaperWriter(PaperWriter writer) { paperWriter_ = std::move(writer); }

    // A new merge key for one drag.
    int newMergeKey() { return ++lastMergeKey_; }

  signals:
    // One signal for every change; `ids` names the elements whose values changed (empty:
    // possibly all).
    void changed(tovana::designer::Changes what, const QList<int>& ids);

  private:
    friend class ReplaceElementsCommand;
    friend class AddRemoveCommand;
    friend class PageCommand;
    void applyValues(const QList<templates::Element>& values);
    void insertElements(const QList<QPair<qsizetype, templates::Element>>& at);
    void takeElements(const QList<int>& ids);
    void applyPage(const templates::Template& page);
    void writePaper(const templates::PageSetup& paper);

    templates::Template tpl_;
    QList<int> selection_;
    QUndoStack undo_;
    int lastMergeKey_ = 0;
    PaperWriter paperWriter_;
    templates::PageSetup writtenPaper_;  // the printer and paper as they are stored
    templates::PageSetup savedPaper_;    // as they were opened or last saved
};

}  // namespace tovana::designer

Q_DECLARE_OPERATORS_FOR_FLAGS(tovana::designer::Changes)
