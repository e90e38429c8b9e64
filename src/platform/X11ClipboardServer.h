#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
struct xcb_connection_t;

// Answers other X clients' requests for the clipboard's image bytes on a thread of its own.
//
// Qt's X clipboard writes the answer to a request on the main thread, in one request to the X
// server: for a screen-sized PNG the main loop is then held while the X server reads megabytes
// off the socket. While the application owns the clipboard, this filter takes the requests for
// the image types whose bytes are already at hand and hands them to a worker with an X
// connection of its own, which writes the bytes into the requestor's property and tells it so.
// Everything else (the list of targets, text, conversions Qt makes, data too large for one
// request, which Qt sends in increments) is left to Qt, as is owning the selection.
class X11ClipboardServer final : public QAbstractNativeEventFilter
{
public:
    // The bytes of the application's clipboard offer for a mime type ("image/png",
    // "image/jpeg", ...), when the application owns the clipboard and has them without waiting;
    // nullopt leaves the request to Qt.
    using OfferedBytes = std::function<std::optional<QByteArray>(const QString &mimeType)>;

    // Opens the worker's connection and installs the filter; nullptr when the application does
    // not run on X11 or the display cannot be opened (Qt then answers every request itself).
    static std::unique_ptr<X11ClipboardServer> start(OfferedBytes offered);

    ~X11ClipboardServer() override;
    X11ClipboardServer(const X11ClipboardServer &) = delete;
    X11ClipboardServer &operator=(const X11ClipboardServer &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Request;

    X11ClipboardServer(xcb_connection_t *connection, OfferedBytes offered);
    void internAtoms();
    static void answer(xcb_connection_t *connection, const Request &request);

    xcb_connection_t *m_connection;
    OfferedBytes m_offered;
    std::unique_ptr<QThreadPool> m_worker;
    quint32 m_clipboardAtom = 0;
    QHash<quint32, QString> m_servedTypes; // atom -> mime type
    qsizetype m_largestAnswer = 0; // bytes that fit in one ChangeProperty on our connection
};
