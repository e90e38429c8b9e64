// Another application with a text field, for the paste tests: a Qt line edit in a window titled
// by the first argument. Whatever the field holds after each change is written to the file
// named by the second argument, so the test reads what a paste put there.
#include <QApplication>
#include <QLineEdit>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: text_field_peer <title> <file>\n", stderr);
        return 2;
    }
    QLineEdit field;
    field.setWindowTitle(args.at(1));
    field.resize(300, 40);
    const QString path = args.at(2);
    QObject::connect(&field, &QLineEdit::textChanged, &field, [path](const QString &text) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    });
    field.show();
    return app.exec();
}
