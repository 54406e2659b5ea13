/*
 * Exercises the shared text, date, INI and folder helpers against fixed inputs and expected
 * outputs. The INI and folder tests work in a fresh test::TempDir, so files from one test never
 * reach another. The date tests set the unpadded display forms against the zero-padded stored
 * form. They also check that the two readers of the stored form accept and refuse the same texts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/datetime_format.h"
#include "common/errors.h"
#include "common/file_utils.h"
#include "common/ini_file.h"
#include "common/text_utils.h"
#include "support/temp_dir.h"

using namespace tovana;

TEST(TextUtils, PadZero) {
    // A number longer than the width is cut to its leading digits rather than widened: 123456789
    // at width 7 keeps 1234567.
    EXPECT_EQ(PadZero(123456789, 7), "1234567");
    EXPECT_EQ(PadZero(42, 7), "0000042");
    EXPECT_EQ(PadZero(0, 3), "000");
}

TEST(TextUtils, FormatElapsed) {
    EXPECT_EQ(FormatElapsed(0), QStringLiteral("00分00秒000毫秒"));
    EXPECT_EQ(FormatElapsed(61500), QStringLiteral("01分01秒500毫秒"));
    EXPECT_EQ(FormatElapsed(999), QStringLiteral("00分00秒999毫秒"));
    // Minutes are not folded into hours: 125*60000+3007 = 7503007 ms gives 125 minutes, 3 seconds
    // and 7 milliseconds.
    EXPECT_EQ(FormatElapsed(125 * 60000 + 3007), QStringLiteral("125分03秒007毫秒"));
}

TEST(TextUtils, Splitting) {
    EXPECT_TRUE(SplitToList(QString(), u'|').isEmpty());
    // SplitToList keeps empty parts, including the one after a trailing separator.
    EXPECT_EQ(SplitToList(QStringLiteral("a||b|"), u'|'), (QStringList{"a", "", "b", ""}));
    // SplitToStrings trims each part and drops empty ones; with true it keeps only what stands
    // before an equals sign, so "a=1" gives "a".
    EXPECT_EQ(SplitToStrings(QStringLiteral(" a=1 ;; b ;c=3"), u';', true), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(SplitToStrings(QStringLiteral(" a=1 ;; b "), u';', false), (QStringList{"a=1", "b"}));
}

TEST(TextUtils, SmallHelpers) {
    EXPECT_EQ(ColumnLetterIndex(u'A'), 0);
    EXPECT_EQ(ColumnLetterIndex(u'c'), 2);
    // CopyFrom counts from 1, so position 3 starts at "c"; a start past the end gives an empty
    // text, as does dropping more characters than there are.
    EXPECT_EQ(CopyFrom(QStringLiteral("abcdef"), 3), "cdef");
    EXPECT_EQ(CopyFrom(QStringLiteral("abc"), 9), "");
    EXPECT_EQ(DropRight(QStringLiteral("abcdef"), 2), "abcd");
    EXPECT_EQ(DropRight(QStringLiteral("ab"), 3), "");
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(Clamp(-1, 0, 3), 0);
    EXPECT_EQ(Clamp(2, 0, 3), 2);
    EXPECT_EQ(BoolLetter(true), "T");
    EXPECT_EQ(BoolLetter(false), "F");
    for (const char* t : {"T", "true", "Y", "yes"})
        EXPECT_TRUE(FlagIsTrue(QString::fromLatin1(t))) << t;
    // A digit, an empty text or a leading space is not true, so the text is not trimmed first.
    for (const char* t : {"", "F", "1", " T"})
        EXPECT_FALSE(FlagIsTrue(QString::fromLatin1(t))) << t;
    QFont f;
    // Bits 1 and 4 set on the font read back as 5, so the two functions invert each other for
    // these bits.
    ApplyFontStyleBits(f, 1 | 4);
    EXPECT_EQ(FontStyleBits(f), 5);
}

TEST(TextUtils, IntText) {
    // Surrounding spaces are allowed and the value must fit a signed 64-bit integer:
    // 9223372036854775807 passes, one more fails.
    for (const char* t : {"0", "-12", " 42 ", "9223372036854775807"})
        EXPECT_TRUE(IsIntText(t)) << t;
    for (const char* t : {"", "  ", "abc", "1.5", "9223372036854775808", "12a"})
        EXPECT_FALSE(IsIntText(t)) << t;
}

TEST(DateTimeFormat, ProcessFormats) {
    const QDateTime dt(QDate(2026, 1, 5), QTime(9, 5, 7));
    // Display forms leave month, day and hour unpadded, and FormatDateTime shows the date alone at
    // exactly midnight.
    EXPECT_EQ(FormatShortDate(dt.date()), "2026-1-5");
    EXPECT_EQ(FormatLongDate(dt.date()), QStringLiteral("2026年1月5日"));
    EXPECT_EQ(FormatLongTime(dt.time()), "9:05:07");
    EXPECT_EQ(FormatShortTime(dt.time()), "9:05");
    EXPECT_EQ(FormatDateTime(dt), "2026-1-5 9:05:07");
    EXPECT_EQ(FormatDateTime(QDateTime(dt.date(), QTime(0, 0))), "2026-1-5");
    EXPECT_EQ(ToDbDateTime(dt), "2026-01-05 09:05:07");
    EXPECT_EQ(FromDbDateTime("2026-01-05 09:05:07"), dt);
    EXPECT_EQ(FromDbDateTime("2026-01-05")->time(), QTime(0, 0));
}

TEST(DateTimeFormat, StoredFormAgreesWithTheGeneralFormatter) {
    // A year below 1000, a negative year, a five-digit year, dropped milliseconds and a null
    // QDateTime must each match Qt's own formatting exactly.
    const QDateTime times[] = {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
                               QDateTime(QDate(5, 3, 4), QTime(0, 0, 1)),
                               QDateTime(QDate(999, 10, 10), QTime(10, 10, 10, 999)),
                               QDateTime(QDate(9999, 1, 1), QTime(1, 2, 3)),
                               QDateTime(QDate(-44, 3, 15), QTime(12, 0)),
                               QDateTime(QDate(10000, 1, 1), QTime(0, 0)),
                               QDateTime()};
    for (const QDateTime& dt : times)
        EXPECT_EQ(ToDbDateTime(dt), dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << dt.toString().toStdString();
}

TEST(DateTimeFormat, WallClockReadsTheStoredFieldsWithoutAZone) {
    // The same fields as FromDbDateTime, for every text it reads or refuses.
    const char* texts[] = {"2026-01-05 09:05:07",
                           " 2026-12-31 23:59:59 ",
                           "2026-01-05",
                           "2024-02-29 00:00:00",
                           "2023-02-29 10:00:00",
                           "2026-01-05 24:00:00",
                           "0000-01-01 00:00:00",
                           "2026-1-5 9:05:07",
                           "2026-01-05T09:05:07",
                           "yesterday",
                           ""};
    for (const char* text : texts) {
        const std::optional<QDateTime> local = FromDbDateTime(text);
        const std::optional<QDateTime> wall = WallClockFromDbDateTime(text);
        // ASSERT here ends the whole test, so the dereferences below never run on a missing value.
        ASSERT_EQ(wall.has_value(), local.has_value()) << text;
        if (!wall)
            continue;
        EXPECT_EQ(wall->date(), local->date()) << text;
        EXPECT_EQ(wall->time(), local->time()) << text;
        // The wall-clock reading is tagged UTC, so its fields equal the stored ones with no local
        // zone applied.
        EXPECT_EQ(wall->timeSpec(), Qt::UTC) << text;
    }
}

TEST(DateTimeFormat, Parsing) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"2026-12-07", true}, {"2026-1-5", true},        {"2026-1-5 9:05", true}, {"2026-1-5 9:05:07", true},
        {"9:05", true},       {"2026-2-30", false},      {"abc", false},          {"", false},
        {"2026/1/5", false},  {"2026-1-5 25:00", false}, {"2026-13-1", false},
    };
    // Only hyphen-separated dates pass, fields may be unpadded, a time alone passes, and
    // impossible dates or hours fail.
    for (const Case& c : cases)
        EXPECT_EQ(IsDateTimeText(QString::fromLatin1(c.text)), c.ok) << c.text;
    EXPECT_EQ(ParseDateTime("2026-12-07")->date(), QDate(2026, 12, 7));
}

TEST(IniFile, WriteReadCaseInsensitiveAndKeepsOtherKeys) {
    test::TempDir dir;
    const QString file = dir.file("a.ini");
    EXPECT_EQ(ReadIni(file, "PARAM", "x", "dflt"), "dflt");
    WriteIni(file, "PARAM", {"LastCompactDate", "Other"}, {"2026-12-01", "中文"});
    WriteIni(file, "sysPar", {"NearDayRepeat"}, {"1"});
    // Section and key names match regardless of case, so this write replaces the earlier value
    // instead of adding a key, and Other in the same section stays.
    WriteIni(file, "param", {"lastcompactdate"}, {"2026-12-13"});
    EXPECT_EQ(ReadIni(file, "Param", "LASTCOMPACTDATE"), "2026-12-13");
    EXPECT_EQ(ReadIni(file, "PARAM", "Other"), QStringLiteral("中文"));
    EXPECT_EQ(ReadIni(file, "sysPar", "NearDayRepeat"), "1");
    EXPECT_EQ(ReadIni(file, "sysPar", "Missing", "d"), "d");
}

TEST(IniFile, Errors) {
    test::TempDir dir;
    try {
        // Two keys with one value throws AppError; FAIL marks the test failed if nothing is
        // thrown.
        WriteIni(dir.file("a.ini"), "s", {"a", "b"}, {"1"});
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("标识符与与值的个数不一致！"));
    }
    EXPECT_THROW(WriteIni(dir.file("missing/a.ini"), "s", {"a"}, {"1"}), AppError);
}

TEST(FileUtils, TempSubDirAndDeleteTree) {
    test::TempDir dir;
    const QString cwd = QDir::currentPath();
    // The path ends with a slash, so its file name is empty, and the folder's own name is 8
    // characters starting with T.
    const QString sub = MakeTempSubDir(dir.path());
    EXPECT_TRUE(sub.endsWith('/'));
    EXPECT_TRUE(QFileInfo(sub).fileName().isEmpty());
    EXPECT_TRUE(QDir(sub).dirName().startsWith('T'));
    EXPECT_EQ(QDir(sub).dirName().size(), 8);
    QDir(sub).mkpath("a/b");
    QFile f(sub + "a/b/x.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A link to a folder outside must be removed, not followed.
    const QString outside = dir.file("keep");
    QDir().mkpath(outside);
    QFile(outside + "/k.txt").open(QIODevice::WriteOnly);
    QFile::link(outside, sub + "a/link");
    EXPECT_TRUE(DeleteDirTree(sub));
    EXPECT_FALSE(QDir(sub).exists());
    // The outside file surviving shows that the link itself was removed, not followed.
    EXPECT_TRUE(QFile::exists(outside + "/k.txt"));
    // Deleting must not leave the process in another working folder.
    EXPECT_EQ(QDir::currentPath(), cwd);
}
