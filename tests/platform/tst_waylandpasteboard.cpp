// The clipboard of a Wayland session through data-control, in a headless sway of its own: native
// clients copy (wl-copy, a misbehaving owner of the tests' own) and paste (wl-paste), while the
// watcher of this process captures through the pasteboard the desktop gave it.
#include "core/Notifications.h"
#include "core/AppConfig.h"
#include "models/ClipboardEntry.h"
#include "platform/PlatformParts.h"
#include "platform/SystemPasteboard.h"
#include "platform/WaylandConnection.h"
#include "platform/WaylandPasteboard.h"
#include "services/ClipboardWatcher.h"
#include "support/ClipboardRead.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"
#include "support/XclipCopier.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

using TestSupport::WaylandSession;

namespace {

// Helper programs are looked up under ZELMIO_TEST_BINARY_DIR; if that variable is unset,
// qEnvironmentVariable gives an empty string and the path starts at "/tests/platform/".
QString testProgram(const QString &name)
{
    return qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + QLatin1String("/tests/platform/") + name;
}

} // namespace

// The slots run in the order declared and share one compositor, one watcher and one signal spy, so
// a test's leftovers can reach the next; the last one ends the connection the others rely on.
class WaylandPasteboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void isTheDataControlOneWithTheX11WatcherOff();
    void withoutAnAnsweringCompositorTheClipboardIsX11s();
    void capturesNativeCopiesOnce();
    void theSelectionAtStartIsNoChange();
    void aLargeCopyArrivesWhole();
    void ourWritesReachNativeClientsAndAreNotCaptured_data();
    void ourWritesReachNativeClientsAndAreNotCaptured();
    void writesThePrimarySelection();
    void anOwnerThatNeverWritesCostsNothing();
    void anOfferOverTheBoundIsRefused();
    void hostileTypeListsAreBoundedAndLoggedEscaped();
    // Last: it ends this process's connection to the compositor.
    void aLostConnectionHandsOverToX11();

private:
    // The static_cast presumes the services' pasteboard is the Wayland one, which
    // isTheDataControlOneWithTheX11WatcherOff checks with qobject_cast.
    WaylandPasteboard &pasteboard() { return static_cast<WaylandPasteboard &>(TestSupport::services().pasteboard()); }
    QStringList captured() const;
    QProcess *startHostileOwner(const QStringList &arguments);
    bool copyAndWaitForCapture(const QString &text);

    // The headless compositor every test copies and pastes through; it is created once, before the
    // watcher starts.
    std::unique_ptr<WaylandSession> m_session;
    // Records every clipboardChanged emission; init clears it before each test, so captured() sees
    // only the current test's captures.
    std::unique_ptr<QSignalSpy> m_changed;
    // Hostile owners that started and said "ready"; cleanupTestCase kills them.
    QList<QProcess *> m_owners;
    // The first eight characters of a fresh UUID, appended to each test's texts so that a capture
    // can only match text written in this run.
    QString m_run;
};

void WaylandPasteboardTest::initTestCase()
{
    if (!WaylandSession::isAvailable())
        ZELMIO_SKIP_OR_FAIL(WaylandSession::whyUnavailable());
    m_session = std::make_unique<WaylandSession>();
    // The spy is attached before the watcher starts, so no emission from the start is missed.
    m_changed = std::make_unique<QSignalSpy>(&Notifications::shared(), &Notifications::clipboardChanged);
    m_run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    // A 20 ms poll keeps the waits in these tests short; the no-op upload starter means captured
    // entries start no upload.
    watcher.setPollInterval(20);
    watcher.setUploadStarter([](const ClipboardEntry &, const QByteArray &) {});
    watcher.start();
}

void WaylandPasteboardTest::init()
{
    m_changed->clear();
}

void WaylandPasteboardTest::cleanupTestCase()
{
    // The watcher was started only if initTestCase got as far as creating the session, so it is
    // stopped only then.
    if (m_session)
        TestSupport::services().watcher().stop();
    // Each owner gets up to 2 s to exit after the kill, and all of them are ended before the
    // session is reset.
    for (QProcess *owner : std::as_const(m_owners)) {
        owner->kill();
        owner->waitForFinished(2000);
    }
    m_session.reset();
}

QStringList WaylandPasteboardTest::captured() const
{
    QStringList contents;
    // Each spy entry is one emission's argument list; its first argument is the ClipboardEntry,
    // shown by its text, or as "<image>" for an image.
    for (const QList<QVariant> &arguments : *m_changed) {
        const auto entry = arguments.at(0).value<ClipboardEntry>();
        contents << (entry.contentType == QLatin1String("image") ? QStringLiteral("<image>") : *entry.content);
    }
    return contents;
}

// Returns false if wl-copy fails, in which case it does not wait at all, or if within 10 s no new
// emission arrives whose latest content is exactly text.
bool WaylandPasteboardTest::copyAndWaitForCapture(const QString &text)
{
    const qsizetype before = m_changed->size();
    return m_session->wlCopy(text.toUtf8())
           && QTest::qWaitFor([&] { return m_changed->size() > before && captured().constLast() == text; }, 10000);
}

QProcess *WaylandPasteboardTest::startHostileOwner(const QStringList &arguments)
{
    // Parented to the test object; on failure it is deleted here, so the caller gets either null
    // or an owner tracked in m_owners.
    auto *owner = new QProcess(this);
    owner->start(testProgram(QStringLiteral("hostile_clipboard_owner")), arguments);
    // The owner counts as ready only when it starts within 5 s and its first line, within 10 s, is
    // exactly "ready\n".
    if (!owner->waitForStarted(5000) || !QTest::qWaitFor([owner] { return owner->canReadLine(); }, 10000)
        || owner->readLine() != "ready\n") {
        delete owner;
        return nullptr;
    }
    m_owners.push_back(owner);
    return owner;
}

void WaylandPasteboardTest::isTheDataControlOneWithTheX11WatcherOff()
{
    auto *wayland = qobject_cast<WaylandPasteboard *>(&TestSupport::services().pasteboard());
    QVERIFY2(wayland, "under a compositor with a data-control manager the pasteboard is the Wayland one");
    // sway 1.7 offers only the wlr manager, at version 2 (PRIMARY).
    QCOMPARE(wayland->protocolName(), QByteArray("zwlr_data_control_manager_v1"));
    QVERIFY(!wayland->isOnFallback());
}

void WaylandPasteboardTest::withoutAnAnsweringCompositorTheClipboardIsX11s()
{
    // A local server that accepts and stays silent stands where a compositor's socket would be, so
    // opening a connection must give up on the handshake rather than on a missing socket.
    QTemporaryDir folder;
    QLocalServer silent; // takes the connection and never answers
    QVERIFY(silent.listen(folder.filePath(QStringLiteral("wayland-silent"))));
    TestSupport::ScopedEnv display("WAYLAND_DISPLAY", QFile::encodeName(silent.fullServerName()));
    TestSupport::LogCapture log;
    PlatformParts parts;
    parts.fillInFromDesktop(TestSupport::services().config());
    QVERIFY(!parts.waylandConnection);
    // The desktop set-up then falls back to the system pasteboard and creates no Wayland
    // connection.
    QVERIFY(qobject_cast<SystemPasteboard *>(parts.pasteboard.get()));
    // One line says why.
    QCOMPARE(log.notes(QStringLiteral("zelmio.wayland")).size(), 1);
}

void WaylandPasteboardTest::capturesNativeCopiesOnce()
{
    // A native Qt field has the focus, as a person typing in a native application has.
    QVERIFY(m_session->startNative(testProgram(QStringLiteral("text_field_peer")),
                                   {QStringLiteral("native field"), QDir::temp().filePath(m_run)}));
    QVERIFY(WaylandSession::waitForFocus(QStringLiteral("text_field_peer")));

    const QString text = QStringLiteral("copied natively 😀 ") + m_run;
    QVERIFY(copyAndWaitForCapture(text));

    // A 40 by 30 image encoded as PNG in memory and offered only as image/png; captured() shows it
    // as "<image>".
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 90));
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(picture.save(&buffer, "PNG"));
    QVERIFY(m_session->wlCopy(png, QStringLiteral("image/png")));
    QTRY_COMPARE_WITH_TIMEOUT(captured(), (QStringList{text, QStringLiteral("<image>")}), 10000);

    // Once each: nothing more comes of the two copies.
    QTest::qWait(700);
    // Exactly the two captures, in order of copying, and no repeat.
    QCOMPARE(captured(), (QStringList{text, QStringLiteral("<image>")}));
}

void WaylandPasteboardTest::theSelectionAtStartIsNoChange()
{
    QVERIFY(m_session->wlCopy("on the clipboard before start " + m_run.toUtf8()));
    QTRY_VERIFY(WaylandSession::wlPaste().value_or(QByteArray()).startsWith("on the clipboard before start"));
    QString why;
    // A second pasteboard, created after the selection already exists; the roundtrip gives the
    // compositor time to deliver its current selection, and a change count of 0 shows that
    // selection is not taken as a change.
    const auto second = WaylandPasteboard::create(TestSupport::services().waylandConnection(), {}, &why);
    QVERIFY2(second, qPrintable(why));
    QVERIFY(TestSupport::services().waylandConnection()->roundtrip());
    QTest::qWait(100);
    QCOMPARE(second->changeCount(), 0);
}

void WaylandPasteboardTest::aLargeCopyArrivesWhole()
{
    // Many times what a pipe holds at once: the owner writes as we read.
    QString text = QStringLiteral("a long native copy ") + m_run;
    // The prefix is 27 characters and each append adds 7, so about 149,800 appends bring the text
    // to 1 MiB of ASCII, which is also its UTF-8 size.
    while (text.size() < 1024 * 1024)
        text += QStringLiteral(" and on");
    QVERIFY(copyAndWaitForCapture(text));
}

void WaylandPasteboardTest::ourWritesReachNativeClientsAndAreNotCaptured_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text") << QStringLiteral("text");
    QTest::newRow("png") << QStringLiteral("png");
    // The JPEG bytes are offered as image/jpeg and, besides, as a PNG.
    QTest::newRow("jpeg, served as png too") << QStringLiteral("jpeg");
}

void WaylandPasteboardTest::ourWritesReachNativeClientsAndAreNotCaptured()
{
    QFETCH(QString, kind);
    // A native copy first, so that the previous owner is another client; the spy is then cleared
    // so only our write could show up.
    QVERIFY(copyAndWaitForCapture(QStringLiteral("before our write ") + kind + m_run));
    m_changed->clear();
    ClipboardWatcher &watcher = TestSupport::services().watcher();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 10));
    QByteArray encoded;
    QBuffer buffer(&encoded);
    QVERIFY(picture.save(&buffer, kind == QLatin1String("jpeg") ? "JPEG" : "PNG"));

    // As a card click writes: the watcher is told first, then the clipboard cleared and written.
    const QString text = QStringLiteral("  a card's text, exactly 😀\n\ttabs ") + m_run;
    // The watcher is told before the clipboard is cleared and written, as a card click does.
    watcher.setIgnoringNext(true);
    pasteboard().clearContents();
    if (kind == QLatin1String("text"))
        pasteboard().writeText(text);
    else
        pasteboard().writeEncodedImage(encoded, {});

    if (kind == QLatin1String("text")) {
        QTRY_COMPARE(WaylandSession::wlPaste(), std::optional<QByteArray>(text.toUtf8()));
    } else if (kind == QLatin1String("png")) {
        QTRY_COMPARE(WaylandSession::wlPaste(QStringLiteral("image/png")), std::optional<QByteArray>(encoded));
    } else {
        QTRY_COMPARE(WaylandSession::wlPaste(QStringLiteral("image/jpeg")), std::optional<QByteArray>(encoded));
        const auto png = WaylandSession::wlPaste(QStringLiteral("image/png"));
        QVERIFY(png);
        // JPEG is lossy, so the PNG served for it is compared by image size only.
        QCOMPARE(QImage::fromData(*png, "PNG").size(), picture.size());
    }
    // The compositor hands our own write back as a change: it is not one.
    const qint64 countAfterWrite = pasteboard().changeCount();
    QTest::qWait(500);
    QCOMPARE(pasteboard().changeCount(), countAfterWrite);
    QVERIFY2(captured().isEmpty(), qPrintable(captured().join(u'|')));

    // The next copy of another client counts again.
    QVERIFY(copyAndWaitForCapture(QStringLiteral("after our write ") + kind + m_run));
}

void WaylandPasteboardTest::writesThePrimarySelection()
{
    const QString text = QStringLiteral("for a terminal's Shift+Insert ") + m_run;
    const qint64 before = pasteboard().changeCount();
    // Writing PRIMARY is checked through wl-paste with its primary flag, waiting up to 10 s.
    pasteboard().writeSelectionText(text);
    QTRY_COMPARE_WITH_TIMEOUT(WaylandSession::wlPaste(QStringLiteral("text/plain;charset=utf-8"), 5000, true),
                              std::optional<QByteArray>(text.toUtf8()), 10000);
    QCOMPARE(pasteboard().changeCount(), before); // PRIMARY is not the clipboard
}

void WaylandPasteboardTest::anOwnerThatNeverWritesCostsNothing()
{
    // The silent owner never writes the bytes the watcher asks for.
    QProcess *owner = startHostileOwner({QStringLiteral("silent")});
    QVERIFY(owner);
    // The watcher has asked for the bytes and waits for them: the loop turns on meanwhile.
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    qint64 longestGap = 0;
    qint64 last = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // A 10 ms precise timer would tick about 100 times in the second; more than 20 ticks and no
    // gap of 500 ms or over show the event loop kept turning while the read was pending. The first
    // gap is measured from the clock's start.
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(10);
    QTest::qWait(1000);
    ticker.stop();
    QVERIFY2(longestGap < 500, qPrintable(QString::number(longestGap)));
    QVERIFY(ticks > 20);
    QVERIFY(captured().isEmpty());

    // The next copy is captured, without waiting for the silent one to give up.
    clock.restart();
    QVERIFY(copyAndWaitForCapture(QStringLiteral("after a silent owner ") + m_run));
    // Staying under kReadIdleMs shows the capture did not wait for the silent read to time out.
    QVERIFY2(clock.elapsed() < WaylandPasteboard::kReadIdleMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(owner->waitForFinished(5000)); // cancelled by the copy
}

void WaylandPasteboardTest::anOfferOverTheBoundIsRefused()
{
    TestSupport::LogCapture log;
    // The flood owner is given 1024 bytes beyond kMaxTextBytes; the refusal is known only by its
    // log line, so the wait allows 20 s.
    QProcess *owner = startHostileOwner({QStringLiteral("flood"), QString::number(WaylandPasteboard::kMaxTextBytes + 1024)});
    QVERIFY(owner);
    QTRY_VERIFY_WITH_TIMEOUT(log.notes(QStringLiteral("zelmio.wayland")).join(u'\n').contains(QLatin1String("larger than")),
                             20000);
    QVERIFY(captured().isEmpty());
    QVERIFY(copyAndWaitForCapture(QStringLiteral("after a flood ") + m_run));
    // Only the later copy is captured; the oversized offer left nothing.
    QCOMPARE(captured().size(), 1);
}

void WaylandPasteboardTest::hostileTypeListsAreBoundedAndLoggedEscaped()
{
    TestSupport::LogCapture log;
    const QString text = QStringLiteral("offered among thousands of types ") + m_run;
    // The owner is asked for 2000 types, and the expected summary counts one more than that.
    QProcess *owner = startHostileOwner({QStringLiteral("types"), QStringLiteral("2000"), text});
    QVERIFY(owner);
    QTRY_COMPARE_WITH_TIMEOUT(captured(), QStringList{text}, 10000);
    const QStringList notes = log.notes(QStringLiteral("zelmio.wayland"));
    const auto summary = std::find_if(notes.cbegin(), notes.cend(),
                                      [](const QString &note) { return note.contains(QLatin1String("types listed")); });
    QVERIFY2(summary != notes.cend(), qPrintable(notes.join(u'\n')));
    QVERIFY2(summary->contains(QLatin1String("2001 types listed")), qPrintable(*summary));
    // A summary shorter than 2000 characters and free of control characters shows the list is cut
    // short and escaped before logging.
    QVERIFY(summary->size() < 2000);
    for (const QChar c : *summary)
        QVERIFY2(c.category() != QChar::Other_Control, qPrintable(*summary));
}

void WaylandPasteboardTest::aLostConnectionHandsOverToX11()
{
    // After the loss, copies are made by xclip through the session's XWayland server.
    if (!TestSupport::XclipCopier::isAvailable())
        ZELMIO_SKIP_OR_FAIL(QStringLiteral("needs xclip on the session's XWayland server"));
    TestSupport::LogCapture log;
    WaylandConnection &connection = *TestSupport::services().waylandConnection();
    QSignalSpy lost(&connection, &WaylandConnection::lost);
    // The returned value is held until the test ends.
    const auto failedRequest = WaylandSession::provokeProtocolError(connection);
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
    // Retried, since the switch to the fallback can come after the lost signal has been delivered.
    QTRY_VERIFY(pasteboard().isOnFallback());
    const QStringList notes = log.notes(QStringLiteral("zelmio.wayland"));
    QVERIFY2(notes.join(u'\n').contains(QLatin1String("the X11 clipboard takes over")), qPrintable(notes.join(u'\n')));

    // X11 clients copy on: the watcher captures through the X11 clipboard now.
    TestSupport::XclipCopier xclip;
    const QString text = QStringLiteral("copied in X11 after the loss ") + m_run;
    QVERIFY(xclip.copy(text.toUtf8()));
    QTRY_VERIFY_WITH_TIMEOUT(captured().contains(text), 10000);

    // Ours go to the X11 clipboard now, each counted once as before: the X11 clipboard's own
    // signal for our write is not a change of its own.
    const QString ours = QStringLiteral("written after the loss ") + m_run;
    const qint64 before = pasteboard().changeCount();
    pasteboard().writeText(ours);
    // The count rises by exactly one right after the write, before any event is processed, and the
    // X11 clipboard's own notice of it adds nothing.
    QCOMPARE(pasteboard().changeCount(), before + 1);
    QCOMPARE(TestSupport::readClipboard(pasteboard()).text, std::optional<QString>(ours));
}

ZELMIO_TEST_MAIN(WaylandPasteboardTest)
#include "tst_waylandpasteboard.moc"
