#include "capture/nesting_depth.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tovana::capture {
namespace {

// What the scan needs to know of an element name.
enum Flag : std::uint32_t {
    kVoid = 1u << 0,             // never has content
    kScript = 1u << 1,           // script data up to </script>
    kRawText = 1u << 2,          // text up to its own end tag (in HTML content)
    kPlainText = 1u << 3,        // text up to the end of the page
    kSvg = 1u << 4,              // starts SVG content
    kMath = 1u << 5,             // starts MathML content
    kSvgIntegration = 1u << 6,   // inside SVG: its content is HTML again
    kMathIntegration = 1u << 7,  // inside MathML: likewise
    kBreakout = 1u << 8,         // ends SVG/MathML content
    kTablePart = 1u << 9,        // caption, table, sections, rows and cells
    kTable = 1u << 10,           // may bring an implied section and row
    kSelect = 1u << 11,
    kOption = 1u << 12,
    kOptgroup = 1u << 13,
    kClosesSelect = 1u << 14,  // input, keygen, textarea
    kTemplate = 1u << 15,
    kUnfollowed = 1u << 16,  // frame sets and MathML annotations: not followed
    kNoPush = 1u << 17,      // html, head, body: never a new level
    kColumn = 1u << 18,
};

struct Known {
    const char* name;
    std::uint32_t flags;
};

// Lower-case names in byte order (searched by halves). Names not listed are ordinary elements.
constexpr Known kKnown[] = {
    {"annotation-xml", kUnfollowed},
    {"area", kVoid},
    {"b", kBreakout},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"big", kBreakout},
    {"blockquote", kBreakout},
    {"body", kNoPush | kBreakout},
    {"br", kVoid | kBreakout},
    {"caption", kTablePart},
    {"center", kBreakout},
    {"code", kBreakout},
    {"col", kVoid | kColumn},
    {"dd", kBreakout},
    {"desc", kSvgIntegration},
    {"div", kBreakout},
    {"dl", kBreakout},
    {"dt", kBreakout},
    {"em", kBreakout},
    {"embed", kVoid | kBreakout},
    {"font", kBreakout},
    {"foreignobject", kSvgIntegration},
    {"frame", kVoid | kUnfollowed},
    {"frameset", kUnfollowed},
    {"h1", kBreakout},
    {"h2", kBreakout},
    {"h3", kBreakout},
    {"h4", kBreakout},
    {"h5", kBreakout},
    {"h6", kBreakout},
    {"head", kNoPush | kBreakout},
    {"hr", kVoid | kBreakout},
    {"html", kNoPush},
    {"i", kBreakout},
    {"iframe", kRawText},
    {"image", kVoid},
    {"img", kVoid | kBreakout},
    {"input", kVoid | kClosesSelect},
    {"isindex", kVoid},
    {"keygen", kVoid | kClosesSelect},
    {"li", kBreakout},
    {"link", kVoid},
    {"listing", kBreakout},
    {"math", kMath},
    {"menu", kBreakout},
    {"meta", kVoid | kBreakout},
    {"mi", kMathIntegration},
    {"mn", kMathIntegration},
    {"mo", kMathIntegration},
    {"ms", kMathIntegration},
    {"mtext", kMathIntegration},
    {"nobr", kBreakout},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"ol", kBreakout},
    {"optgroup", kOptgroup},
    {"option", kOption},
    {"p", kBreakout},
    {"param", kVoid},
    {"plaintext", kPlainText},
    {"pre", kBreakout},
    {"ruby", kBreakout},
    {"s", kBreakout},
    {"script", kScript},
    {"select", kSelect},
    {"small", kBreakout},
    {"source", kVoid},
    {"span", kBreakout},
    {"strike", kBreakout},
    {"strong", kBreakout},
    {"style", kRawText},
    {"sub", kBreakout},
    {"sup", kBreakout},
    {"svg", kSvg},
    {"table", kTablePart | kTable | kBreakout},
    {"tbody", kTablePart},
    {"td", kTablePart},
    {"template", kTemplate},
    {"textarea", kRawText | kClosesSelect},
    {"tfoot", kTablePart},
    {"th", kTablePart},
    {"thead", kTablePart},
    {"title", kRawText | kSvgIntegration},
    {"tr", kTablePart},
    {"track", kVoid},
    {"tt", kBreakout},
    {"u", kBreakout},
    {"ul", kBreakout},
    {"var", kBreakout},
    {"wbr", kVoid},
    {"xmp", kRawText},
};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool SameName(const char* a, size_t aLen, const char* b, size_t bLen) {
    if (aLen != bLen)
        return false;
    for (size_t i = 0; i < aLen; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::uint32_t FlagsOf(const char* name, size_t len) {
    if (len == 0 || len > 14)
        return 0;
    char lower[16];
    for (size_t i = 0; i < len; ++i)
        lower[i] = Lower(name[i]);
    // A binary search over the sorted table.
    size_t lo = 0, hi = sizeof kKnown / sizeof kKnown[0];
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const char* k = kKnown[mid].name;
        const size_t kLen = std::strlen(k);
        int cmp = std::memcmp(lower, k, len < kLen ? len : kLen);
        if (cmp == 0)
            cmp = len < kLen ? -1 : (len > kLen ? 1 : 0);
        if (cmp == 0)
            return kKnown[mid].flags;
        if (cmp < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return 0;
}

// The depth the parser's implied elements add at most: html, head or body, and a little
// room for the elements a misplaced tag may bring for a moment.
constexpr int kImpliedLevels = 4;

enum class Space { Html, Svg, Math };

class Scan {
  public:
    Scan(std::string_view text, int stopAbove)
        : p_(text.data()), end_(text.data() + text.size()), stopAbove_(stopAbove) {}

    void run() {
        while (p_ < end_ && !over()) {
            const char* lt = static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
            if (!lt)
                break;
            p_ = lt + 1;
            if (p_ >= end_)
                break;
            const char c = *p_;
            if (IsAlpha(c)) {
                startTag();
            } else if (c == '/') {
                if (p_ + 1 < end_ && IsAlpha(p_[1])) {
                    ++p_;
                    endTag();
                } else if (p_ + 1 < end_ && p_[1] == '>') {
                    p_ += 2;
                } else {
                    bogusComment();
                }
            } else if (c == '!') {
                if (end_ - p_ >= 3 && p_[1] == '-' && p_[2] == '-') {
                    p_ += 3;
                    comment();
                } else if (!open_.empty() && open_.back().space != Space::Html && at(p_, "![CDATA[")) {
                    // Character data inside SVG or MathML: never in a page a browser wrote
                    // out, and gumbo aborts on some of it.
                    complex_ = true;
                } else {
                    bogusComment();
                }
            } else if (c == '?') {
                bogusComment();
            }
        }
    }

    int result() const { return complex_ ? stopAbove_ + 1 : max_; }

  private:
    struct Open {
        const char* name;
        std::uint32_t length;
        std::uint32_t flags;
        int weight;
        Space space;     // the element's own namespace
        Space children;  // the namespace its content is parsed in
    };

    int bound() const { return depth_ + kImpliedLevels; }
    bool over() const { return complex_ || bound() > stopAbove_; }

    Space contentSpace() const { return open_.empty() ? Space::Html : open_.back().children; }

    void push(const char* name, size_t length, std::uint32_t flags, Space own, Space children) {
        const Open o{name,    static_cast<std::uint32_t>(length), flags, (flags & kTable) ? 3 : 1, own,
                     children};
        open_.push_back(o);
        depth_ += o.weight;
        if (bound() > max_)
            max_ = bound();
    }

    void pop() {
        depth_ -= open_.back().weight;
        open_.pop_back();
    }

    // Pops the element at index `at` and every element above it.
    void popTo(size_t at) {
        while (open_.size() > at)
            pop();
    }

    bool topIs(std::uint32_t flags) const { return !open_.empty() && (open_.back().flags & flags); }

    // The select the parser is in, when it is in one: the innermost HTML select with only
    // options and option groups above it.
    long selectIndex() const {
        for (size_t i = open_.size(); i-- > 0;) {
            const Open& o = open_[i];
            if (o.space != Space::Html)
                return -1;
            if (o.flags & kSelect)
                return static_cast<long>(i);
            if (!(o.flags & (kOption | kOptgroup)))
                return -1;
        }
        return -1;
    }

    // Reads attributes up to the end of the tag; false at the end of the text.
    bool tagRest(bool* selfClosing) {
        *selfClosing = false;
        while (p_ < end_) {
            const char c = *p_;
            if (IsSpace(c)) {
                ++p_;
                continue;
            }
            if (c == '>') {
                ++p_;
                return true;
            }
            if (c == '/') {
                ++p_;
                if (p_ < end_ && *p_ == '>') {
                    *selfClosing = true;
                    ++p_;
                    return true;
                }
                continue;
            }
            // An attribute name (a leading '=' belongs to it), then maybe a value.
            ++p_;
            while (p_ < end_ && !IsSpace(*p_) && *p_ != '/' && *p_ != '>' && *p_ != '=')
                ++p_;
            while (p_ < end_ && IsSpace(*p_))
                ++p_;
            if (p_ >= end_ || *p_ != '=')
                continue;
            ++p_;
            while (p_ < end_ && IsSpace(*p_))
                ++p_;
            if (p_ >= end_)
                return false;
            if (*p_ == '"' || *p_ == '\'') {
                const char* close =
                    static_cast<const char*>(std::memchr(p_ + 1, *p_, static_cast<size_t>(end_ - p_ - 1)));
                if (!close)
                    return false;
                p_ = close + 1;
            } else if (*p_ != '>') {
                while (p_ < end_ && !IsSpace(*p_) && *p_ != '>')
                    ++p_;
            }
        }
        return false;
    }

    const char* readName() {
        const char* name = p_;
        while (p_ < end_ && !IsSpace(*p_) && *p_ != '/' && *p_ != '>')
            ++p_;
        return name;
    }

    void startTag() {
        const char* name = readName();
        const size_t length = static_cast<size_t>(p_ - name);
        bool selfClosing = false;
        if (!tagRest(&selfClosing)) {
            p_ = end_;  // a tag cut off by the end of the text is dropped
            return;
        }
        startElement(name, length, FlagsOf(name, length), selfClosing);
    }

    // Every start tag the parser may turn into an element is counted, whether or not the
    // parser closes elements for it: the count can only be too high. Where the parser's
    // reading of the text could part from the scan's, the page is not followed.
    void startElement(const char* name, size_t length, std::uint32_t flags, bool selfClosing) {
        if (flags & kUnfollowed) {
            complex_ = true;
            return;
        }
        const long select = selectIndex();
        if (select >= 0) {
            startInSelect(static_cast<size_t>(select), name, length, flags, selfClosing);
            return;
        }
        const Space space = contentSpace();
        if (space != Space::Html) {
            // Foreign content: an element of the same namespace, closed at once when
            // written self-closed; HTML tags that end the foreign content are not followed.
            if (flags & kBreakout) {
                complex_ = true;
                return;
            }
            if (selfClosing)
                return;
            const bool integration = (space == Space::Svg && (flags & kSvgIntegration)) ||
                                     (space == Space::Math && (flags & kMathIntegration));
            push(name, length, flags, space, integration ? Space::Html : space);
            return;
        }
        if (flags & (kSvg | kMath)) {
            if (!selfClosing) {
                const Space own = (flags & kSvg) ? Space::Svg : Space::Math;
                push(name, length, flags, own, own);
            }
            return;
        }
        if ((flags & kColumn) && topIs(kTemplate)) {
            complex_ = true;  // a template of columns ignores what follows them
            return;
        }
        if (flags & (kVoid | kNoPush))
            return;
        push(name, length, flags, Space::Html, Space::Html);
        if (flags & kPlainText)
            p_ = end_;  // the rest is text
        else if (flags & kScript)
            scriptData();
        else if (flags & kRawText)
            rawText(name, length);
    }

    // Inside a select the parser takes options, option groups and scripts and ignores the
    // rest; a select, input, keygen or text area closes the select.
    void startInSelect(size_t select, const char* name, size_t length, std::uint32_t flags,
                       bool selfClosing) {
        if (flags & kOption) {
            if (topIs(kOption))
                pop();
            push(name, length, flags, Space::Html, Space::Html);
        } else if (flags & kOptgroup) {
            if (topIs(kOption))
                pop();
            if (topIs(kOptgroup))
                pop();
            push(name, length, flags, Space::Html, Space::Html);
        } else if (flags & kSelect) {
            popTo(select);
        } else if (flags & kClosesSelect) {
            popTo(select);
            startElement(name, length, flags, selfClosing);
        } else if (flags & kScript) {
            push(name, length, flags, Space::Html, Space::Html);
            scriptData();
        } else if (flags & (kTemplate | kTablePart)) {
            complex_ = true;  // whether the select ends depends on where it stands
        }
    }

    void endTag() {
        const char* name = readName();
        const size_t length = static_cast<size_t>(p_ - name);
        bool selfClosing = false;
        if (!tagRest(&selfClosing)) {
            p_ = end_;
            return;
        }
        endElement(name, length, FlagsOf(name, length));
    }

    // An end tag closes the innermost element only when it names it; any other end tag
    // leaves the count as it is (the parser may close more, never reopen beyond what was
    // counted). In foreign content, where the parser could close it, the page is not followed.
    void endElement(const char* name, size_t length, std::uint32_t flags) {
        const long select = selectIndex();
        if (select >= 0) {
            if (flags & kSelect)
                popTo(static_cast<size_t>(select));
            else if ((flags & kOption) && topIs(kOption))
                pop();
            else if (flags & kOptgroup) {
                if (topIs(kOption) && open_.size() >= 2 && (open_[open_.size() - 2].flags & kOptgroup))
                    pop();
                if (topIs(kOptgroup))
                    pop();
            } else if (flags & (kTablePart | kTemplate)) {
                complex_ = true;
            }
            return;
        }
        if (open_.empty())
            return;
        const Open& top = open_.back();
        if (SameName(top.name, top.length, name, length))
            pop();
        else if (top.space != Space::Html)
            complex_ = true;
    }

    // Up to the end tag of the element whose text this is (`</name` and a blank, '/' or '>').
    bool atEndTag(const char* q, const char* name, size_t length) const {
        if (end_ - q < static_cast<long>(length) + 3 || q[0] != '<' || q[1] != '/')
            return false;
        if (!SameName(q + 2, length, name, length))
            return false;
        const char after = q[2 + length];
        return IsSpace(after) || after == '/' || after == '>';
    }

    void rawText(const char* name, size_t length) {
        for (const char* q = p_; q < end_; ++q) {
            q = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(end_ - q)));
            if (!q)
                break;
            if (atEndTag(q, name, length)) {
                p_ = q;  // the end tag is read as one
                return;
            }
        }
        p_ = end_;
    }

    bool at(const char* q, const char* literal) const {
        const size_t n = std::strlen(literal);
        return static_cast<size_t>(end_ - q) >= n && std::memcmp(q, literal, n) == 0;
    }

    bool atScriptTag(const char* q, bool closing) const {
        const char* n = q + (closing ? 2 : 1);
        if (q[0] != '<' || (closing && (end_ - q < 2 || q[1] != '/')))
            return false;
        if (end_ - n < 7 || !SameName(n, 6, "script", 6))
            return false;
        const char after = n[6];
        return IsSpace(after) || after == '/' || after == '>';
    }

    // Script data with its escaped and double-escaped states, as the tokenizer reads it.
    void scriptData() {
        enum { Data, Escaped, DoubleEscaped } state = Data;
        const char* q = p_;
        while (q < end_) {
            if (state == Data) {
                q = static_cast<const char*>(std::memchr(q, '<', static_cast<size_t>(end_ - q)));
                if (!q)
                    break;
                if (atScriptTag(q, true)) {
                    p_ = q;
                    return;
                }
                if (at(q, "<!--")) {
                    q += 4;
                    const char* r = q;
                    while (r < end_ && *r == '-')
                        ++r;
                    if (r < end_ && *r == '>') {
                        q = r + 1;  // "<!-->" and "<!--->" end at once
                    } else {
                        state = Escaped;
                        q = r;
                    }
                    continue;
                }
                ++q;
            } else if (state == Escaped) {
                if (at(q, "-->")) {
                    state = Data;
                    q += 3;
                } else if (atScriptTag(q, true)) {
                    p_ = q;
                    return;
                } else if (atScriptTag(q, false)) {
                    state = DoubleEscaped;
                    q += 7;
                } else {
                    ++q;
                }
            } else {
                if (at(q, "-->")) {
                    state = Data;
                    q += 3;
                } else if (atScriptTag(q, true)) {
                    state = Escaped;
                    q += 8;
                } else {
                    ++q;
                }
            }
        }
        p_ = end_;
    }

    // After "<!--": up to "-->" or "--!>"; "<!-->" and "<!--->" are whole comments.
    void comment() {
        if (p_ < end_ && *p_ == '>') {
            ++p_;
            return;
        }
        if (at(p_, "->")) {
            p_ += 2;
            return;
        }
        for (const char* q = p_; q + 2 < end_; ++q) {
            q = static_cast<const char*>(std::memchr(q, '-', static_cast<size_t>(end_ - q)));
            if (!q)
                break;
            if (at(q, "-->")) {
                p_ = q + 3;
                return;
            }
            if (at(q, "--!>")) {
                p_ = q + 4;
                return;
            }
        }
        p_ = end_;
    }

    void bogusComment() {
        const char* gt = static_cast<const char*>(std::memchr(p_, '>', static_cast<size_t>(end_ - p_)));
        p_ = gt ? gt + 1 : end_;
    }

    const char* p_;
    const char* end_;
    const int stopAbove_;
    std::vector<Open> open_;
    int depth_ = 0;
    int max_ = kImpliedLevels;
    bool complex_ = false;
};

}  // namespace

int NestingDepthBound(std::string_view utf8, int stopAbove) {
    Scan scan(utf8, stopAbove);
    scan.run();
    return scan.result();
}

}  // namespace tovana::capture
