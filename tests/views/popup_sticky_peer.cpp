// The popup window in a process of its own, on the display it is started on: the desktop tests
// run it beside a window manager on a private X server. It prints "window <native id>" once the
// popup is on screen, then follows one command a line on standard input: "hide", "show" (each
// answered with "ok" once done) and "quit". The popup's own log lines go to the same output.
#include "platform/PlatformParts.h"
#include "services/AppServices.h"
#include "support/TestEnvironment.h"
#include "views/PopupWindow.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void answer(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    TestSupport::TestEnvironment environment;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelmio"));
    QApplication::setQuitOnLastWindowClosed(false);
    AppServices services{PlatformParts()};

    PopupWindow popup(services, [](std::function<void()>) { return new QLabel(QStringLiteral("history")); });
    popup.showPopup();
    if (!QTest::qWaitForWindowExposed(&popup))
        return 2;
    answer(QStringLiteral("window ") + QString::number(popup.winId()));

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&popup, &input] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        if (line == "hide") {
            popup.hidePopup();
        } else if (line == "show") {
            popup.showPopup();
            if (!QTest::qWaitForWindowExposed(&popup)) {
                answer(QStringLiteral("not shown"));
                return;
            }
        }
        answer(QStringLiteral("ok"));
    });
    return app.exec();
}
