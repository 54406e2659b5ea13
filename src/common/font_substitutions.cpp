/*
 * Maps the Windows font names used by templates and windows onto the preferred CJK families this
 * system has, in preference order, through Qt's substitution table. call_once makes this run once
 * per process, even when several threads call it.
 */
#include "common/font_substitutions.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace tovana {

void InstallFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Installed CJK families, best first.
        static const char* const preferred[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                                "Noto Serif CJK SC",   "WenQuanYi Zen Hei",
                                                "AR PL UMing CN",      "Droid Sans Fallback"};
        const QStringList families = QFontDatabase::families();
        QStringList installed;
        for (const char* f : preferred)
            if (families.contains(QString::fromUtf8(f), Qt::CaseInsensitive))
                installed << QString::fromUtf8(f);
        // With no preferred family installed, nothing is registered and the Windows names are left
        // to Qt's default matching.
        if (installed.isEmpty())
            return;
        static const char* const windowsNames[] = {
            "宋体",     "新宋体",          "黑体",          "仿宋",   "楷体",    "隶书",           "幼圆",
            "微软雅黑", "楷体_GB2312",     "仿宋_GB2312",   "SimSun", "NSimSun", "SimHei",         "FangSong",
            "KaiTi",    "Microsoft YaHei", "MS Sans Serif", "Arial",  "Tahoma",  "Times New Roman"};
        // Each Windows name gets the whole installed list in preference order, so Qt can try the
        // families in turn.
        for (const char* name : windowsNames)
            QFont::insertSubstitutions(QString::fromUtf8(name), installed);
    });
}

}  // namespace tovana
