#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The MIME types another client says its clipboard offer has, as they arrive one event at a
// time. The list comes from outside and is bounded: a type is kept once however often it is
// listed (KWin may list one twice), at most kMaxTypes of at most kMaxNameBytes each; the rest
// is counted and named in the log line, escaped, never kept. The few types a read looks for
// are kept wherever they come in the list, so junk listed first cannot hide them.
class OfferTypes final
{
public:
    static constexpr int kMaxTypes = 128;
    static constexpr int kMaxNameBytes = 255;

    // What a read looks for, each list in the order it prefers.
    static const QList<QByteArray> &imageTypes(); // PNG first, then JPEG, BMP, GIF, WebP, TIFF
    static const QList<QByteArray> &textTypes();  // UTF-8 forms first, X11's STRING last
    static const QByteArray &secretHintType();    // a password manager's mark

    void add(const QByteArray &type);

    const QList<QByteArray> &types() const { return m_types; }
    bool contains(const QByteArray &type) const { return m_types.contains(type); }
    // The first of `preferred` the offer has.
    std::optional<QByteArray> firstOf(const QList<QByteArray> &preferred) const;
    // The first type starting with `prefix` ("image/").
    std::optional<QByteArray> firstStartingWith(const QByteArray &prefix) const;

    // True when anything was left out, or a kept name holds characters no real type has.
    bool isSuspicious() const { return m_dropped > 0 || m_unusual; }
    // One line for the log: how many were listed, kept and dropped, and the first few names,
    // their control characters escaped.
    QString summary() const;

private:
    QList<QByteArray> m_types;
    QList<QByteArray> m_droppedSamples;
    int m_listed = 0;
    int m_dropped = 0;
    bool m_unusual = false;
};
