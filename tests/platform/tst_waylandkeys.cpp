// The paste keystroke in a Wayland session, against the real compositor (a headless sway):
// the virtual keyboard types into a native Qt field and into foot, the compositor's window list
// names the focused application, and the router picks the way that reaches it.
#include "platform/RoutingKeySynthesizer.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandKeyRoutes.h"
#include "support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Shortcut = KeySynthesizer::Shortcut;

namespace {

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class WaylandKeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void pastesIntoTheFocusedNativeApplication_data();
    void pastesIntoTheFocusedNativeApplication();

private:
    // A process kept until the test function ends.
    QProcess *start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment);
    // Puts `text` on the Wayland clipboard (and PRIMARY with `primary`) through wl-copy.
    void wlCopy(const QString &text, bool primary);

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<RoutingKeySynthesizer> m_keys;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void WaylandKeysTest::initTestCase()
{
    QString error;
    m_connection = WaylandConnection::open(&error);
    if (!m_connection || QStandardPaths::findExecutable(u"wl-copy"_s).isEmpty()
        || QStandardPaths::findExecutable(u"foot"_s).isEmpty()) {
        const QString why = u"needs a Wayland session with wl-copy and foot (run under make test): "_s + error;
        if (TestSupport::TestEnvironment::isCi())
            QFAIL(qPrintable(why));
        QSKIP(qPrintable(why));
    }
    m_keys = WaylandKeyRoutes::makeRouter(*m_connection, {});
    QVERIFY2(m_keys->typesIntoNativeWindows(), "sway offers the virtual keyboard");
    m_keys->setKeyUpDelay(5ms);
}

void WaylandKeysTest::cleanup()
{
    for (const auto &process : m_processes) {
        process->kill();
        process->waitForFinished(5000);
    }
    m_processes.clear();
}

QProcess *WaylandKeysTest::start(const QString &program, const QStringList &arguments,
                                 const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(5000))
        return nullptr;
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void WaylandKeysTest::wlCopy(const QString &text, bool primary)
{
    QStringList arguments{u"--foreground"_s};
    if (primary)
        arguments << u"--primary"_s;
    arguments << u"--"_s << text;
    QVERIFY(start(u"wl-copy"_s, arguments, QProcessEnvironment::systemEnvironment()));
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication_data()
{
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<Shortcut>("shortcut");

    QTest::newRow("a native Qt field") << u"field"_s << u"text_field_peer"_s << Shortcut::ControlV;
    QTest::newRow("foot") << u"foot"_s << u"foot"_s << Shortcut::ShiftInsert;
}

void WaylandKeysTest::pastesIntoTheFocusedNativeApplication()
{
    QFETCH(QString, application);
    QFETCH(QString, appId);
    QFETCH(Shortcut, shortcut);

    const QString text = u"pasted 'natively' ✓ $HOME #7"_s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString received = dir.filePath(u"received"_s);
    const QString ready = dir.filePath(u"ready"_s);
    QProcessEnvironment native = QProcessEnvironment::systemEnvironment();
    native.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
    native.remove(u"DISPLAY"_s); // native for certain: no XWayland to fall back to
    if (application == u"foot") {
        // Raw mode: each pasted byte reaches the shell as it comes, no line editing.
        QVERIFY(start(u"foot"_s, {u"--log-level=warning"_s, u"sh"_s, u"-c"_s, uR"(stty raw -echo && : > "$1" && head -c "$2" > "$3")"_s, u"sh"_s,
                                  ready, QString::number(text.toUtf8().size()), received},
                      native));
    } else {
        QVERIFY(start(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u"/tests/platform/text_field_peer"_s,
                      {u"field "_s + QUuid::createUuid().toString(QUuid::WithoutBraces), received}, native));
        QFile(ready).open(QIODevice::WriteOnly);
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    const auto focusedAppId = [this] {
        const auto windowClass = m_keys->focusedWindowClass();
        return windowClass ? windowClass->instanceName : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(focusedAppId(), appId, 10000);
    QCOMPARE(m_keys->shortcutForFocusedWindow(), shortcut);
    QVERIFY(m_keys->route() != nullptr);

    wlCopy(text, shortcut == Shortcut::ShiftInsert);
    QTest::qWait(200); // wl-copy owns the selection once it has told the compositor
    m_keys->sendPaste(shortcut);
    QTRY_COMPARE_WITH_TIMEOUT(fileText(received), text, 10000);
}

ZELMIO_TEST_MAIN(WaylandKeysTest)
#include "tst_waylandkeys.moc"
