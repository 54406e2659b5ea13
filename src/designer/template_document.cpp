/*
 * Holds the designed template, the selection and the undo stack, and defines the three undo
 * commands every edit goes through: replacing element values, adding or removing elements, and
 * replacing template-level page values. Each public edit method builds a before and after state
 * and pushes a command. Pushing runs the command's redo, which reaches the private apply methods
 * through friendship; those change tpl_ and emit changed. Page steps also send the printer and
 * paper through writePaper, which writes only when they differ from what was last written.
 */
#include "designer/template_document.h"

#include <algorithm>

namespace tovana::designer {

using templates::Element;
using templates::ElementId;
using templates::Template;

namespace {

QList<int> IdsOf(const QList<Element>& elements) {
    QList<int> ids;
    ids.reserve(elements.size());
    for (const Element& e : elements)
        ids << ElementId(e);
    return ids;
}

// A copy without elements, so page-level values can be compared and stored apart from the element
// list.
Template PageOf(const Template& tpl) {
    Template page = tpl;
    page.elements.clear();
    return page;
}

}  // namespace

// Replaces element values; merges with the next one of the same drag.
class ReplaceElementsCommand : public QUndoCommand {
  public:
    ReplaceElementsCommand(TemplateDocument* doc, const QString& text, QList<Element> before,
                           QList<Element> after, int mergeKey)
        : QUndoCommand(text),
          doc_(doc),
          before_(std::move(before)),
          after_(std::move(after)),
          mergeKey_(mergeKey) {}

    void undo() override { doc_->applyValues(before_); }
    void redo() override { doc_->applyValues(after_); }
    // Commands without a merge key return -1, which the stack never merges. All keyed commands
    // share id 1, and mergeWith tells drags apart by their key.
    int id() const override { return mergeKey_ ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* o = static_cast<const ReplaceElementsCommand*>(other);
        // Merging needs the same key and the same ids in the same order. For example, a drag step
        // on ids [3,5] merges only with a next step on [3,5].
        if (o->mergeKey_ != mergeKey_ || IdsOf(o->after_) != IdsOf(after_))
            return false;
        after_ = o->after_;
        // A drag that ends where it began leaves a step that changes nothing; marking it obsolete
        // lets the stack drop it.
        setObsolete(after_ == before_);
        return true;
    }

  private:
    TemplateDocument* doc_;
    QList<Element> before_, after_;
    int mergeKey_;
};

// Adds (redo inserts) or removes (redo takes out) elements at their stacking positions.
class AddRemoveCommand : public QUndoCommand {
  public:
    AddRemoveCommand(TemplateDocument* doc, const QString& text, QList<QPair<qsizetype, Element>> at,
                     bool add)
        : QUndoCommand(text), doc_(doc), at_(std::move(at)), add_(add) {
        for (const auto& [index, e] : at_)
            ids_ << ElementId(e);
    }
    void undo() override { add_ ? take() : insert(); }
    void redo() override { add_ ? insert() : take(); }

  private:
    void insert() {
        doc_->insertElements(at_);
        doc_->setSelection(ids_);
    }
    void take() { doc_->takeElements(ids_); }

    TemplateDocument* doc_;
    QList<QPair<qsizetype, Element>> at_;  // ascending positions
    QList<int> ids_;
    bool add_;
};

class PageCommand : public QUndoCommand {
  public:
    PageCommand(TemplateDocument* doc, const QString& text, Template before, Template after)
        : QUndoCommand(text), doc_(doc), before_(std::move(before)), after_(std::move(after)) {}
    void undo() override { doc_->applyPage(before_); }
    void redo() override { doc_->applyPage(after_); }

  private:
    TemplateDocument* doc_;
    Template before_, after_;
};

// writtenPaper_ and savedPaper_ both start as the loaded page setup, so writePaper writes nothing
// until the paper differs from it.
TemplateDocument::TemplateDocument(Template tpl, QObject* parent)
    : QObject(parent), tpl_(std::move(tpl)), writtenPaper_(tpl_.pageSetup), savedPaper_(tpl_.pageSetup) {
    // Elements without an id (a template built in code) get one.
    for (Element& e : tpl_.elements)
        if (ElementId(e) == 0)
            templates::SetElementId(e, tpl_.NextElementId());
}

const Element* TemplateDocument::element(int id) const {
    const qsizetype i = tpl_.IndexOfId(id);
    // The pointer points into tpl_.elements and is valid only until that list changes.
    return i < 0 ? nullptr : &tpl_.elements[i];
}

QList<Element> TemplateDocument::elements(const QList<int>& ids) const {
    QList<Element> out;
    out.reserve(ids.size());
    for (int id : ids)
        if (const Element* e = element(id))
            out << *e;
    return out;
}

void TemplateDocument::setSelection(const QList<int>& ids) {
    QList<int> sel;
    for (int id : ids)
        if (element(id) && !sel.contains(id))
            sel << id;
    // A grid is selected alone: the last grid named wins over everything else.
    for (int id : sel)
        if (std::holds_alternative<templates::DataGrid>(*element(id))) {
            sel = {id};
            break;
        }
    // No signal is emitted when the deduplicated selection equals the current one, order included.
    if (sel == selection_)
        return;
    selection_ = sel;
    emit changed(Change::Selection, {});
}

int TemplateDocument::selectedGrid() const {
    if (selection_.size() == 1)
        if (const Element* e = element(selection_.first());
            e && std::holds_alternative<templates::DataGrid>(*e))
            return selection_.first();
    return 0;
}

QList<Element> TemplateDocument::selectedElements() const {
    QList<Element> out;
    for (int id : selection_)
        if (const Element* e = element(id); e && !std::holds_alternative<templates::DataGrid>(*e))
            out << *e;
    return out;
}

void TemplateDocument::replaceElements(const QString& text, const QList<Element>& values, int mergeKey) {
    QList<Element> before, after;
    for (const Element& v : values)
        if (const Element* e = element(ElementId(v)); e && !(*e == v)) {
            before << *e;
            after << v;
        }
    // When nothing differs, no step is pushed, not even for a drag.
    if (after.isEmpty())
        return;
    // A drag keeps the whole set of dragged ids in every step, so that the steps merge.
    if (mergeKey) {
        before.clear();
        after.clear();
        for (const Element& v : values)
            if (const Element* e = element(ElementId(v))) {
                before << *e;
                after << v;
            }
    }
    undo_.push(new ReplaceElementsCommand(this, text, before, after, mergeKey));
}

QList<int> TemplateDocument::addElements(const QString& text, QList<Element> elements) {
    QList<QPair<qsizetype, Element>> at;
    // An element whose id is 0 or already used in the template gets the next new id; a free id is
    // kept, and next moves past it. For example, with next = 7, ids [0, 3 (used), 12] become 7, 8,
    // 12, and next ends at 13.
    int next = tpl_.NextElementId();
    qsizetype index = tpl_.elements.size();
    for (Element& e : elements) {
        if (ElementId(e) == 0 || element(ElementId(e)))
            templates::SetElementId(e, next++);
        else
            next = std::max(next, ElementId(e) + 1);
        // Positions count up from the current end, so the new elements land on top in list order.
        at.append({index++, e});
    }
    if (at.isEmpty())
        return {};
    // Pushing runs redo, which inserts the elements and selects them.
    auto* cmd = new AddRemoveCommand(this, text, at, true);
    undo_.push(cmd);
    // These are the ids after renumbering, because the loop changed the elements in place.
    return IdsOf(elements);
}

void TemplateDocument::removeElements(const QString& text, const QList<int>& ids) {
    QList<QPair<qsizetype, Element>> at;
    // Collected in ascending positions, which insertElements relies on to restore the order on
    // undo.
    for (qsizetype i = 0; i < tpl_.elements.size(); ++i)
        if (ids.contains(ElementId(tpl_.elements[i])))
            at.append({i, tpl_.elements[i]});
    if (at.isEmpty())
        return;
    undo_.push(new AddRemoveCommand(this, text, at, false));
}

void TemplateDocument::setPage(const QString& text, const Template& page) {
    const Template before = PageOf(tpl_);
    const Template after = PageOf(page);
    if (before == after)
        return;
    // Written before the step is pushed, so that a failed write changes nothing.
    writePaper(after.pageSetup);
    // The stack runs redo on push, and that calls writePaper again; it finds the paper already
    // written and does nothing.
    undo_.push(new PageCommand(this, text, before, after));
}

void TemplateDocument::discardPaperChanges() {
    writePaper(savedPaper_);
}

void TemplateDocument::writePaper(const templates::PageSetup& paper) {
    // Nothing is written without a writer, or when the paper equals what is already stored.
    if (!paperWriter_ || paper == writtenPaper_)
        return;
    paperWriter_(tpl_.code, paper);
    // The written paper is recorded only after the writer returns, so a writer that throws leaves
    // it unchanged.
    writtenPaper_ = paper;
}

void TemplateDocument::applyValues(const QList<Element>& values) {
    QList<int> ids;
    for (const Element& v : values) {
        const qsizetype i = tpl_.IndexOfId(ElementId(v));
        if (i >= 0) {
            tpl_.elements[i] = v;
            ids << ElementId(v);
        }
    }
    emit changed(Change::Elements, ids);
}

void TemplateDocument::insertElements(const QList<QPair<qsizetype, Element>>& at) {
    for (const auto& [index, e] : at)
        tpl_.elements.insert(std::min(index, tpl_.elements.size()), e);
    emit changed(Change::Elements | Change::Order, {});
}

void TemplateDocument::takeElements(const QList<int>& ids) {
    tpl_.elements.removeIf([&ids](const Element& e) { return ids.contains(ElementId(e)); });
    QList<int> sel = selection_;
    sel.removeIf([&ids](int id) { return ids.contains(id); });
    // Removed ids are dropped from the selection, and the Selection flag is sent only when that
    // changed it.
    if (sel != selection_) {
        selection_ = sel;
        emit changed(Change::Elements | Change::Order | Change::Selection, {});
    } else {
        emit changed(Change::Elements | Change::Order, {});
    }
}

void TemplateDocument::applyPage(const Template& page) {
    // Written first, so a writer that throws leaves tpl_ as it was.
    writePaper(page.pageSetup);
    // The element list survives the page replacement: page values never carry elements.
    QList<Element> elements = std::move(tpl_.elements);
    tpl_ = page;
    tpl_.elements = std::move(elements);
    emit changed(Change::Page, {});
}

}  // namespace tovana::designer
