// Another X client that copies on command, for the whole-process benchmarks: one line on
// standard input per copy, answered with "ok" once this client owns the CLIPBOARD.
//   t <text>    copies the text
//   i <seed>    copies a small picture that differs for every seed
//   q           quits
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

QImage pictureFor(quint32 seed)
{
    QImage image(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = seed | 0xff000000u;
        }
    }
    return image;
}

void answer(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, qsizetype(got));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("t "))
                QGuiApplication::clipboard()->setText(QString::fromUtf8(line.mid(2)), QClipboard::Clipboard);
            else if (line.startsWith("i "))
                QGuiApplication::clipboard()->setImage(pictureFor(line.mid(2).toUInt()), QClipboard::Clipboard);
            else if (line == "q") {
                QCoreApplication::quit();
                return;
            }
            answer("ok");
        }
    });
    return app.exec();
}
