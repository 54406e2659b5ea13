#pragma once
// How deep an HTML text may nest its elements when a browser's parser (gumbo) builds its tree,
// told before the parse: gumbo's work grows with the square of the nesting depth, so a page
// nested deeper than a browser would ever build is refused before it reaches the parser.
#include <string_view>

namespace tovana::capture {

// The deepest nesting of elements a page may reach (a browser stops nesting at 512 too).
constexpr int kMaxNestingDepth = 512;

// An upper bound of the depth of the parser's stack of open elements for `utf8`, read by
// a scan that follows the parser's tokenizer (tags, attributes, comments, character data,
// text-only elements) and counts every element that may be open: an end tag closes only the
// innermost element when it names it, so misnested tags count high, never low. The scan
// stops as soon as the bound passes `stopAbove` and returns a value above it. A page whose
// reading by the parser the scan cannot follow (frame sets, MathML annotations, HTML tags
// ending SVG or MathML content, character data inside it, tables or templates inside a
// select, columns in a template) also counts as deeper than any limit: some of these make
// gumbo abort.
int NestingDepthBound(std::string_view utf8, int stopAbove = kMaxNestingDepth);

}  // namespace tovana::capture
