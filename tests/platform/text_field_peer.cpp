// Another application with a text field, for the paste tests: a Qt line edit in a window titled
// by the first argument. Whatever the field holds after each change is written to the file
// named by the second argument, so the test reads what a paste put there. With a third, whether
// the window has the keyboard focus ("1" or "0") is written there at each change, so a test
// sees a dialog of the desktop take the focus and give it back.
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fputs("usage: text_field_peer <title> <file> [<focus file>]\n", stderr);
        return 2;
    }
    QLineEdit field;
    field.setWindowTitle(args.at(1));
    field.resize(300, 40);
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.commit();
        }
    };
    const QString path = args.at(2);
    QObject::connect(&field, &QLineEdit::textChanged, &field,
                     [path, write](const QString &text) { write(path, text.toUtf8()); });
    if (args.size() == 4) {
        const QString focusPath = args.at(3);
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &field, [focusPath, write](QWindow *window) {
            write(focusPath, window ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
        });
    }
    field.show();
    return app.exec();
}
