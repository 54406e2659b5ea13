// The reference of bench_capture: gumbo alone parsing a page, as a whole process.
//   bench_gumbo_parse PAGE.html
// Reads the file (UTF-8) and parses it with gumbo's default options; nothing else.
#include <gumbo.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_gumbo_parse PAGE.html\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        return 1;
    std::vector<char> text;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.insert(text.end(), buffer, buffer + n);
    std::fclose(f);
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    // The tree is left to the end of the process, as a parse-and-exit tool would.
    return output->root ? 0 : 1;
}
