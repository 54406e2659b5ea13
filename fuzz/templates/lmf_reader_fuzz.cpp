// libFuzzer target: arbitrary bytes as a template file. Reading either succeeds or raises
// RecordsetFormatError; what was read, written again, must read back the same. A crash,
// hang, other exception, memory error or a changed round trip is a finding.
#include <QByteArray>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "templates/recordset_xml.h"

using namespace tovana::templates;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_lmf_reader";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;

    Recordset rs;
    try {
        rs = ReadRecordsetXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const RecordsetFormatError&) {
        return 0;
    }
    QByteArray again;
    try {
        again = WriteRecordsetXml(rs);
    } catch (const RecordsetFormatError&) {
        return 0;  // a text the reader took that XML 1.0 cannot carry
    }
    const Recordset back = ReadRecordsetXml(again);
    if (back.rows != rs.rows || back.fields.size() != rs.fields.size())
        abort();
    for (int i = 0; i < rs.fields.size(); ++i)
        if (back.fields[i].name != rs.fields[i].name || back.fields[i].type != rs.fields[i].type)
            abort();
    return 0;
}
