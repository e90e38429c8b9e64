// The watcher against the real X server: another process owns the clipboard (xclip), and our own
// writes go through QClipboard, as in the running app.
#include "core/Notifications.h"
#include "platform/Pasteboard.h"
#include "platform/ClipboardForms.h"
#include "platform/SystemPasteboard.h"
#include "platform/XTestClient.h"
#include "services/ClipboardWatcher.h"
#include "support/ClipboardRead.h"
#include "support/TestMain.h"
#include "support/LogCapture.h"
#include "support/StallProbe.h"
#include "support/TestServices.h"
#include "support/XclipCopier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Another application owning the clipboard as the test tells it to (tests/services/clipboard_owner).
class ClipboardOwner final
{
public:
    ~ClipboardOwner()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    bool start(const QStringList &arguments)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/clipboard_owner"));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_said += QString::fromUtf8(m_process.readAllStandardOutput());
        });
        m_process.start();
        return m_process.waitForStarted() && QTest::qWaitFor([this] { return m_said.contains(QStringLiteral("owner ready")); }, 10000);
    }

    int retakes() const { return int(m_said.count(QStringLiteral("owner took it again"))); }

private:
    QProcess m_process;
    QString m_said;
};

} // namespace

class ClipboardWatcherX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void capturesAnotherApplicationsCopiesOnce();
    void secretHintIsRecognised();
    void otherOwnersOffers_data();
    void otherOwnersOffers();
    void ownersThatNeverAnswerCostTheMainThreadNothing_data();
    void ownersThatNeverAnswerCostTheMainThreadNothing();
    void textBound_data();
    void textBound();
    void copiesInDesktopApplications_data();
    void copiesInDesktopApplications();

private:
    // Starts the watcher afresh, after the clipboard's current owner has been seen, so only the
    // copies made from now on are captured.
    void startWatching();
    void xclipCopy(const QByteArray &bytes, const QString &target = {}) { QVERIFY(m_xclip.copy(bytes, target)); }
    QStringList capturedContents() const;

    TestSupport::XclipCopier m_xclip;
    XTestClient m_keyboard;
    std::unique_ptr<QSignalSpy> m_changed;
};

void ClipboardWatcherX11Test::initTestCase()
{
    if (!TestSupport::XclipCopier::isAvailable()) {
        if (TestSupport::TestEnvironment::isCi())
            QFAIL("needs the xcb platform and xclip (run under make test)");
        QSKIP("needs the xcb platform and xclip (run under make test)");
    }
    m_changed = std::make_unique<QSignalSpy>(&Notifications::shared(), &Notifications::clipboardChanged);
    TestSupport::services().watcher().setPollInterval(20);
    TestSupport::services().watcher().setUploadStarter([](const ClipboardEntry &, const QByteArray &) {});
}

void ClipboardWatcherX11Test::cleanupTestCase()
{
    TestSupport::services().watcher().stop();
}

QStringList ClipboardWatcherX11Test::capturedContents() const
{
    QStringList contents;
    for (const QList<QVariant> &arguments : *m_changed) {
        const auto entry = arguments.at(0).value<ClipboardEntry>();
        contents << (entry.contentType == QLatin1String("image") ? QStringLiteral("<image>") : *entry.content);
    }
    return contents;
}

void ClipboardWatcherX11Test::capturesAnotherApplicationsCopiesOnce()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);

    const qint64 countBefore = TestSupport::services().pasteboard().changeCount();
    xclipCopy("on the clipboard before start " + marker.toUtf8());
    QTRY_COMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("on the clipboard before start ") + marker));
    // The owner-change event can trail the content under load; start only once it has arrived,
    // so the content really was there before the watcher started.
    QTRY_VERIFY(TestSupport::services().pasteboard().changeCount() != countBefore);
    watcher.start();

    const QString first = QStringLiteral("copied in another app ") + marker;
    xclipCopy(first.toUtf8());
    QTRY_COMPARE(capturedContents(), QStringList{first});

    QTemporaryDir folder;
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    const QString pngPath = folder.filePath(QStringLiteral("copy.png"));
    QVERIFY(image.save(pngPath, "PNG"));
    QFile png(pngPath);
    QVERIFY(png.open(QIODevice::ReadOnly));
    xclipCopy(png.readAll(), QStringLiteral("image/png"));
    QTRY_COMPARE(capturedContents(), (QStringList{first, QStringLiteral("<image>")}));
    const auto imageEntry = m_changed->at(1).at(0).value<ClipboardEntry>();
    QCOMPARE(QImage(*imageEntry.displayImageData).convertToFormat(QImage::Format_RGB32), image);

    // our own write, as the history window makes it: flagged, cleared, written
    watcher.setIgnoringNext(true);
    TestSupport::services().pasteboard().clearContents();
    TestSupport::services().pasteboard().writeText(QStringLiteral("written by Zelmio ") + marker);
    QTRY_VERIFY(!watcher.isIgnoringNext());

    // the next copy elsewhere is the next capture: nothing came in between, nothing twice
    const QString last = QStringLiteral("last copy ") + marker;
    xclipCopy(last.toUtf8());
    QTRY_COMPARE(capturedContents(), (QStringList{first, QStringLiteral("<image>"), last}));
    watcher.stop();
}

void ClipboardWatcherX11Test::secretHintIsRecognised()
{
    auto *data = new QMimeData;
    data->setText(QStringLiteral("p4ssw0rd"));
    data->setData(QLatin1String(ClipboardForms::kSecretHint), "secret");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QVERIFY(TestSupport::readClipboard(TestSupport::services().pasteboard()).isSecret);

    TestSupport::services().pasteboard().writeText(QStringLiteral("not a secret"));
    QVERIFY(!TestSupport::readClipboard(TestSupport::services().pasteboard()).isSecret);

    // the highlighted text (PRIMARY selection) is never read as the clipboard
    const qint64 before = TestSupport::services().pasteboard().changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("only highlighted"), QClipboard::Selection);
    QCOMPARE(TestSupport::services().pasteboard().changeCount(), before);
    QCOMPARE(TestSupport::readClipboard(TestSupport::services().pasteboard()).text, std::optional<QString>(QStringLiteral("not a secret")));
}

void ClipboardWatcherX11Test::startWatching()
{
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    watcher.stop();
    watcher.start();
    m_changed->clear();
}

void ClipboardWatcherX11Test::otherOwnersOffers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<QStringList>("captured");
    // GTK's forms, in its order: LF on UTF8_STRING, CRLF on the text/plain ones.
    QTest::newRow("a GTK editor's three lines")
        << QStringList{u"--offer"_s, u"text/plain;charset=utf-8=one\\r\\ntwo\\r\\nthree"_s, u"--offer"_s,
                       u"UTF8_STRING=one\\ntwo\\nthree"_s, u"--offer"_s, u"text/plain=one\\r\\ntwo\\r\\nthree"_s}
        << false << QStringList{u"one\ntwo\nthree"_s};
    QTest::newRow("only text/plain") << QStringList{u"--offer"_s, u"text/plain=plain ünïcode"_s} << false
                                     << QStringList{u"plain ünïcode"_s};
    QTest::newRow("a password manager's secret")
        << QStringList{u"--offer"_s, u"UTF8_STRING=hunter2"_s, u"--offer"_s, u"x-kde-passwordManagerHint=secret"_s}
        << true << QStringList{};
    QTest::newRow("a hint that names no secret")
        << QStringList{u"--offer"_s, u"UTF8_STRING=not hidden"_s, u"--offer"_s, u"x-kde-passwordManagerHint=public"_s}
        << false << QStringList{u"not hidden"_s};
    // Only the first forms of the list are looked at, each compared as a number: no name of
    // the ten thousand is asked for.
    QTest::newRow("ten thousand forms listed")
        << QStringList{u"--offer"_s, u"UTF8_STRING=the first of many"_s, u"--extra-forms"_s, u"10000"_s} << false
        << QStringList{u"the first of many"_s};
}

// Another process's offer, read the way a capture reads it: the form each toolkit fills as it
// is, the password manager's hint honoured.
void ClipboardWatcherX11Test::otherOwnersOffers()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, secret);
    QFETCH(QStringList, captured);
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    Pasteboard &pasteboard = TestSupport::services().pasteboard();
    startWatching();
    const qint64 before = pasteboard.changeCount();
    ClipboardOwner owner;
    QVERIFY(owner.start(arguments));
    QTRY_VERIFY(pasteboard.changeCount() != before);
    QTRY_VERIFY(!watcher.isPollArmed());

    // Queued behind the watcher's own read, so that one has ended when this one answers.
    const ClipboardContent content = TestSupport::readClipboard(pasteboard);
    QCOMPARE(content.isSecret, secret);
    QCOMPARE(capturedContents(), captured);
    watcher.stop();
}

void ClipboardWatcherX11Test::ownersThatNeverAnswerCostTheMainThreadNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("never answers") << QStringList{u"--silent"_s};
    QTest::newRow("takes the clipboard again every 2 s") << QStringList{u"--silent"_s, u"--retake-ms"_s, u"2000"_s};
}

// An owner that never answers (a hung application, a hostile client) costs the main loop
// nothing: the read waits on its own thread and gives up, and the next copy is captured.
void ClipboardWatcherX11Test::ownersThatNeverAnswerCostTheMainThreadNothing()
{
    QFETCH(QStringList, arguments);
    const bool retakes = arguments.contains(u"--retake-ms"_s);
    TestSupport::LogCapture log;
    startWatching();
    ClipboardOwner owner;
    QVERIFY(owner.start(arguments));

    TestSupport::StallProbe probe;
    if (retakes) {
        // Each new owner ends the read of the one before; right after a retake the next copy
        // has two seconds before the owner takes the clipboard back.
        QVERIFY(probe.waitUntil([&] { return owner.retakes() >= 2; }, 8000));
    } else {
        QVERIFY(probe.waitUntil([&] { return !log.notes(u"zelmio.clipboard"_s).isEmpty(); }, 8000));
        QCOMPARE(log.notes(u"zelmio.clipboard"_s),
                 QStringList{u"The clipboard's owner sent no list of forms for 3 s: this copy is not captured"_s});
    }
    const QString next = u"the next copy "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    xclipCopy(next.toUtf8());
    QVERIFY(probe.waitUntil([&] { return capturedContents() == QStringList{next}; }, 5000));
    // Qt's own read waited 5 s per change on the main thread. The main thread's own work per
    // turn stays far below a frame; its wall time also holds the waits of a loaded machine.
    QVERIFY2(probe.mostCpuMs() < 50, qPrintable(QString::number(probe.mostCpuMs())));
    QVERIFY2(probe.longestMs() < 500, qPrintable(QString::number(probe.longestMs())));
    TestSupport::services().watcher().stop();
}

void ClipboardWatcherX11Test::textBound_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("at the bound") << ClipboardForms::kMaxTextBytes;
    QTest::newRow("over the bound") << ClipboardForms::kMaxTextBytes + 1;
}

// A text up to the bound is captured whole; a larger one is not captured at all, a line says
// so, and the next copy is captured as usual.
void ClipboardWatcherX11Test::textBound()
{
    QFETCH(qsizetype, size);
    const bool over = size > ClipboardForms::kMaxTextBytes;
    TestSupport::LogCapture log;
    startWatching();
    QByteArray text(size, 'x');
    for (qsizetype i = 79; i < size - 1; i += 80)
        text[i] = '\n';
    xclipCopy(text);
    if (over) {
        QTRY_VERIFY_WITH_TIMEOUT(!log.notes(u"zelmio.clipboard"_s).isEmpty(), 30000);
        QCOMPARE(log.notes(u"zelmio.clipboard"_s),
                 QStringList{u"A copied text of 16.0 MiB or more is over the 16.0 MiB bound: it is not captured"_s});
        const QString next = u"after the large one "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        xclipCopy(next.toUtf8());
        QTRY_COMPARE(capturedContents(), QStringList{next});
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_changed->size(), 1, 30000);
        QCOMPARE(m_changed->at(0).at(0).value<ClipboardEntry>().content->size(), size);
        QVERIFY(log.notes(u"zelmio.clipboard"_s).isEmpty());
    }
    TestSupport::services().watcher().stop();
}

void ClipboardWatcherX11Test::copiesInDesktopApplications_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QStringList>("captured");
    // GTK offers the text with CRLF line ends on text/plain, as it is on UTF8_STRING.
    QTest::newRow("mousepad (GTK 3): three lines") << u"mousepad"_s << QStringList{u"one\ntwo\nthree"_s};
    // Tk changes what it offers without taking the clipboard again: no owner change tells of
    // the second copy, the copy keystroke does.
    QTest::newRow("Tk: two copies, one ownership") << u"wish"_s << QStringList{u"tk copy 1"_s, u"tk copy 2"_s};
}

// Copies made with the keyboard in real applications of the desktop.
void ClipboardWatcherX11Test::copiesInDesktopApplications()
{
    QFETCH(QString, application);
    QFETCH(QStringList, captured);
    const QString program = QStandardPaths::findExecutable(application);
    if (program.isEmpty() || !m_keyboard.isOpen()) {
        const QByteArray why = "needs " + application.toUtf8() + " (scripts/install-deps installs it) and XTEST";
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    QTemporaryDir dir;
    QString title;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (application == u"mousepad") {
        const QString file = dir.filePath(u"three.txt"_s);
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("one\ntwo\nthree");
        text.close();
        arguments = {u"--disable-server"_s, file};
        title = file + u" - Mousepad"_s;
        for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable), dir.path());
        environment.insert(u"GTK_USE_PORTAL"_s, u"0"_s);
        environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
    } else {
        title = u"tk copy target"_s;
        QFile script(dir.filePath(u"copy.tcl"_s));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // What Tk's text and entry widgets do on <<Copy>>: clear, then append.
        script.write("wm title . {tk copy target}\n"
                     "set n 0\n"
                     "bind . <Control-c> { incr n; clipboard clear; clipboard append \"tk copy $n\" }\n");
        script.close();
        arguments = {script.fileName()};
    }

    startWatching();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    QVERIFY(process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyboard.focusWindowTitled(title), 20000);
    QVERIFY(m_keyboard.settle());
    if (application == u"mousepad")
        m_keyboard.type({u"Control_L"_s, u"a"_s});
    for (qsizetype copy = 1; copy <= captured.size(); ++copy) {
        m_keyboard.type({u"Control_L"_s, u"c"_s});
        QTRY_COMPARE_WITH_TIMEOUT(capturedContents(), captured.first(copy), 10000);
    }
    process.kill();
    process.waitForFinished();
    TestSupport::services().watcher().stop();
}

ZELMIO_TEST_MAIN(ClipboardWatcherX11Test)
#include "tst_clipboardwatcher_x11.moc"
