#pragma once

#include "platform/PlatformParts.h"
#include "services/AppServices.h"
#include "support/TestEnvironment.h"

#include "ZelmioVersion.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but every test process first gets its own HOME and XDG folders, and then
// the services of the desktop it runs on, destroyed after the test object.
#define ZELMIO_TEST_MAIN(TestObject) ZELMIO_TEST_MAIN_WITH(TestObject, PlatformParts())

// The same with the desktop pieces `parts` gives (TestSupport::fakeParts()), the desktop's for
// the rest.
#define ZELMIO_TEST_MAIN_WITH(TestObject, parts)                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::TestEnvironment environment;                                                  \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(QStringLiteral("Zelmio"));                                \
        QApplication::setOrganizationDomain(QStringLiteral("zelmio.app"));                         \
        QApplication::setApplicationVersion(QStringLiteral(ZELMIO_VERSION));                       \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        AppServices services{parts};                                                               \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
