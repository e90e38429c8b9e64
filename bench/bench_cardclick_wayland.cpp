// A card click under sway pasting into a native Qt field: from the click (a pointer of the
// compositor's seat) to the card's text in the field of another process. Runs in the headless
// sway of the tests (as an unprivileged user when started as root), its windows on XWayland as
// the application's are, from a build with the benchmarks:
//   QT_QPA_PLATFORM=xcb ZELMIO_TEST_BINARY_DIR=$PWD/build-bench
//       tests/support/wayland-session $PWD/build-bench/bench/bench_cardclick_wayland
// Each round is timed twice: with the popup's wait of 0.15 s between hiding and the keystroke,
// and without it (what the road itself costs: the copy, the focus coming back, the keystroke,
// the field's paste).
#include "support/ServiceFixture.h"
#include "support/VirtualPointer.h"

#include "app/ZelmioApp.h"
#include "platform/WaylandConnection.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "support/WaylandSession.h"
#include "viewmodels/MainViewModel.h"
#include "viewmodels/PasteToFocusedApp.h"
#include "views/ClipboardPopupView.h"
#include "views/PopupWindow.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/ClipboardListView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using TestSupport::WaylandSession;

namespace {

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void printFigures(const char *label, QList<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return;
    qInfo("%s: %lld rounds, min %lld ms, median %lld ms, max %lld ms", label, qint64(ms.size()), ms.first(),
          ms.at(ms.size() / 2), ms.last());
}

} // namespace

class CardClickWaylandBench : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickToTextInNativeField();

private:
    qint64 oneRound(const QString &received, const QString &text, std::chrono::milliseconds pasteDelay);

    std::unique_ptr<TestSupport::ServiceFixture> m_fixture;
    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<TestSupport::VirtualPointer> m_pointer;
    std::unique_ptr<PopupWindow> m_popup;
    AppWindows m_windows;
};

qint64 CardClickWaylandBench::oneRound(const QString &received, const QString &text,
                                       std::chrono::milliseconds pasteDelay)
{
    // A new item each round, listed on top where the click finds it.
    const ClipboardEntry item = m_fixture->addText(text);
    // A popup of its own each round, as the tests have (sway focuses a window when it first
    // comes up).
    m_popup = std::make_unique<PopupWindow>(TestSupport::services(), m_windows.makePopupContent);
    m_popup->setPasteDelay(pasteDelay);
    m_popup->showPopup();
    if (!QTest::qWaitForWindowExposed(m_popup.get()) || !WaylandSession::waitForFocus(u"Zelmio"_s, 5000))
        return -1;
    auto *view = qobject_cast<ClipboardPopupView *>(m_popup->content());
    ClipboardListView &list = *view->list();
    QPoint card;
    const auto findCard = [&] {
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QModelIndex index = list.model()->index(row, 0);
            const auto entry = list.cardDelegate().entryAt(index);
            if (entry && entry->id == item.id)
                card = list.viewport()->mapToGlobal(list.targetRect(index, ClipboardCardView::Target::Body).center());
        }
        return !card.isNull();
    };
    if (!QTest::qWaitFor(findCard, 5000)) {
        qWarning("the card is not listed");
        return -1;
    }
    // The click waits 30 ms between press and release, as a hand does; the copy happens on
    // the release, from which the time is taken.
    QElapsedTimer clock;
    m_pointer->click(card);
    clock.start();
    const QString expected = text;
    while (!fileText(received).endsWith(expected) && clock.elapsed() < 5000)
        QTest::qWait(1);
    const qint64 took = clock.elapsed();
    if (took >= 5000)
        qWarning("the text did not arrive; the field holds \"%s\"", qPrintable(fileText(received)));
    // Back to the field for the next round.
    WaylandSession::waitForFocus(u"text_field_peer"_s, 5000);
    return took < 5000 ? took : -1;
}

void CardClickWaylandBench::clickToTextInNativeField()
{
    if (!WaylandSession::isAvailable())
        QSKIP(qPrintable(WaylandSession::whyUnavailable()));
    QString error;
    m_connection = WaylandConnection::open(&error);
    QVERIFY2(m_connection, qPrintable(error));
    m_pointer = std::make_unique<TestSupport::VirtualPointer>(*m_connection, QGuiApplication::primaryScreen()->size());
    QVERIFY(m_pointer->isOpen());
    m_fixture = std::make_unique<TestSupport::ServiceFixture>();
    m_windows = ZelmioApp::windows(TestSupport::services());

    constexpr int kRounds = 10;

    QTemporaryDir dir;
    const QString received = dir.filePath(u"received"_s);
    WaylandSession session;
    QVERIFY(session.startNative(qEnvironmentVariable("ZELMIO_TEST_BINARY_DIR") + u"/tests/platform/text_field_peer"_s,
                                {u"bench field"_s, received}));
    QVERIFY(WaylandSession::waitForFocus(u"text_field_peer"_s));

    QList<qint64> withDelay, withoutDelay;
    for (int i = 0; i < kRounds; ++i) {
        withDelay << oneRound(received, u"pasted text %1 ✓"_s.arg(2 * i), PasteToFocusedApp::kDefaultDelay);
        withoutDelay << oneRound(received, u"pasted text %1 ✓"_s.arg(2 * i + 1), 0ms);
    }
    qInfo("rounds whose text did not arrive within 5 s: %lld of %d", qint64(withDelay.count(-1) + withoutDelay.count(-1)), 2 * kRounds);
    withDelay.removeAll(-1);
    withoutDelay.removeAll(-1);
    printFigures("click -> text in the native field, with the 0.15 s wait", withDelay);
    printFigures("click -> text in the native field, without it", withoutDelay);
}

ZELMIO_TEST_MAIN_WITH(CardClickWaylandBench, TestSupport::fakeParts({.keyring = true}))
#include "bench_cardclick_wayland.moc"
