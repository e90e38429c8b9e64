#pragma once

#include "support/TestEnvironment.h"

#include "ZelmioVersion.h"

#include <QApplication>
#include <QTest>

// Like QTEST_MAIN, but every test process first gets its own HOME and XDG folders.
#define ZELMIO_TEST_MAIN(TestObject)                                                               \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::TestEnvironment environment;                                                  \
        QApplication app(argc, argv);                                                              \
        QApplication::setApplicationName(QStringLiteral("Zelmio"));                                \
        QApplication::setOrganizationDomain(QStringLiteral("zelmio.app"));                         \
        QApplication::setApplicationVersion(QStringLiteral(ZELMIO_VERSION));                       \
        QApplication::setQuitOnLastWindowClosed(false);                                            \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
