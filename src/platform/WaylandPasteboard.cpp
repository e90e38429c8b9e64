#include "platform/WaylandPasteboard.h"

#include "core/Log.h"
#include "models/ImageDecoder.h"
#include "models/PngEncoder.h"
#include "platform/OfferTypes.h"
#include "platform/PipeReader.h"
#include "platform/PipeWriter.h"
#include "platform/WaylandConnection.h"
#include "platform/X11SelectionWatch.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <wayland-client.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray kPngType = QByteArrayLiteral("image/png");

const QByteArray kTextTypesWritten[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT"};

QFuture<QByteArray> ready(const QByteArray &bytes)
{
    return QtFuture::makeReadyFuture(bytes);
}

// `text` under every text type we offer, all served from one UTF-8 copy.
QList<QPair<QByteArray, QFuture<QByteArray>>> textFormats(const QString &text)
{
    const QFuture<QByteArray> utf8 = ready(text.toUtf8());
    QList<QPair<QByteArray, QFuture<QByteArray>>> formats;
    for (const QByteArray &type : kTextTypesWritten)
        formats.append({type, utf8});
    return formats;
}

QString decodedText(const QByteArray &type, const QByteArray &bytes)
{
    // X11's STRING is Latin-1; every other text form here is UTF-8.
    return type == "STRING" ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

wl_proxy *proxy(void *object)
{
    return static_cast<wl_proxy *>(object);
}

} // namespace

// One offer the compositor introduced: its types as they arrived. Destroyed with the last
// holder (the selection, a read); once the connection is gone only our side is freed.
struct WaylandPasteboard::Offer
{
    Offer(wl_proxy *object, std::shared_ptr<bool> alive)
        : proxy(object)
        , connectionAlive(std::move(alive))
    {
    }
    ~Offer()
    {
        if (*connectionAlive)
            DataControlProtocol::destroyOffer(proxy);
        else
            wl_proxy_destroy(proxy);
    }
    Offer(const Offer &) = delete;
    Offer &operator=(const Offer &) = delete;

    wl_proxy *proxy;
    std::shared_ptr<bool> connectionAlive;
    OfferTypes types;
};

// One of our own offers: what it serves under each type, made ahead or still in the making.
struct WaylandPasteboard::Source
{
    wl_proxy *proxy = nullptr;
    Formats formats;
    ClipboardContent content; // what a read finds while it is ours
};

// One read of an offer, step by step: the password manager's hint where listed, then the image
// or else the text, each through a pipe of its own. It ends exactly once, with what it found or
// with nothing.
class WaylandPasteboard::Read final : public QObject
{
public:
    using Transfer = std::function<PipeReader *(const QByteArray &type, qint64 maxBytes, QObject *parent)>;
    using Done = std::function<void(const ClipboardContent &)>;

    Read(std::shared_ptr<Offer> offer, Transfer transfer, Done done, QObject *parent)
        : QObject(parent)
        , m_offer(std::move(offer))
        , m_transfer(std::move(transfer))
        , m_done(std::move(done))
    {
    }

    const std::shared_ptr<Offer> &offer() const { return m_offer; }
    void setDone(Done done) { m_done = std::move(done); }
    qint64 idleMs() const { return m_reader ? m_reader->idleMs() : 0; }

    void start()
    {
        const OfferTypes &types = m_offer->types;
        if (types.isSuspicious())
            qCWarning(lcWayland).noquote() << u"A clipboard offer with an unusual type list: " % types.summary();
        if (types.contains(OfferTypes::secretHintType())) {
            transfer(OfferTypes::secretHintType(), kMaxHintBytes, [this](const QByteArray &hint) {
                if (hint == "secret") {
                    ClipboardContent secret;
                    secret.isSecret = true;
                    finish(secret);
                } else {
                    readContent();
                }
            });
            return;
        }
        readContent();
    }

    // Gives up at once, with nothing found.
    void end() { finish({}); }

private:
    void readContent()
    {
        const OfferTypes &types = m_offer->types;
        auto imageType = types.firstOf(OfferTypes::imageTypes());
        if (!imageType)
            imageType = types.firstStartingWith("image/");
        if (imageType) {
            transfer(*imageType, kMaxImageBytes, [this](const QByteArray &bytes) {
                ClipboardContent image;
                image.hasImage = true;
                image.encodedImage = bytes;
                finish(image);
            });
            return;
        }
        if (const auto textType = types.firstOf(OfferTypes::textTypes())) {
            transfer(*textType, kMaxTextBytes, [this, type = *textType](const QByteArray &bytes) {
                ClipboardContent text;
                text.text = decodedText(type, bytes);
                finish(text);
            });
            return;
        }
        finish({});
    }

    void transfer(const QByteArray &type, qint64 maxBytes, std::function<void(const QByteArray &)> next)
    {
        m_reader = m_transfer(type, maxBytes, this);
        if (!m_reader) {
            finish({});
            return;
        }
        connect(m_reader, &PipeReader::finished, this, [this, next](const QByteArray &bytes) {
            m_reader->deleteLater();
            m_reader = nullptr;
            next(bytes);
        });
        connect(m_reader, &PipeReader::failed, this, [this, type](const QString &reason) {
            qCWarning(lcWayland).noquote() << u"Clipboard offer not read (" % Log::escaped(QString::fromUtf8(type))
                                                  % u"): " % reason;
            m_reader->deleteLater();
            m_reader = nullptr;
            finish({});
        });
    }

    void finish(const ClipboardContent &content)
    {
        if (!m_done)
            return;
        if (m_reader) {
            delete m_reader;
            m_reader = nullptr;
        }
        const Done done = std::exchange(m_done, nullptr);
        done(content);
    }

    std::shared_ptr<Offer> m_offer;
    Transfer m_transfer;
    Done m_done;
    PipeReader *m_reader = nullptr;
};

std::unique_ptr<WaylandPasteboard> WaylandPasteboard::create(std::shared_ptr<WaylandConnection> connection,
                                                             FallbackFactory fallback, QString *why)
{
    if (!connection || !connection->isConnected()) {
        *why = QStringLiteral("no connection to the compositor");
        return nullptr;
    }
    const auto choice = DataControlProtocol::choose(connection->globals());
    if (!choice) {
        *why = QStringLiteral("the compositor offers no data-control manager");
        return nullptr;
    }
    std::unique_ptr<WaylandPasteboard> board(new WaylandPasteboard(std::move(connection), *choice, std::move(fallback)));
    if (!board->bindDevice(why))
        return nullptr;
    return board;
}

WaylandPasteboard::WaylandPasteboard(std::shared_ptr<WaylandConnection> connection,
                                     DataControlProtocol::Choice choice, FallbackFactory fallback)
    : m_connection(std::move(connection))
    , m_choice(choice)
    , m_makeFallback(std::move(fallback))
    , m_alive(std::make_shared<bool>(true))
{
    // A client that stops reading our offer half-way closes its end of the pipe: the write
    // must fail with EPIPE, not end the process.
    struct sigaction current = {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    connect(m_connection.get(), &WaylandConnection::lost, this, &WaylandPasteboard::fallBack);
}

bool WaylandPasteboard::bindDevice(QString *why)
{
    m_seat = m_connection->bind<wl_seat>(&wl_seat_interface, 1);
    if (!m_seat) {
        *why = QStringLiteral("the compositor offers no seat");
        return false;
    }
    m_manager = proxy(m_connection->bind(m_choice.protocol->managerInterface(), m_choice.version));
    m_device = m_choice.protocol->getDevice(m_manager, m_seat);
    static const DataControlProtocol::DeviceListener kDeviceListener = {
        &WaylandPasteboard::onDataOffer, &WaylandPasteboard::onSelection, &WaylandPasteboard::onFinished,
        &WaylandPasteboard::onPrimarySelection};
    DataControlProtocol::addListener(m_device, &kDeviceListener, this);
    // What is on the clipboard already comes now (sway) or not at all (KWin); either way it is
    // the state at start, not a change.
    const bool answered = m_connection->roundtrip();
    m_settingUp = false;
    if (!answered) {
        *why = QStringLiteral("the compositor did not answer");
        releaseObjects();
        return false;
    }
    return true;
}

WaylandPasteboard::~WaylandPasteboard()
{
    if (m_read)
        m_read->end();
    // Reads and writers hold offers and pipes: they go before the objects they use.
    qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));
    releaseObjects();
}

void WaylandPasteboard::releaseObjects()
{
    m_incoming.clear();
    m_selection.reset();
    const bool alive = *m_alive;
    for (const auto &source : m_sources)
        alive ? DataControlProtocol::destroySource(source->proxy) : wl_proxy_destroy(source->proxy);
    m_sources.clear();
    m_clipboardSource = nullptr;
    if (m_device)
        alive ? DataControlProtocol::destroyDevice(m_device) : wl_proxy_destroy(m_device);
    if (m_manager)
        alive ? DataControlProtocol::destroyManager(m_manager) : wl_proxy_destroy(m_manager);
    if (m_seat)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_seat)); // wl_seat v1 has no destructor request
    m_device = m_manager = nullptr;
    m_seat = nullptr;
    if (alive)
        m_connection->flush();
}

QByteArray WaylandPasteboard::protocolName() const
{
    return m_choice.protocol->managerName();
}

// Device events.

void WaylandPasteboard::onDataOffer(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    auto incoming = std::make_shared<Offer>(proxy(offer), self->m_alive);
    static const DataControlProtocol::OfferListener kOfferListener = {&WaylandPasteboard::onOfferType};
    DataControlProtocol::addListener(incoming->proxy, &kOfferListener, incoming.get());
    self->m_incoming.insert(incoming->proxy, std::move(incoming));
}

void WaylandPasteboard::onOfferType(void *data, zwlr_data_control_offer_v1 *, const char *mimeType)
{
    static_cast<Offer *>(data)->types.add(QByteArray(mimeType));
}

std::shared_ptr<WaylandPasteboard::Offer> WaylandPasteboard::takeIncoming(zwlr_data_control_offer_v1 *offer)
{
    return offer ? m_incoming.take(proxy(offer)) : nullptr;
}

void WaylandPasteboard::onSelection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    self->selectionChanged(self->takeIncoming(offer));
}

void WaylandPasteboard::onPrimarySelection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    // PRIMARY is never read: its offer goes at once.
    static_cast<WaylandPasteboard *>(data)->takeIncoming(offer);
}

void WaylandPasteboard::onFinished(void *data, zwlr_data_control_device_v1 *)
{
    static_cast<WaylandPasteboard *>(data)->fallBack(QStringLiteral("the seat's data device was withdrawn"));
}

void WaylandPasteboard::selectionChanged(std::shared_ptr<Offer> offer)
{
    m_selection = std::move(offer);
    if (m_settingUp)
        return;
    // Ours stays ours until the compositor cancels it, which it does before it names another
    // client's offer: a selection while ours is live is our own write coming back.
    if (m_clipboardSource)
        return;
    endStuckRead();
    countChange();
}

void WaylandPasteboard::endStuckRead()
{
    // A read that has heard nothing for a poll period is of an owner that may never answer;
    // what it would have read is no longer on the clipboard anyway.
    constexpr qint64 kStuckMs = 500;
    if (m_read && m_read->offer() != m_selection && m_read->idleMs() >= kStuckMs)
        m_read->end();
}

void WaylandPasteboard::countChange()
{
    ++m_changeCount;
    Q_EMIT changed();
}

// Reading.

void WaylandPasteboard::readContent(QObject *context, ContentHandler done)
{
    if (m_fallback) {
        m_fallback->readContent(context, std::move(done));
        return;
    }
    const QPointer<QObject> guard(context);
    auto deliver = [guard, done = std::move(done)](const ClipboardContent &content) {
        if (guard)
            done(content);
    };
    // Our own offer is known without asking the compositor for it.
    if (m_clipboardSource) {
        deliver(m_clipboardSource->content);
        return;
    }
    if (!m_selection) {
        deliver({});
        return;
    }
    const std::shared_ptr<Offer> offer = m_selection;
    auto transfer = [this, offer](const QByteArray &type, qint64 maxBytes, QObject *parent) -> PipeReader * {
        // Only our end is non-blocking: the write end is the owner's, and an owner that meets
        // EAGAIN when the pipe is full may take it for the end and cut its data short.
        int fds[2];
        if (m_lost || ::pipe2(fds, O_CLOEXEC) != 0) {
            qCWarning(lcWayland) << "Cannot open a pipe for the clipboard transfer";
            return nullptr;
        }
        DataControlProtocol::receive(offer->proxy, type, fds[1]);
        ::close(fds[1]); // libwayland sent its own copy
        m_connection->flush();
        return new PipeReader(fds[0], maxBytes, kReadIdleMs, kReadTotalMs, parent);
    };
    auto *read = new Read(offer, transfer, nullptr, this);
    read->setDone([read, deliver](const ClipboardContent &content) {
        read->deleteLater();
        deliver(content);
    });
    m_read = read;
    read->start();
}

// Writing.

bool WaylandPasteboard::wroteToFallback(const std::function<void(Pasteboard &)> &write)
{
    if (!m_fallback)
        return false;
    // The caller counts the write once: the fallback's own signal for it is not counted again.
    m_writingToFallback = true;
    write(*m_fallback);
    m_writingToFallback = false;
    return true;
}

void WaylandPasteboard::clearContents()
{
    if (!wroteToFallback([](Pasteboard &fallback) { fallback.clearContents(); })) {
        // An offer of no types: our own like any other, so its return is recognised as ours.
        offer({}, {}, false);
    }
    countChange();
}

void WaylandPasteboard::writeText(const QString &text)
{
    if (!wroteToFallback([&text](Pasteboard &fallback) { fallback.writeText(text); })) {
        ClipboardContent own;
        own.text = text;
        offer(textFormats(text), own, false);
    }
    countChange();
}

void WaylandPasteboard::writeImage(const QImage &image)
{
    if (!wroteToFallback([&image](Pasteboard &fallback) { fallback.writeImage(image); })) {
        // Encoded once, on a worker: a client that asks before it is done waits for that one.
        ClipboardContent own;
        own.hasImage = true;
        own.image = image;
        offer({{kPngType, QtConcurrent::run(&PngEncoder::encode, image)}}, own, false);
    }
    countChange();
}

void WaylandPasteboard::writeEncodedImage(const QByteArray &bytes, const QByteArray &png)
{
    if (!wroteToFallback([&](Pasteboard &fallback) { fallback.writeEncodedImage(bytes, png); })) {
        ClipboardContent own;
        own.hasImage = true;
        own.encodedImage = bytes;
        const auto header = ImageDecoder::header(bytes);
        Formats formats;
        if (!header || header->format == "png") {
            formats.append({kPngType, ready(bytes)});
        } else {
            // Its own type as it is, and PNG for the clients that paste only that.
            formats.append({QByteArrayLiteral("image/") + header->format, ready(bytes)});
            formats.append({kPngType, png.isEmpty() ? QtConcurrent::run(&PngEncoder::convert, bytes) : ready(png)});
        }
        offer(formats, own, false);
    }
    countChange();
}

void WaylandPasteboard::writeSelectionText(const QString &text)
{
    if (m_fallback) {
        m_fallback->writeSelectionText(text);
        return;
    }
    if (!m_choice.writesPrimary()) {
        if (!std::exchange(m_toldNoPrimary, true))
            qCWarning(lcWayland).noquote() << u"The compositor's " % QString::fromLatin1(protocolName())
                                                  % u" cannot set the primary selection";
        return;
    }
    // Watched from before the offer leaves, so that the bridge's taking it cannot be missed.
    m_x11Primary = X11SelectionWatch::create("PRIMARY");
    offer(textFormats(text), {}, true);
}

bool WaylandPasteboard::primaryIsServed() const
{
    return m_fallback || !m_x11Primary || m_x11Primary->wasTaken();
}

void WaylandPasteboard::whenSelectionIsServed(QObject *context, std::function<void()> ready)
{
    if (primaryIsServed()) {
        ready();
        return;
    }
    // Waits on an object of its own, so that each caller gets its answer once.
    auto *wait = new QObject(context);
    auto pending = std::make_shared<std::function<void()>>(std::move(ready));
    const auto finish = [wait, pending] {
        if (!*pending)
            return;
        const auto callback = std::exchange(*pending, {});
        wait->deleteLater();
        callback();
    };
    connect(m_x11Primary.get(), &X11SelectionWatch::taken, wait, finish);
    QTimer::singleShot(kSelectionServedWaitMs, wait, [finish] {
        qCInfo(lcWayland) << "The compositor did not hand our primary selection to X11 in time; pasting anyway";
        finish();
    });
}

void WaylandPasteboard::offer(Formats formats, ClipboardContent own, bool primary)
{
    if (m_lost)
        return;
    auto source = std::make_unique<Source>();
    source->proxy = m_choice.protocol->createSource(m_manager);
    source->formats = std::move(formats);
    source->content = std::move(own);
    static const DataControlProtocol::SourceListener kSourceListener = {&WaylandPasteboard::onSend,
                                                                         &WaylandPasteboard::onCancelled};
    DataControlProtocol::addListener(source->proxy, &kSourceListener, this);
    for (const auto &[type, bytes] : std::as_const(source->formats))
        DataControlProtocol::offerType(source->proxy, type);
    if (primary) {
        DataControlProtocol::setPrimarySelection(m_device, source->proxy);
    } else {
        DataControlProtocol::setSelection(m_device, source->proxy);
        m_clipboardSource = source.get();
    }
    m_sources.push_back(std::move(source));
    m_connection->flush();
}

void WaylandPasteboard::onSend(void *data, zwlr_data_control_source_v1 *source, const char *mimeType, int32_t fd)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    for (const auto &ours : self->m_sources) {
        if (ours->proxy == proxy(source)) {
            self->sendData(ours.get(), QByteArray(mimeType), fd);
            return;
        }
    }
    ::close(fd);
}

void WaylandPasteboard::sendData(Source *source, const QByteArray &mimeType, int fd)
{
    for (const auto &[type, bytes] : std::as_const(source->formats)) {
        if (type == mimeType) {
            auto *writer = new PipeWriter(fd, bytes, kWriteIdleMs, this);
            connect(writer, &PipeWriter::done, writer, &QObject::deleteLater);
            return;
        }
    }
    ::close(fd); // a type we never offered
}

void WaylandPasteboard::onCancelled(void *data, zwlr_data_control_source_v1 *source)
{
    auto *self = static_cast<WaylandPasteboard *>(data);
    for (const auto &ours : self->m_sources) {
        if (ours->proxy == proxy(source)) {
            self->cancelled(ours.get());
            return;
        }
    }
}

void WaylandPasteboard::cancelled(Source *source)
{
    if (m_clipboardSource == source)
        m_clipboardSource = nullptr;
    DataControlProtocol::destroySource(source->proxy);
    std::erase_if(m_sources, [source](const std::unique_ptr<Source> &ours) { return ours.get() == source; });
}

// Losing the compositor.

void WaylandPasteboard::fallBack(const QString &reason)
{
    if (m_lost)
        return;
    m_lost = true;
    qCWarning(lcWayland).noquote() << u"The Wayland clipboard is gone (" % reason
                                          % u"): the X11 clipboard takes over";
    if (m_read)
        m_read->end(); // the watcher waits for it: it ends now, with nothing
    // A withdrawn seat leaves the connection to the others; a lost one has only dead objects.
    *m_alive = m_connection->isConnected();
    releaseObjects();
    if (m_makeFallback)
        m_fallback = m_makeFallback();
    if (!m_fallback)
        return;
    connect(m_fallback.get(), &Pasteboard::changed, this, [this] {
        if (!m_writingToFallback)
            countChange();
    });
}
