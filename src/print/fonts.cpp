#include "print/fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>
#include <mutex>

#include "common/text_utils.h"

namespace tovana::print {

namespace {

// Installed CJK families, best first.
QStringList CjkFamilies() {
    static const QStringList wanted = {QStringLiteral("WenQuanYi Micro Hei"),
                                       QStringLiteral("Noto Sans CJK SC"),
                                       QStringLiteral("Noto Serif CJK SC"),
                                       QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")};
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& f : wanted)
        if (installed.contains(f, Qt::CaseInsensitive))
            found << f;
    return found;
}

}  // namespace

void InstallFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList cjk = CjkFamilies();
        if (cjk.isEmpty())
            return;
        static const char* const windowsNames[] = {
            "宋体",  "新宋体",          "黑体",          "仿宋",    "楷体",   "隶书",
            "幼圆",  "微软雅黑",        "SimSun",        "NSimSun", "SimHei", "FangSong",
            "KaiTi", "Microsoft YaHei", "MS Sans Serif", "Arial",   "Tahoma", "Times New Roman"};
        for (const char* name : windowsNames)
            QFont::insertSubstitutions(QString::fromUtf8(name), cjk);
    });
}

QFont TemplateFont(const templates::FontSpec& spec, double unitsPerInch) {
    InstallFontSubstitutions();
    QFont font(spec.name.isEmpty() ? QStringLiteral("宋体") : spec.name);
    const int designPixels = spec.height == 0 ? 12 : std::abs(spec.height);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(designPixels * unitsPerInch / 96.0))));
    ApplyFontStyleBits(font, spec.style & 0x0F);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QColor StoredColor(int value) {
    const quint32 v = static_cast<quint32>(value);
    if ((v >> 24) != 0)
        return Qt::black;
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

}  // namespace tovana::print
