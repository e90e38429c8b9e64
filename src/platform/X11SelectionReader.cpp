#include "platform/X11SelectionReader.h"

#include "core/Log.h"
#include "platform/ClipboardForms.h"

#include <QList>
#include <QString>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// The property of our own window that owners write their answers into.
constexpr const char *kAnswerProperty = "ZELMIO_SELECTION";

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MiB");
}

template<typename Reply>
struct Freed
{
    Reply *reply;
    ~Freed() { std::free(reply); }
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

} // namespace

struct X11SelectionReader::Atoms
{
    xcb_atom_t clipboard = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    xcb_atom_t answer = XCB_ATOM_NONE;
    xcb_atom_t secretHint = XCB_ATOM_NONE;
    std::array<xcb_atom_t, ClipboardForms::kImageForms.size()> imageForms{};
    std::array<xcb_atom_t, ClipboardForms::kTextForms.size()> textForms{};

    // All asked at once, then all answers read: one round trip.
    explicit Atoms(xcb_connection_t *connection)
    {
        QList<xcb_intern_atom_cookie_t> cookies;
        const auto ask = [&](const char *name) {
            cookies << xcb_intern_atom(connection, false, quint16(std::strlen(name)), name);
        };
        for (const char *name : {"CLIPBOARD", "TARGETS", "INCR", kAnswerProperty, ClipboardForms::kSecretHint})
            ask(name);
        for (const char *name : ClipboardForms::kImageForms)
            ask(name);
        for (const char *name : ClipboardForms::kTextForms)
            ask(name);

        qsizetype next = 0;
        const auto atomOf = [&] {
            Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection, cookies.at(next++), nullptr)};
            return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        };
        for (xcb_atom_t *atom : {&clipboard, &targets, &incr, &answer, &secretHint})
            *atom = atomOf();
        for (xcb_atom_t &atom : imageForms)
            atom = atomOf();
        for (xcb_atom_t &atom : textForms)
            atom = atomOf();
    }
};

// One read's conversations with the owner, on the reader's thread.
class X11SelectionReader::Transfer
{
public:
    enum class Outcome { Received, Refused, Silent, TooLarge, Abandoned, Lost };
    // Forms over the bound are refused; a form list is cut at it instead.
    enum class OverBound { Drop, Cut };

    struct Answer
    {
        Outcome outcome = Outcome::Lost;
        QByteArray bytes;
        qint64 size = 0; // for TooLarge: the size the owner announced or sent before we stopped
    };

    Transfer(X11SelectionReader &reader, quint64 abandonedAtStart)
        : m_reader(reader)
        , m_connection(reader.m_connection)
        , m_atoms(*reader.m_atoms)
        , m_abandonedAtStart(abandonedAtStart)
    {
        m_window = xcb_generate_id(m_connection);
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, reader.m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }

    ~Transfer()
    {
        // An owner still sending increments, or answering late, now writes to a window that is
        // gone; it sees an error, never our next read.
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

    Answer convert(xcb_atom_t target, qsizetype bound, OverBound over)
    {
        xcb_convert_selection(m_connection, m_window, m_atoms.clipboard, target, m_atoms.answer,
                              XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        const std::optional<xcb_atom_t> property = waitForNotify(target);
        if (!property)
            return {m_lastOutcome, {}, 0};
        if (*property == XCB_ATOM_NONE)
            return {Outcome::Refused, {}, 0};

        Freed<xcb_get_property_reply_t> head{xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, false, m_window, m_atoms.answer, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr)};
        if (!head)
            return {Outcome::Lost, {}, 0};
        if (head->type == m_atoms.incr)
            return incremental(bound, over);
        const qint64 size = head->bytes_after;
        if (size > bound && over == OverBound::Drop) {
            xcb_delete_property(m_connection, m_window, m_atoms.answer);
            return {Outcome::TooLarge, {}, size};
        }
        std::optional<QByteArray> bytes = takeProperty(std::min<qint64>(size, bound));
        if (!bytes)
            return {Outcome::Lost, {}, 0};
        return {Outcome::Received, std::move(*bytes), 0};
    }

private:
    bool abandoned() const { return m_reader.m_abandoned.load() != m_abandonedAtStart; }

    // The next event for our window, or nullopt when the owner stays silent past the bound, the
    // read is abandoned or the connection is lost (m_lastOutcome says which).
    xcb_generic_event_t *nextEvent(Clock::time_point deadline)
    {
        for (;;) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
                return event;
            if (xcb_connection_has_error(m_connection)) {
                m_lastOutcome = Outcome::Lost;
                return nullptr;
            }
            if (abandoned()) {
                m_lastOutcome = Outcome::Abandoned;
                return nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                m_lastOutcome = Outcome::Silent;
                return nullptr;
            }
            std::array<pollfd, 2> fds{{{xcb_get_file_descriptor(m_connection), POLLIN, 0},
                                       {m_reader.m_wakeFd, POLLIN, 0}}};
            ::poll(fds.data(), fds.size(), int(left.count()) + 1);
            if (fds[1].revents & POLLIN) {
                eventfd_t drained = 0;
                eventfd_read(m_reader.m_wakeFd, &drained);
            }
        }
    }

    // The property the owner names in its SelectionNotify (XCB_ATOM_NONE: it refused).
    std::optional<xcb_atom_t> waitForNotify(xcb_atom_t target)
    {
        const Clock::time_point deadline = Clock::now() + ClipboardForms::kOwnerSilence;
        while (xcb_generic_event_t *event = nextEvent(deadline)) {
            const Freed<xcb_generic_event_t> freed{event};
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (notify->requestor == m_window && notify->target == target)
                return notify->property;
        }
        return std::nullopt;
    }

    // Waits until the owner has written the next increment into our property.
    bool waitForIncrement()
    {
        const Clock::time_point deadline = Clock::now() + ClipboardForms::kOwnerSilence;
        while (xcb_generic_event_t *event = nextEvent(deadline)) {
            const Freed<xcb_generic_event_t> freed{event};
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto *changed = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (changed->window == m_window && changed->atom == m_atoms.answer
                && changed->state == XCB_PROPERTY_NEW_VALUE)
                return true;
        }
        return false;
    }

    // Reads at most `bound` bytes of our property and deletes it (which, during an incremental
    // transfer, asks the owner for the next increment).
    std::optional<QByteArray> takeProperty(qint64 bound)
    {
        const quint32 units = quint32((bound + 3) / 4);
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, true, m_window, m_atoms.answer, XCB_GET_PROPERTY_TYPE_ANY, 0, units),
            nullptr)};
        if (!reply)
            return std::nullopt;
        if (reply->bytes_after > 0) // cut short: the delete above did not happen
            xcb_delete_property(m_connection, m_window, m_atoms.answer);
        xcb_flush(m_connection);
        const int length = xcb_get_property_value_length(reply.reply);
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.reply)),
                          std::min<qint64>(length, bound));
    }

    Answer incremental(qsizetype bound, OverBound over)
    {
        std::optional<QByteArray> announced = takeProperty(4); // starts the increments
        if (!announced)
            return {Outcome::Lost, {}, 0};
        qint64 lowerBound = 0;
        if (announced->size() == 4)
            std::memcpy(&lowerBound, announced->constData(), 4);
        if (lowerBound > bound && over == OverBound::Drop)
            return {Outcome::TooLarge, {}, lowerBound};

        QByteArray bytes;
        for (;;) {
            if (!waitForIncrement())
                return {m_lastOutcome, {}, 0};
            std::optional<QByteArray> piece = takeProperty(bound - bytes.size() + 1);
            if (!piece)
                return {Outcome::Lost, {}, 0};
            if (piece->isEmpty())
                return {Outcome::Received, std::move(bytes), 0};
            bytes += *piece;
            if (bytes.size() > bound) {
                if (over == OverBound::Cut) {
                    bytes.truncate(bound);
                    return {Outcome::Received, std::move(bytes), 0};
                }
                return {Outcome::TooLarge, {}, bytes.size()};
            }
        }
    }

    X11SelectionReader &m_reader;
    xcb_connection_t *m_connection;
    const Atoms &m_atoms;
    quint64 m_abandonedAtStart;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    Outcome m_lastOutcome = Outcome::Lost;
};

std::unique_ptr<X11SelectionReader> X11SelectionReader::start(const QByteArray &display)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11SelectionReader>(new X11SelectionReader(connection, screen));
}

X11SelectionReader::X11SelectionReader(xcb_connection_t *connection, int screen)
    : m_connection(connection)
    , m_atoms(std::make_unique<Atoms>(connection))
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
    m_thread = std::thread([this] { run(); });
}

X11SelectionReader::~X11SelectionReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_queued.notify_one();
    abandonCurrent();
    m_thread.join();
    ::close(m_wakeFd);
    xcb_disconnect(m_connection);
}

void X11SelectionReader::read(Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(done));
    }
    m_queued.notify_one();
}

void X11SelectionReader::abandonCurrent()
{
    ++m_abandoned;
    eventfd_write(m_wakeFd, 1);
}

void X11SelectionReader::run()
{
    for (;;) {
        Done done;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            done = std::move(m_queue.front());
            m_queue.pop_front();
        }
        done(readOnce());
    }
}

ClipboardContent X11SelectionReader::readOnce()
{
    using Outcome = Transfer::Outcome;
    ClipboardContent content;
    Transfer transfer(*this, m_abandoned.load());

    const auto gaveUp = [](const Transfer::Answer &answer, const char *what) {
        if (answer.outcome == Outcome::Silent)
            qCWarning(lcClipboard).noquote()
                << QStringLiteral("The clipboard's owner sent no %1 for %2 s: this copy is not captured")
                       .arg(QLatin1String(what))
                       .arg(ClipboardForms::kOwnerSilence.count() / 1000.0);
        else if (answer.outcome == Outcome::Lost)
            qCWarning(lcClipboard) << "The X connection of the clipboard reader is lost";
    };

    const Transfer::Answer listed = transfer.convert(m_atoms->targets, ClipboardForms::kMaxListedForms * 4,
                                                     Transfer::OverBound::Cut);
    if (listed.outcome != Outcome::Received) {
        gaveUp(listed, "list of forms");
        return content;
    }
    const qsizetype count = listed.bytes.size() / qsizetype(sizeof(xcb_atom_t));
    QList<xcb_atom_t> offered(count);
    std::memcpy(offered.data(), listed.bytes.constData(), size_t(count) * sizeof(xcb_atom_t));
    const auto firstOffered = [&offered](const auto &forms) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < forms.size(); ++i) {
            if (forms[i] != XCB_ATOM_NONE && offered.contains(forms[i]))
                return i;
        }
        return std::nullopt;
    };

    if (offered.contains(m_atoms->secretHint)) {
        const Transfer::Answer hint = transfer.convert(m_atoms->secretHint, 64, Transfer::OverBound::Drop);
        // A hint that cannot be read counts as given: the content is not worth the risk.
        content.isSecret = hint.outcome != Outcome::Received || hint.bytes == ClipboardForms::kSecretHintValue;
        if (content.isSecret)
            return content;
    }

    if (const auto image = firstOffered(m_atoms->imageForms)) {
        // The text is not read, even when the image cannot be transferred.
        content.hasImage = true;
        const Transfer::Answer answer = transfer.convert(m_atoms->imageForms[*image], ClipboardForms::kMaxImageBytes,
                                                         Transfer::OverBound::Drop);
        if (answer.outcome == Outcome::Received)
            content.encodedImage = answer.bytes;
        else if (answer.outcome == Outcome::TooLarge)
            qCWarning(lcClipboard).noquote()
                << QStringLiteral("A copied image of %1 or more is over the %2 bound: it is not captured")
                       .arg(mebibytes(answer.size), mebibytes(ClipboardForms::kMaxImageBytes));
        else
            gaveUp(answer, "image");
        return content;
    }

    if (const auto text = firstOffered(m_atoms->textForms)) {
        const Transfer::Answer answer = transfer.convert(m_atoms->textForms[*text], ClipboardForms::kMaxTextBytes,
                                                         Transfer::OverBound::Drop);
        if (answer.outcome == Outcome::Received)
            content.text = ClipboardForms::kTextForms[*text] == ClipboardForms::kLatin1Form
                ? QString::fromLatin1(answer.bytes)
                : QString::fromUtf8(answer.bytes);
        else if (answer.outcome == Outcome::TooLarge)
            qCWarning(lcClipboard).noquote()
                << QStringLiteral("A copied text of %1 or more is over the %2 bound: it is not captured")
                       .arg(mebibytes(answer.size), mebibytes(ClipboardForms::kMaxTextBytes));
        else
            gaveUp(answer, "text");
    }
    return content;
}
