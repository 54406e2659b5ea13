#pragma once
// An HTML text parsed the way a browser parses it (gumbo), with the reads the order capture
// needs: the tables in document order with their rows and cells, and the rendered text of
// an element as a browser shows it (block elements and <br> break lines with CR LF, runs
// of blanks collapse, script and style contents are never text). A page that nests its
// elements deeper than a browser would is not parsed at all: it reads as empty.
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/text_utils.h"

namespace tovana::capture {

class HtmlDocument {
  public:
    explicit HtmlDocument(const QString& html);
    // Parses UTF-8 text in place: the text must outlive the document.
    explicit HtmlDocument(std::string_view utf8);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // True when the page was not parsed: it nests too deeply, or in a way the depth scan
    // cannot follow (see nesting_depth.h).
    bool tooDeep() const;

    // Tables in document order, nested ones included.
    int tableCount() const;
    // Rows of the table itself (its head, bodies and foot; not those of nested tables).
    int rowCount(int table) const;
    int cellCount(int table, int row) const;
    // The rendered text of a cell, trimmed; empty when the table, row or cell does not exist.
    QString cellText(int table, int column, int row) const;

    // The rendered text of the first element (document order) that `match` accepts, given
    // its lower-case tag name and its attributes in source order; nothing when none does.
    using Attributes = QList<QPair<QString, QString>>;
    std::optional<QString> firstElementText(
        const std::function<bool(const QString& tag, const Attributes& attributes)>& match) const;

    // The rendered text of the whole document.
    QString renderedText() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tovana::capture
