#include "capture/html_document.h"

#include <gumbo.h>

#include "capture/nesting_depth.h"

#include <QByteArray>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tovana::capture {
namespace {

// gumbo's own clean-up walks the tree recursively, which a deeply nested page turns into a
// stack overflow. Every node lives in this arena instead and goes with it at once. Its blocks
// grow from 16 KB to 8 MB; blocks of 2 MB and more are offered to the kernel as huge pages,
// which spares a large page most of its page faults.
class Arena {
  public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() {
        for (char* block : blocks_)
            std::free(block);
    }
    void* allocate(size_t size) {
        size = (size + 15) & ~size_t(15);
        if (size > kMaxBlock / 4) {
            char* own = static_cast<char*>(std::malloc(size));
            if (!own)
                std::abort();
            blocks_.push_back(own);
            return own;
        }
        if (!current_ || used_ + size > blockSize_) {
            // Blocks start small, so that a small page costs little, and double up to the
            // largest block size for big pages.
            blockSize_ = current_ ? std::min(blockSize_ * 2, kMaxBlock) : kFirstBlock;
            while (blockSize_ < size)
                blockSize_ *= 2;
            current_ = static_cast<char*>(blockSize_ >= kHugePage ? std::aligned_alloc(kHugePage, blockSize_)
                                                                  : std::malloc(blockSize_));
            if (!current_)
                std::abort();
            if (blockSize_ >= kHugePage)
                ::madvise(current_, blockSize_, MADV_HUGEPAGE);
            blocks_.push_back(current_);
            used_ = 0;
        }
        void* p = current_ + used_;
        used_ += size;
        return p;
    }
    static void* Allocate(void* self, size_t size) { return static_cast<Arena*>(self)->allocate(size); }
    static void Deallocate(void*, void*) {}

  private:
    static constexpr size_t kFirstBlock = 16 << 10;
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kMaxBlock = size_t(8) << 20;
    std::vector<char*> blocks_;
    char* current_ = nullptr;
    size_t blockSize_ = 0;
    size_t used_ = 0;
};

bool IsHtmlSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

const GumboVector* Children(const GumboNode* node) {
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    return nullptr;
}

bool IsElement(const GumboNode* node, GumboTag tag) {
    return (node->type == GUMBO_NODE_ELEMENT) && node->v.element.tag == tag;
}

const GumboAttribute* Attribute(const GumboNode* node, const char* name) {
    return gumbo_get_attribute(&node->v.element.attributes, name);
}

// Elements a browser never shows as text.
bool IsHidden(const GumboNode* node) {
    if (node->type == GUMBO_NODE_TEMPLATE)
        return true;
    switch (node->v.element.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOEMBED:
            return true;
        default:
            break;
    }
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return false;
    if (Attribute(node, "hidden"))
        return true;
    if (const GumboAttribute* style = Attribute(node, "style")) {
        QString s = QString::fromUtf8(style->value).toLower();
        s.remove(u' ');
        if (s.contains(QLatin1String("display:none")))
            return true;
    }
    return false;
}

// Line breaks a browser puts around an element (0: an inline element).
int BlockBreaks(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
            return 2;
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_LEGEND:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
            return 1;
        default:
            return 0;
    }
}

bool KeepsWhitespace(GumboTag tag) {
    return tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_TEXTAREA || tag == GUMBO_TAG_LISTING ||
           tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_PLAINTEXT;
}

// Builds rendered text: collapsible blanks, line breaks an element asks for (the most
// asked for between two texts, none at the start or end), and forced breaks (<br>).
class TextBuilder {
  public:
    void text(const QString& s, bool keepWhitespace) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (keepWhitespace) {
                if (c == u'\r')
                    continue;
                if (c == u'\n') {
                    forcedBreak();
                    continue;
                }
                put(s[i]);
            } else if (IsHtmlSpace(c)) {
                if (!lineStart_ && pendingBreaks_ == 0)
                    pendingSpace_ = true;
            } else {
                // A run of visible characters goes in at once.
                qsizetype end = i + 1;
                while (end < s.size() && !IsHtmlSpace(s[end].unicode()))
                    ++end;
                put(s[i]);
                out_.append(s.constData() + i + 1, end - i - 1);
                i = end - 1;
            }
        }
    }
    void requireBreaks(int n) {
        if (n <= 0 || out_.isEmpty())
            return;
        pendingBreaks_ = std::max(pendingBreaks_, n);
        pendingSpace_ = false;
    }
    void forcedBreak() {
        flushBreaks();
        out_ += QStringLiteral("\r\n");
        pendingSpace_ = false;
        lineStart_ = true;
    }
    void tab() {
        flushBreaks();
        out_ += u'\t';
        pendingSpace_ = false;
        lineStart_ = true;  // blanks at the start of the next cell are not shown
    }
    QString take() { return std::move(out_); }

  private:
    void flushBreaks() {
        for (; pendingBreaks_ > 0; --pendingBreaks_)
            out_ += QStringLiteral("\r\n");
    }
    void put(QChar c) {
        if (pendingBreaks_ > 0) {
            flushBreaks();
            pendingSpace_ = false;
        } else if (pendingSpace_) {
            out_ += u' ';
        }
        pendingSpace_ = false;
        lineStart_ = false;
        out_ += c;
    }

    QString out_;
    int pendingBreaks_ = 0;
    bool pendingSpace_ = false;
    bool lineStart_ = true;
};

// Tells whether a cell is the last of its row. The position of a row's last cell is looked
// up once per row, so that a row of many cells costs no more than its cells.
class LastCells {
  public:
    bool isLast(const GumboNode* cell) {
        const GumboNode* row = cell->parent;
        if (!row || !IsElement(row, GUMBO_TAG_TR))
            return true;
        auto [it, added] = last_.try_emplace(row, 0u);
        if (added) {
            const GumboVector& children = row->v.element.children;
            for (unsigned i = children.length; i-- > 0;) {
                const auto* c = static_cast<const GumboNode*>(children.data[i]);
                if (IsElement(c, GUMBO_TAG_TD) || IsElement(c, GUMBO_TAG_TH)) {
                    it->second = i;
                    break;
                }
            }
        }
        return cell->index_within_parent >= it->second;
    }

  private:
    std::unordered_map<const GumboNode*, unsigned> last_;
};

// The rendered text of a node, walked without recursion (pages may nest very deeply).
QString RenderText(const GumboNode* root) {
    struct Step {
        const GumboNode* node;
        bool leaving;
        int keep;  // inside an element that keeps its whitespace
    };
    TextBuilder b;
    LastCells lastCells;
    std::vector<Step> stack;
    stack.push_back({root, false, 0});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        const GumboNode* node = step.node;
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                b.text(QString::fromUtf8(node->v.text.text), step.keep > 0);
                continue;
            case GUMBO_NODE_COMMENT:
                continue;
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                break;
        }
        const bool element = node->type == GUMBO_NODE_ELEMENT;
        const GumboTag tag = element ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
        if (step.leaving) {
            if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
                if (node != root && !lastCells.isLast(node))
                    b.tab();
            } else {
                b.requireBreaks(BlockBreaks(tag));
            }
            continue;
        }
        if (node != root && (node->type == GUMBO_NODE_TEMPLATE || (element && IsHidden(node))))
            continue;
        if (tag == GUMBO_TAG_BR) {
            b.forcedBreak();
            continue;
        }
        if (element)
            b.requireBreaks(BlockBreaks(tag));
        const int keep = step.keep + (element && KeepsWhitespace(tag) ? 1 : 0);
        stack.push_back({node, true, keep});
        if (const GumboVector* children = Children(node)) {
            for (unsigned i = children->length; i-- > 0;)
                stack.push_back({static_cast<const GumboNode*>(children->data[i]), false, keep});
        }
    }
    return b.take();
}

}  // namespace

struct HtmlDocument::Impl {
    QByteArray utf8;  // the text gumbo points into, when the document holds it
    Arena arena;
    GumboOutput* output = nullptr;  // none when the page nests too deeply
    struct Table {
        std::vector<std::vector<const GumboNode*>> rows;  // the cells of each row
    };
    std::vector<Table> tables;
    // The walk that finds the tables in document order, taken only as far as a read needs.
    std::vector<const GumboNode*> unwalked;

    void parse(std::string_view text);
    // Walks on until table `index` is found or the document ends; false when there is none.
    bool findTable(int index);
    static void AddRow(Table& table, const GumboNode* row);
    static void AddRows(Table& table, const GumboNode* section);
};

void HtmlDocument::Impl::AddRow(Table& table, const GumboNode* row) {
    std::vector<const GumboNode*> cells;
    const GumboVector& children = row->v.element.children;
    for (unsigned j = 0; j < children.length; ++j) {
        const auto* cell = static_cast<const GumboNode*>(children.data[j]);
        if (IsElement(cell, GUMBO_TAG_TD) || IsElement(cell, GUMBO_TAG_TH))
            cells.push_back(cell);
    }
    table.rows.push_back(std::move(cells));
}

void HtmlDocument::Impl::AddRows(Table& table, const GumboNode* section) {
    const GumboVector& children = section->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* row = static_cast<const GumboNode*>(children.data[i]);
        if (IsElement(row, GUMBO_TAG_TR))
            AddRow(table, row);
    }
}

bool HtmlDocument::Impl::findTable(int index) {
    while (static_cast<int>(tables.size()) <= index && !unwalked.empty()) {
        const GumboNode* node = unwalked.back();
        unwalked.pop_back();
        if (const GumboVector* children = Children(node)) {
            for (unsigned i = children->length; i-- > 0;)
                unwalked.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
        if (!IsElement(node, GUMBO_TAG_TABLE))
            continue;
        // A table's rows: those of its head, then its bodies' and its own in document
        // order, then those of its foot (nested tables keep their own rows).
        Table table;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* c = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(c, GUMBO_TAG_THEAD))
                AddRows(table, c);
        }
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* c = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(c, GUMBO_TAG_TBODY))
                AddRows(table, c);
            else if (IsElement(c, GUMBO_TAG_TR))
                AddRow(table, c);
        }
        for (unsigned i = 0; i < children.length; ++i) {
            const auto* c = static_cast<const GumboNode*>(children.data[i]);
            if (IsElement(c, GUMBO_TAG_TFOOT))
                AddRows(table, c);
        }
        tables.push_back(std::move(table));
    }
    return index >= 0 && index < static_cast<int>(tables.size());
}

HtmlDocument::HtmlDocument(const QString& html) : d_(std::make_unique<Impl>()) {
    d_->utf8 = html.toUtf8();
    d_->parse(std::string_view(d_->utf8.constData(), static_cast<size_t>(d_->utf8.size())));
}

HtmlDocument::HtmlDocument(std::string_view utf8) : d_(std::make_unique<Impl>()) {
    d_->parse(utf8);
}

void HtmlDocument::Impl::parse(std::string_view text) {
    if (NestingDepthBound(text) > kMaxNestingDepth)
        return;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::Allocate;
    options.deallocator = &Arena::Deallocate;
    options.userdata = &arena;
    options.max_errors = 0;  // errors are of no use here and cost memory
    output = gumbo_parse_with_options(&options, text.data(), text.size());
    unwalked.push_back(output->document);
}

// The arena frees every node; gumbo_destroy_output is never called.
HtmlDocument::~HtmlDocument() = default;

bool HtmlDocument::tooDeep() const {
    return d_->output == nullptr;
}

int HtmlDocument::tableCount() const {
    d_->findTable(std::numeric_limits<int>::max() - 1);
    return static_cast<int>(d_->tables.size());
}

int HtmlDocument::rowCount(int table) const {
    if (!d_->findTable(table))
        return 0;
    return static_cast<int>(d_->tables[table].rows.size());
}

int HtmlDocument::cellCount(int table, int row) const {
    if (row < 0 || row >= rowCount(table))
        return 0;
    return static_cast<int>(d_->tables[table].rows[row].size());
}

QString HtmlDocument::cellText(int table, int column, int row) const {
    if (column < 0 || column >= cellCount(table, row))
        return {};
    return WithoutOuterBlanks(RenderText(d_->tables[table].rows[row][column]));
}

std::optional<QString> HtmlDocument::firstElementText(
    const std::function<bool(const QString& tag, const Attributes& attributes)>& match) const {
    if (!d_->output)
        return std::nullopt;
    std::vector<const GumboNode*> stack{d_->output->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_ELEMENT) {
            const GumboElement& e = node->v.element;
            Attributes attributes;
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                attributes.append({QString::fromUtf8(a->name), QString::fromUtf8(a->value)});
            }
            const QString tag = QString::fromLatin1(gumbo_normalized_tagname(e.tag));
            if (match(tag, attributes))
                return RenderText(node);
        }
        if (const GumboVector* children = Children(node)) {
            for (unsigned i = children->length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(children->data[i]));
        }
    }
    return std::nullopt;
}

QString HtmlDocument::renderedText() const {
    if (!d_->output)
        return {};
    return RenderText(d_->output->document);
}

}  // namespace tovana::capture
