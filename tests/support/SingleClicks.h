#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QStyleHints>

#include <algorithm>

namespace TestSupport {

// The suites' pointers (XTest on X11, the compositor's virtual pointer under Wayland) click far
// faster than a person: a click at the spot of the one before, sooner than the double-click
// interval, reaches the application as the second half of a double click, even in a window
// shown since (Qt pairs presses whatever window or client they hit), and the card list rightly
// ignores that. A person's separate clicks never come that fast, so each click of a test is
// paced as one of its own: call waitUntilNotADoubleClick() before pressing and
// clicked() after releasing.
class SingleClicks
{
public:
    static void waitUntilNotADoubleClick(QPoint position, unsigned button)
    {
        const Last &last = lastClick();
        if (!last.time.isValid() || last.button != button)
            return;
        int interval = 400;
        int distance = 5;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
            distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        }
        const QPoint moved = position - last.position;
        if (qAbs(moved.x()) > distance || qAbs(moved.y()) > distance)
            return;
        const QDeadlineTimer apart(interval + 50 - last.time.elapsed());
        while (!apart.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(std::max<qint64>(1, apart.remainingTime())));
    }

    static void clicked(QPoint position, unsigned button)
    {
        Last &last = lastClick();
        last.time.start();
        last.position = position;
        last.button = button;
    }

private:
    struct Last
    {
        QElapsedTimer time;
        QPoint position;
        unsigned button = 0;
    };
    // One for the whole process, whichever pointer clicked.
    static Last &lastClick()
    {
        static Last last;
        return last;
    }
};

} // namespace TestSupport
