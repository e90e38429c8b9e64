#include "platform/LoginItem.h"

#include "core/LocalFile.h"

#include <QDir>

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Characters that make the desktop's command-line parser split or interpret an argument.
constexpr QStringView kReservedCharacters = u" \t\n\"'\\><~|&;$*?#()`";
// Inside double quotes these four still need a backslash.
constexpr QStringView kEscapedInQuotes = u"\"`$\\";

QString quotedArgument(const QString &argument)
{
    const bool needsQuotes = argument.isEmpty()
        || std::any_of(argument.begin(), argument.end(),
                       [](QChar c) { return kReservedCharacters.contains(c); });
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (kEscapedInQuotes.contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// The escapes of every string value of a desktop entry, applied on top of the quoting (readers
// undo them first).
QString escapedStringValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += QLatin1String("\\\\"); break;
        case u'\n': escaped += QLatin1String("\\n"); break;
        case u'\t': escaped += QLatin1String("\\t"); break;
        case u'\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

QByteArray entryText(const QString &executable)
{
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Zelmio\n"
                                       "Exec=")
                         + LoginItem::execValue(executable)
                         + QLatin1String("\n"
                                         "Terminal=false\n");
    return text.toUtf8();
}

} // namespace

namespace LoginItem {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QLatin1String("/autostart/app.zelmio.Zelmio.desktop");
}

QString execValue(const QString &executable)
{
    // "%" starts a field code anywhere in the value, quoted or not.
    QString value = quotedArgument(executable);
    value.replace(QLatin1String("%"), QLatin1String("%%"));
    return escapedStringValue(value);
}

std::optional<QString> setEnabled(bool enabled, const QString &executable)
{
    const QString path = entryPath();
    if (!enabled) {
        QFile entry(path);
        if (!entry.exists() || entry.remove())
            return std::nullopt;
        return entry.errorString();
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QString error;
    if (!LocalFile::writeAtomically(path, entryText(executable), &error))
        return error;
    return std::nullopt;
}

} // namespace LoginItem
