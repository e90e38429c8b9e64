#include "platform/X11ClipboardServer.h"

#include "core/Log.h"
#include "platform/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// The image types whose bytes an offer may hold as they are; the rest are Qt's conversions.
constexpr std::array kServedTypes = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "image/tiff"};

// Room for the ChangeProperty request's own fields, with the big-request length word.
constexpr qsizetype kRequestOverhead = 64;

// Waits for the X server's verdict on a checked request; true when it succeeded.
bool succeeded(xcb_connection_t *connection, xcb_void_cookie_t cookie, quint8 *errorCode = nullptr)
{
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    if (!error)
        return true;
    if (errorCode)
        *errorCode = error->error_code;
    std::free(error);
    return false;
}

} // namespace

struct X11ClipboardServer::Request
{
    quint32 time = 0;
    quint32 requestor = 0;
    quint32 selection = 0;
    quint32 target = 0;
    quint32 property = 0;
    QString type;
    QByteArray bytes;
};

std::unique_ptr<X11ClipboardServer> X11ClipboardServer::start(OfferedBytes offered)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const QByteArray display = X11Connection::qtDisplayName();
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        qCWarning(lcClipboard).noquote()
            << QStringLiteral("Cannot open a second X connection to \"%1\"; images are served on the main thread")
                   .arg(QString::fromLocal8Bit(display));
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11ClipboardServer> server(new X11ClipboardServer(connection, std::move(offered)));
    QCoreApplication::instance()->installNativeEventFilter(server.get());
    return server;
}

X11ClipboardServer::X11ClipboardServer(xcb_connection_t *connection, OfferedBytes offered)
    : m_connection(connection)
    , m_offered(std::move(offered))
    , m_worker(std::make_unique<QThreadPool>())
{
    // One worker: answers go out in the order the requests came.
    m_worker->setMaxThreadCount(1);
    // The largest request this connection may send, with BIG-REQUESTS where the server has it.
    m_largestAnswer = qsizetype(xcb_get_maximum_request_length(m_connection)) * 4 - kRequestOverhead;
    internAtoms();
}

X11ClipboardServer::~X11ClipboardServer()
{
    // No request may reach a worker that is going away: the filter goes first, then the
    // answers under way end, then their connection.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    m_worker->waitForDone();
    xcb_disconnect(m_connection);
}

void X11ClipboardServer::internAtoms()
{
    // All asked at once, then all answers read: one round trip.
    const auto intern = [this](const char *name) {
        return xcb_intern_atom(m_connection, false, quint16(std::strlen(name)), name);
    };
    const xcb_intern_atom_cookie_t clipboard = intern("CLIPBOARD");
    std::array<xcb_intern_atom_cookie_t, kServedTypes.size()> types{};
    for (std::size_t i = 0; i < kServedTypes.size(); ++i)
        types[i] = intern(kServedTypes[i]);

    const auto atomOf = [this](xcb_intern_atom_cookie_t cookie) -> quint32 {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
        const quint32 atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    m_clipboardAtom = atomOf(clipboard);
    for (std::size_t i = 0; i < kServedTypes.size(); ++i) {
        if (const quint32 atom = atomOf(types[i]); atom != XCB_ATOM_NONE)
            m_servedTypes.insert(atom, QString::fromLatin1(kServedTypes[i]));
    }
}

bool X11ClipboardServer::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto *asked = reinterpret_cast<const xcb_selection_request_event_t *>(event);
    if (m_clipboardAtom == XCB_ATOM_NONE || asked->selection != m_clipboardAtom)
        return false;
    const auto type = m_servedTypes.constFind(asked->target);
    if (type == m_servedTypes.cend())
        return false;
    std::optional<QByteArray> bytes = m_offered(*type);
    if (!bytes || bytes->isEmpty() || bytes->size() > m_largestAnswer)
        return false; // Qt's own answer: a conversion, or increments for data this large

    Request request;
    request.time = asked->time;
    request.requestor = asked->requestor;
    request.selection = asked->selection;
    request.target = asked->target;
    // A requestor that names no property is an old one: the target's name stands in for it.
    request.property = asked->property != XCB_ATOM_NONE ? asked->property : asked->target;
    request.type = *type;
    request.bytes = std::move(*bytes);
    m_worker->start([connection = m_connection, request = std::move(request)] { answer(connection, request); });
    return true;
}

void X11ClipboardServer::answer(xcb_connection_t *connection, const Request &request)
{
    quint8 errorCode = 0;
    const bool written = succeeded(connection,
                                   xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                                               request.property, request.target, 8,
                                                               quint32(request.bytes.size()), request.bytes.constData()),
                                   &errorCode);
    if (!written && errorCode == XCB_WINDOW) {
        qCDebug(lcClipboard) << "the requestor of" << request.type << "closed its window before the answer";
        return;
    }

    // The requestor reads the property once told; a refusal names no property.
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = written ? request.property : quint32(XCB_ATOM_NONE);
    std::array<char, 32> wire{}; // every X event is 32 bytes on the wire
    static_assert(sizeof notify <= wire.size());
    std::memcpy(wire.data(), &notify, sizeof notify);
    if (!succeeded(connection, xcb_send_event_checked(connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                                                      wire.data())))
        qCDebug(lcClipboard) << "the requestor of" << request.type << "went away before it was told";
    else if (!written)
        qCWarning(lcClipboard) << "the X server refused" << request.bytes.size() << "bytes of" << request.type
                                     << "(error" << errorCode << ")";
}
