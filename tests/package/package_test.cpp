// The Debian package end to end: cpack builds it from this build folder and lintian finds no
// error in it; dpkg installs it into a scratch root (with its own dpkg database); the installed
// program starts on a fresh home under a virtual display, a capture through the installed
// native host becomes a bill, and the installed tovana-cli prints its waybill into a PDF; a
// newer package installed over it finds the bill again.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

#include <iostream>

#include "support/processes.h"
#include "support/temp_dir.h"

namespace {

struct RunResult {
    int code = -1;
    QString out, err;
};

RunResult Exec(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int timeoutMs = 600000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    RunResult r;
    if (!p.waitForStarted(10000)) {
        r.err = program + QStringLiteral(" did not start");
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = program + QStringLiteral(" did not finish");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QJsonObject Json(const QString& file) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Text(const QString& file) {
    return QString::fromUtf8(Bytes(file));
}

// Builds the package of this build folder as `version` into `folder`; returns the .deb.
QString BuildPackage(const QString& version, const QString& folder) {
    const RunResult r =
        Exec(QStringLiteral(TOVANA_CPACK),
             {QStringLiteral("--config"), QStringLiteral(TOVANA_BINARY_DIR "/CPackConfig.cmake"),
              QStringLiteral("-B"), folder, QStringLiteral("-D"),
              QStringLiteral("CPACK_PACKAGE_VERSION=") + version});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList debs = QDir(folder).entryList({QStringLiteral("tovana_*.deb")}, QDir::Files);
    EXPECT_EQ(debs.size(), 1) << r.out.toStdString();
    return debs.isEmpty() ? QString() : QDir(folder).filePath(debs.first());
}

// The Chromium extension id of a manifest's key: the first 32 hex digits of its SHA-256,
// each as a letter a–p.
QString ChromiumId(const QString& manifest) {
    const QByteArray key =
        QByteArray::fromBase64(Json(manifest)[QStringLiteral("key")].toString().toLatin1());
    QString id;
    for (char c : QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
        id += QChar(u'a' + QByteArray(1, c).toInt(nullptr, 16));
    return id;
}

// One capture message through a native host process, as the browser sends it.
QJsonObject Capture(const QString& host, const QStringList& args, const QProcessEnvironment& env) {
    const QByteArray message =
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("type"), QStringLiteral("capture")},
                {QStringLiteral("nickname"), QStringLiteral("tb买家01")},
                {QStringLiteral("list"),
                 QStringLiteral(
                     "<table><tr><td>h</td></tr><tr><td>h</td></tr><tr><td>订单编号：1 成交时间：x</td>"
                     "</tr><tr><td>袜子</td><td>5</td><td>1</td><td></td><td>tb买家01 联系</td>"
                     "<td>买家已付款 详情</td><td>5</td><td></td></tr><tr><td>f</td></tr>"
                     "<tr><td>f</td></tr></table>")},
                {QStringLiteral("detail"),
                 QStringLiteral("<div><table></table><table><tr><td>收货地址：</td><td>张三，13800000000，"
                                "浙江省 杭州市 文三路1号，310000</td></tr></table></div>")}})
            .toJson(QJsonDocument::Compact);
    return tovana::test::NativeHostReply(host, args, env, message, 120000);
}

class PackageTest : public ::testing::Test {
  protected:
    // Installs `deb` into the scratch root: dpkg's own database there, no dependencies
    // looked up (the machine's libraries serve), no maintainer scripts (the package has none).
    // Without root, the files are unpacked over the root instead.
    void Install(const QString& deb) {
        const RunResult r =
            ::getuid() == 0
                ? Exec(QStringLiteral("dpkg"),
                       {QStringLiteral("--root=") + root_, QStringLiteral("--log=") + dir_.file("dpkg.log"),
                        QStringLiteral("--force-depends"), QStringLiteral("--force-not-root"),
                        QStringLiteral("--force-bad-path"), QStringLiteral("-i"), deb})
                : Exec(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root_});
        ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    }

    QString Sql(const QString& sql) {
        const RunResult r = Exec(QStringLiteral("sqlite3"), {data_ + QStringLiteral("qh_Tovana.db"), sql});
        return r.out.trimmed();
    }

    void SetUp() override {
        for (const char* tool : {"dpkg-deb", "dpkg", "Xvfb", "sqlite3", "pdftotext"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        root_ = dir_.file("root");
        for (const char* sub : {"var/lib/dpkg/info", "var/lib/dpkg/updates"})
            QDir().mkpath(root_ + QLatin1Char('/') + QLatin1String(sub));
        QFile status(root_ + QStringLiteral("/var/lib/dpkg/status"));
        ASSERT_TRUE(status.open(QIODevice::WriteOnly));
        // A fresh user: own home, own runtime folder, the default data folder.
        const QString home = dir_.file("home");
        QDir().mkpath(home);
        QDir().mkdir(dir_.file("run"));
        QFile::setPermissions(dir_.file("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TOVANA_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QT_QPA_PLATFORM",
                                 "DISPLAY", "WAYLAND_DISPLAY"})
            env_.remove(QString::fromLatin1(name));
        env_.insert(QStringLiteral("HOME"), home);
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.file("run"));
        data_ = home + QStringLiteral("/.local/share/tovana/");
    }

    void TearDown() override {
        for (QProcess* p : {&program_, &display_})
            tovana::test::StopProcess(*p);
    }

    // A fresh user's first run of the program installed under `prefix` ("" for the system):
    // the installed tovana-cli makes the default data folder (a default sender and saving
    // without questions, as a seller would set them), one start of the installed program
    // under a virtual display, a capture through the installed native host, and the waybill
    // printed into a PDF by the installed tovana-cli. Returns the bill's id.
    QString FirstRunPrintsACapturedWaybill(const QString& prefix, const QString& chromiumId) {
        QString bill;
        FirstRun(prefix, chromiumId, &bill);
        return bill;
    }
    void FirstRun(const QString& prefix, const QString& chromiumId, QString* billOut) {
        const QString cli = prefix + QStringLiteral("/usr/bin/tovana-cli");
        RunResult r = Exec(cli, {QStringLiteral("open")}, env_);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        Sql(
            QStringLiteral("insert into qh_fromInfo(fromName,fromAdd,isDefault) values('李四','杭州',1);"
                           "insert into comSys(ParName,ParVal) values('AutoSave-OKI','1');"));
        {
            QFile ini(data_ + QStringLiteral("config/TfrmMain.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[sysPar]\r\nNearDayRepeat=0\r\n");
        }

        // One start of the installed program under a virtual display.
        StartDisplay();
        program_.setProcessEnvironment(env_);
        program_.start(prefix + QStringLiteral("/usr/bin/tovana"), QStringList());
        ASSERT_TRUE(program_.waitForStarted(10000));
        for (int i = 0; i < 600 && !QFile::exists(data_ + QStringLiteral("native-host/tovana-native-host"));
             ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(data_ + QStringLiteral("native-host/tovana-native-host")))
            << program_.readAllStandardError().toStdString();

        // The browser starts the installed host; the capture reaches the running program.
        const QJsonObject reply =
            Capture(prefix + QStringLiteral("/usr/lib/tovana/tovana-native-host"),
                    {QStringLiteral("chrome-extension://") + chromiumId + QLatin1Char('/')}, env_);
        EXPECT_TRUE(reply[QStringLiteral("ok")].toBool()) << QJsonDocument(reply).toJson().toStdString();
        EXPECT_EQ(reply[QStringLiteral("delivery")].toString(), QStringLiteral("handed"));
        EXPECT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
        const QString bill = Sql(QStringLiteral("select ID from qh_expressList where toName='张三'"));
        ASSERT_FALSE(bill.isEmpty())
            << Sql(QStringLiteral("select count(*) from qh_expressList")).toStdString();

        // The waybill of the bill, printed into a PDF by the installed tovana-cli.
        const QString pdf = dir_.file("waybill.pdf");
        r = Exec(
            cli,
            {QStringLiteral("render"), QStringLiteral("--template"), QStringLiteral("express_sign_user_1"),
             QStringLiteral("--bill"), bill, QStringLiteral("--out"), pdf},
            env_);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(Exec(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                        .out.contains(QStringLiteral("张三")));
        program_.terminate();
        ASSERT_TRUE(program_.waitForFinished(20000));
        *billOut = bill;
    }

    // A virtual display of 1280 × 1024; its number goes into the environment.
    void StartDisplay() {
        display_.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        ASSERT_TRUE(display_.waitForStarted(10000));
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            display_.waitForReadyRead(200);
            number += display_.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
        env_.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    }

    tovana::test::TempDir dir_;
    QString root_;
    QString data_;
    QProcessEnvironment env_;
    QProcess display_;
    QProcess program_;
};

TEST_F(PackageTest, InstallsStartsCapturesPrintsAndUpgradesKeepingTheBills) {
    const QString deb = BuildPackage(QStringLiteral(TOVANA_VERSION), dir_.file("deb1"));
    ASSERT_FALSE(deb.isEmpty());
    // The name says package, version and architecture; the libraries make the dependencies.
    const QString arch = Exec(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    EXPECT_EQ(QFileInfo(deb).fileName(),
              QStringLiteral("tovana_" TOVANA_VERSION "_") + arch + QStringLiteral(".deb"));
    const QString depends =
        Exec(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}).out;
    for (const char* needed : {"libqt6widgets6", "libqt6sql6-sqlite", "libzint", "qt6-qpa-plugins", "libc6"})
        EXPECT_TRUE(depends.contains(QLatin1String(needed))) << needed << " in " << depends.toStdString();

    // lintian, where installed, reports no error; what it reports is shown.
    if (!QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty()) {
        const RunResult lintian = Exec(QStringLiteral("lintian"),
                                       {QStringLiteral("--allow-root"), QStringLiteral("--tag-display-limit"),
                                        QStringLiteral("0"), QStringLiteral("-I"), deb});
        std::cout << "lintian:\n" << lintian.out.toStdString() << lintian.err.toStdString() << std::endl;
        for (const QString& line : lintian.out.split(u'\n'))
            EXPECT_FALSE(line.startsWith(QStringLiteral("E:"))) << line.toStdString();
    }

    Install(deb);
    const QString hostPath = QStringLiteral("/usr/lib/tovana/tovana-native-host");
    for (const char* program :
         {"/usr/bin/tovana", "/usr/bin/tovana-cli", "/usr/lib/tovana/tovana-native-host"})
        EXPECT_TRUE(QFileInfo(root_ + QLatin1String(program)).isExecutable()) << program;
    // The host manifests name the installed host and only our extension.
    const QString chromiumId =
        ChromiumId(root_ + QStringLiteral("/usr/share/tovana/extension/chromium/manifest.json"));
    const QString firefoxId =
        Json(root_ + QStringLiteral("/usr/share/tovana/extension/firefox/manifest.json"))[QStringLiteral(
            "browser_specific_settings")][QStringLiteral("gecko")][QStringLiteral("id")]
            .toString();
    for (const char* folder :
         {"/etc/chromium/native-messaging-hosts", "/etc/opt/chrome/native-messaging-hosts",
          "/etc/opt/edge/native-messaging-hosts"}) {
        const QJsonObject m =
            Json(root_ + QLatin1String(folder) + QStringLiteral("/com.tovana.capture.json"));
        EXPECT_EQ(m[QStringLiteral("path")].toString(), hostPath) << folder;
        EXPECT_EQ(m[QStringLiteral("allowed_origins")].toArray(),
                  QJsonArray{QStringLiteral("chrome-extension://") + chromiumId + QLatin1Char('/')})
            << folder;
    }
    const QJsonObject firefox =
        Json(root_ + QStringLiteral("/usr/lib/mozilla/native-messaging-hosts/com.tovana.capture.json"));
    EXPECT_EQ(firefox[QStringLiteral("path")].toString(), hostPath);
    EXPECT_EQ(firefox[QStringLiteral("allowed_extensions")].toArray(), QJsonArray{firefoxId});
    // The browsers keep the extension: Debian's chromium loads its folder, Firefox ESR's
    // policy installs the add-on.
    EXPECT_TRUE(
        QFile::exists(root_ + QStringLiteral("/usr/share/chromium/extensions/tovana-capture/manifest.json")));
    const QJsonObject addOn =
        Json(root_ + QStringLiteral("/usr/share/firefox-esr/distribution/policies.json"))[QStringLiteral(
            "policies")][QStringLiteral("ExtensionSettings")][firefoxId]
            .toObject();
    EXPECT_EQ(addOn[QStringLiteral("installation_mode")].toString(), QStringLiteral("force_installed"));
    const QString xpi = addOn[QStringLiteral("install_url")].toString().remove(QStringLiteral("file://"));
    EXPECT_TRUE(QFile::exists(root_ + xpi)) << xpi.toStdString();
    // Menu entry, icons, man pages, seed.
    const QString desktop = Text(root_ + QStringLiteral("/usr/share/applications/tovana.desktop"));
    EXPECT_TRUE(desktop.contains(QStringLiteral("Name=青禾快递单发货单打印软件\n")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("Categories=Office;")));
    for (const char* file :
         {"/usr/share/icons/hicolor/scalable/apps/tovana.svg",
          "/usr/share/icons/hicolor/48x48/apps/tovana.png",
          "/usr/share/icons/hicolor/256x256/apps/tovana.png", "/usr/share/man/man1/tovana-cli.1.gz",
          "/usr/share/tovana/seed/qh_EPFList.tsv", "/usr/share/doc/tovana/copyright"})
        EXPECT_TRUE(QFile::exists(root_ + QLatin1String(file))) << file;
    if (::getuid() == 0) {
        EXPECT_TRUE(
            Text(root_ + QStringLiteral("/var/lib/dpkg/info/tovana.conffiles"))
                .contains(QStringLiteral("/etc/chromium/native-messaging-hosts/com.tovana.capture.json")));
    }

    const QString bill = FirstRunPrintsACapturedWaybill(root_, chromiumId);
    ASSERT_FALSE(bill.isEmpty());
    const QString cli = root_ + QStringLiteral("/usr/bin/tovana-cli");
    RunResult r;

    // The data folder is the user's, never inside the installed tree.
    QDirIterator files(root_, {QStringLiteral("qh_Tovana.db")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext());

    // A newer package over it: the data folder stays as it was, and the new program finds
    // the bill.
    QStringList parts = QStringLiteral(TOVANA_VERSION).split(u'.');
    parts.last() = QString::number(parts.last().toInt() + 1);
    const QString newer = BuildPackage(parts.join(u'.'), dir_.file("deb2"));
    ASSERT_FALSE(newer.isEmpty());
    const QByteArray before =
        QCryptographicHash::hash(Bytes(data_ + QStringLiteral("qh_Tovana.db")), QCryptographicHash::Sha256);
    Install(newer);
    EXPECT_EQ(
        QCryptographicHash::hash(Bytes(data_ + QStringLiteral("qh_Tovana.db")), QCryptographicHash::Sha256),
        before);
    if (::getuid() == 0) {
        EXPECT_EQ(Exec(QStringLiteral("dpkg-query"),
                       {QStringLiteral("--admindir=") + root_ + QStringLiteral("/var/lib/dpkg"),
                        QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("tovana")})
                      .out,
                  parts.join(u'.'));
    }
    r = Exec(cli, {QStringLiteral("open")}, env_);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Sql(QStringLiteral("select ID from qh_expressList where toName='张三'")), bill);
    r = Exec(cli,
             {QStringLiteral("render"), QStringLiteral("--template"), QStringLiteral("express_sign_user_1"),
              QStringLiteral("--bill"), bill, QStringLiteral("--out"), dir_.file("again.pdf")},
             env_);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

// On a throw-away machine only (root and TOVANA_SYSTEM_INSTALL_TEST=1, as CI runs): apt
// installs the package with its dependencies, a fresh user prints a captured waybill with
// the installed programs, Firefox ESR (when present) installs the add-on through the
// package's policy, and the package is purged again.
TEST_F(PackageTest, AptInstallsThePackageAndAFreshUserPrintsAWaybill) {
    if (::getuid() != 0 || qgetenv("TOVANA_SYSTEM_INSTALL_TEST") != "1")
        GTEST_SKIP() << "installs into the system: only as root with TOVANA_SYSTEM_INSTALL_TEST=1";
    if (Exec(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("tovana")}).code == 0)
        GTEST_SKIP() << "tovana is installed on this machine already";
    const QString deb = BuildPackage(QStringLiteral(TOVANA_VERSION), dir_.file("deb"));
    ASSERT_FALSE(deb.isEmpty());
    QProcessEnvironment apt = QProcessEnvironment::systemEnvironment();
    apt.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    struct Purge {
        QProcessEnvironment env;
        ~Purge() {
            Exec(QStringLiteral("apt-get"),
                 {QStringLiteral("purge"), QStringLiteral("-y"), QStringLiteral("tovana")}, env);
        }
    } purge{apt};
    const RunResult install = Exec(
        QStringLiteral("apt-get"),
        {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("--no-install-recommends"), deb},
        apt);
    ASSERT_EQ(install.code, 0) << install.out.toStdString() << install.err.toStdString();
    const QString chromiumId =
        ChromiumId(QStringLiteral("/usr/share/tovana/extension/chromium/manifest.json"));
    EXPECT_EQ(Json(QStringLiteral(
                  "/etc/chromium/native-messaging-hosts/com.tovana.capture.json"))[QStringLiteral("path")]
                  .toString(),
              QStringLiteral("/usr/lib/tovana/tovana-native-host"));
    EXPECT_FALSE(FirstRunPrintsACapturedWaybill(QString(), chromiumId).isEmpty());

    // Firefox ESR installs and enables the unsigned add-on at its first start.
    if (QFileInfo(QStringLiteral("/usr/bin/firefox-esr")).isExecutable()) {
        const QString profile = dir_.file("firefox-profile");
        QDir().mkpath(profile);
        QProcess firefox;
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
        firefox.setProcessEnvironment(env);
        firefox.start(QStringLiteral("/usr/bin/firefox-esr"),
                      {QStringLiteral("--headless"), QStringLiteral("--no-remote"),
                       QStringLiteral("--profile"), profile, QStringLiteral("about:blank")});
        ASSERT_TRUE(firefox.waitForStarted(10000));
        bool active = false;
        for (int i = 0; i < 120 && !active; ++i) {
            QThread::msleep(500);
            for (const QJsonValue& addOn : QJsonDocument::fromJson(Bytes(
                     profile + QStringLiteral("/extensions.json")))[QStringLiteral("addons")]
                                               .toArray())
                if (addOn[QStringLiteral("id")].toString() == QStringLiteral("lingxi-capture@tovana.local"))
                    active = addOn[QStringLiteral("active")].toBool();
        }
        firefox.terminate();
        if (!firefox.waitForFinished(10000)) {
            firefox.kill();
            firefox.waitForFinished(5000);
        }
        EXPECT_TRUE(active) << "Firefox ESR did not enable the add-on";
    }
}

}  // namespace
