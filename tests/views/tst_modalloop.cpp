// The application's modal loop: what blocks, and every way a loop ends.
#include "support/TestMain.h"
#include "views/components/ModalLoop.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// A window that refuses to close while `keep` is true, as a panel busy saving would.
class StubbornWindow final : public QWidget
{
public:
    bool keep = true;

protected:
    // Ignoring the event leaves the window shown, so a loop waiting for it to close keeps running.
    void closeEvent(QCloseEvent *event) override { keep ? event->ignore() : event->accept(); }
};

// Runs `step` on the next turn, inside whatever loop is running then.
void inLoop(QObject *context, std::function<void()> step)
{
    // A zero-delay single shot is queued and runs once an event loop turns; it is dropped if
    // `context` is destroyed first.
    QTimer::singleShot(0, context, std::move(step));
}

} // namespace

class ModalLoopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIsModalAndBlocksTheOthers();
    void loopEnds_data();
    void loopEnds();
    void refusedCloseKeepsTheLoop();
    void closingTheInnerWindowEndsOnlyItsLoop();
};

void ModalLoopTest::windowIsModalAndBlocksTheOthers()
{
    QWidget popup;
    popup.show();
    QWidget panel;
    QWidget *modal = nullptr;
    int depthInside = 0;
    // The step runs inside the loop that `run` starts, so it records the modal widget and depth
    // from within and then ends the loop with 7, which `run` returns.
    inLoop(this, [&] {
        modal = QApplication::activeModalWidget();
        depthInside = ModalLoop::depth();
        ModalLoop::stop(7);
    });
    QCOMPARE(ModalLoop::run(&panel), 7);
    QCOMPARE(modal, &panel);
    QCOMPARE(depthInside, 1);
    QCOMPARE(ModalLoop::depth(), 0);
}

void ModalLoopTest::loopEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stop") << QStringLiteral("stop");
    QTest::newRow("window closed (close mark, window manager)") << QStringLiteral("close");
    QTest::newRow("window destroyed") << QStringLiteral("delete");
}

void ModalLoopTest::loopEnds()
{
    QFETCH(QString, how);
    // QPointer becomes null when the step deletes the panel, so the later delete does nothing in
    // that case.
    QPointer<QWidget> panel = new QWidget;
    inLoop(this, [&] {
        if (how == QLatin1String("stop"))
            ModalLoop::stop();
        else if (how == QLatin1String("close"))
            panel->close();
        else
            delete panel;
    });
    QTimer guard;
    guard.setSingleShot(true);
    // After five seconds this ends a loop that failed to end with -1, so the compare below fails
    // instead of blocking.
    connect(&guard, &QTimer::timeout, this, [] { ModalLoop::stop(-1); }); // never hang the suite
    guard.start(5000);
    QCOMPARE(ModalLoop::run(panel), 0);
    QCOMPARE(ModalLoop::depth(), 0);
    delete panel;
}

void ModalLoopTest::refusedCloseKeepsTheLoop()
{
    StubbornWindow panel;
    bool stillRunning = false;
    inLoop(this, [&] {
        panel.close(); // refused
        // Fifty milliseconds later, still in the same loop, the refused close is confirmed, then
        // the close is allowed, which ends the loop with 0.
        QTimer::singleShot(50, this, [&] {
            stillRunning = ModalLoop::depth() == 1 && panel.isVisible();
            panel.keep = false;
            panel.close();
        });
    });
    QCOMPARE(ModalLoop::run(&panel), 0);
    QVERIFY(stillRunning);
}

void ModalLoopTest::closingTheInnerWindowEndsOnlyItsLoop()
{
    QWidget outer;
    QWidget inner;
    int depthAfterInner = -1;
    inLoop(this, [&] {
        // Queued before the inner `run`, so the close happens inside the inner loop.
        inLoop(this, [&] { inner.close(); });
        ModalLoop::run(&inner);
        depthAfterInner = ModalLoop::depth();
        QCOMPARE(QApplication::activeModalWidget(), &outer);
        outer.close();
    });
    QCOMPARE(ModalLoop::run(&outer), 0);
    // A depth of 1 after the inner run means the outer loop was still running.
    QCOMPARE(depthAfterInner, 1);
}

ZELMIO_TEST_MAIN(ModalLoopTest)
#include "tst_modalloop.moc"
