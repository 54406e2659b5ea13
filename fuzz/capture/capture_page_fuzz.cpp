// libFuzzer target: arbitrary bytes as a hand-off file (GBK). When they split into nickname,
// list and detail, both pages are read as the capture reads them; the bytes are also parsed
// as one HTML page and walked (tables, cells, rendered text). A crash, hang, exception or
// memory error is a finding.
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "capture/handoff_file.h"
#include "capture/html_document.h"
#include "capture/order_page.h"
#include "common/gbk.h"

using namespace tovana;
using namespace tovana::capture;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "capture_page_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    const QString text =
        FromGbk(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (const auto handOff = SplitHandOff(text)) {
        const CapturedOrder order = ReadOrderPages(*handOff, QStringLiteral("012345"));
        (void)order;
    }
    const HtmlDocument doc(text);
    for (int t = 0; t < doc.tableCount() && t < 4; ++t)
        for (int r = 0; r < doc.rowCount(t) && r < 64; ++r)
            for (int c = 0; c < doc.cellCount(t, r); ++c)
                (void)doc.cellText(t, c, r);
    (void)doc.renderedText();
    return 0;
}
