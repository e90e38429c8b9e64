// The logic of the Wayland clipboard that needs no compositor: which data-control protocol is
// bound, and how an offer's type list from outside is bounded.
#include "platform/DataControlProtocol.h"
#include "platform/OfferTypes.h"
#include "support/TestMain.h"

// The _data slots fill rows that the slot of the same name reads back with QFETCH, one run per
// row.
class DataControlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesByTheGlobalsOffered_data();
    void choosesByTheGlobalsOffered();
    void theDesktopsNamePlaysNoPart();
    void typeListsAreBounded_data();
    void typeListsAreBounded();
    void theSummaryEscapesWhatItShows();
    void preferredTypesAreFoundInOrder();
    void theTypesReadAreKeptPastTheBound();
};

namespace {

// Gives the globals the names 1, 2, 3… in list order, so {seat, wlr v1} becomes names 1 and 2;
// only a row's order of interfaces differs between rows, which is what the "whatever the order"
// row depends on.
QList<WaylandGlobal> globals(const QList<QPair<const char *, uint32_t>> &offered)
{
    QList<WaylandGlobal> list;
    uint32_t name = 1;
    for (const auto &[interface, version] : offered)
        list.append({name++, QByteArray(interface), version});
    return list;
}

} // namespace

void DataControlTest::choosesByTheGlobalsOffered_data()
{
    QTest::addColumn<QList<WaylandGlobal>>("offered");
    QTest::addColumn<QByteArray>("chosen"); // empty: none
    QTest::addColumn<uint>("version");
    QTest::addColumn<bool>("writesPrimary");

    const auto seat = QPair<const char *, uint32_t>{"wl_seat", 8};
    QTest::newRow("sway 1.7, KWin 5.27: wlr v2")
        << globals({{"wl_compositor", 4}, seat, {"zwlr_data_control_manager_v1", 2}, {"zwlr_layer_shell_v1", 4}})
        << QByteArray("zwlr_data_control_manager_v1") << 2u << true;
    // Version 1 of the wlr protocol is bound but gives no PRIMARY writing; only the v2 rows expect
    // writesPrimary.
    QTest::newRow("older wlroots: wlr v1, no PRIMARY")
        << globals({seat, {"zwlr_data_control_manager_v1", 1}}) << QByteArray("zwlr_data_control_manager_v1") << 1u
        << false;
    // The compositor offers version 7, but the choice is capped at 2, the highest wlr version this
    // table ever expects.
    QTest::newRow("a later wlr version is bound at the one we know")
        << globals({seat, {"zwlr_data_control_manager_v1", 7}}) << QByteArray("zwlr_data_control_manager_v1") << 2u
        << true;
    // ext is listed after wlr and still wins, so the choice goes by preference, not by position.
    QTest::newRow("both: ext is preferred, whatever the order")
        << globals({{"zwlr_data_control_manager_v1", 2}, seat, {"ext_data_control_manager_v1", 1}})
        << QByteArray("ext_data_control_manager_v1") << 1u << true;
    QTest::newRow("ext alone") << globals({seat, {"ext_data_control_manager_v1", 3}})
                               << QByteArray("ext_data_control_manager_v1") << 1u << true;
    // None of the data-control managers is offered, so nothing is chosen and version 0 and false
    // are never compared.
    QTest::newRow("GNOME: neither") << globals({{"wl_compositor", 5}, seat, {"wl_data_device_manager", 3},
                                                {"zwp_primary_selection_device_manager_v1", 1}})
                                    << QByteArray() << 0u << false;
    QTest::newRow("nothing at all") << QList<WaylandGlobal>() << QByteArray() << 0u << false;
}

void DataControlTest::choosesByTheGlobalsOffered()
{
    QFETCH(QList<WaylandGlobal>, offered);
    QFETCH(QByteArray, chosen);
    QFETCH(uint, version);
    QFETCH(bool, writesPrimary);

    const auto choice = DataControlProtocol::choose(offered);
    // choose returns an empty optional exactly when the row's chosen name is empty; the other
    // fields are checked only when something was chosen.
    QCOMPARE(choice.has_value(), !chosen.isEmpty());
    if (!choice)
        return;
    QCOMPARE(choice->protocol->managerName(), chosen);
    QCOMPARE(choice->version, version);
    QCOMPARE(choice->writesPrimary(), writesPrimary);
}

void DataControlTest::theDesktopsNamePlaysNoPart()
{
    const auto offered = globals({{"wl_seat", 8}, {"zwlr_data_control_manager_v1", 2}});
    // The empty string is in the list too; the same offer must give the same protocol whatever the
    // variable holds.
    for (const char *desktop : {"GNOME", "KDE", "sway", ""}) {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        const auto choice = DataControlProtocol::choose(offered);
        QVERIFY(choice);
        // Compared by address, so the choice must point at the very descriptor that wlr() returns.
        QCOMPARE(choice->protocol, &DataControlProtocol::wlr());
    }
}

void DataControlTest::typeListsAreBounded_data()
{
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("suspicious");

    // 5000 distinct names, far more than kMaxTypes, so the bound itself has to cut the list.
    QList<QByteArray> thousands;
    for (int i = 0; i < 5000; ++i)
        thousands << "application/x-type-" + QByteArray::number(i);
    QTest::newRow("an ordinary text offer")
        << QList<QByteArray>{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"} << 5 << false;
    // A duplicate is dropped (3 listed, 2 kept) without marking the list suspicious.
    QTest::newRow("KWin lists a type twice") << QList<QByteArray>{"text/plain", "text/plain", "image/png"} << 2 << false;
    QTest::newRow("thousands of types") << thousands << OfferTypes::kMaxTypes << true;
    // The 100000-byte name is dropped and marks the list; the first name is kept.
    QTest::newRow("a name longer than any type")
        << QList<QByteArray>{"text/plain", QByteArray(100000, 'x')} << 1 << true;
    // Both entries are counted as kept, yet the control characters still mark the list suspicious.
    QTest::newRow("control characters in a name")
        << QList<QByteArray>{"text/plain\n\x1b[31mred", "text/plain"} << 2 << true;
    // An empty name is dropped and marks the list.
    QTest::newRow("an empty name") << QList<QByteArray>{QByteArray(), "text/plain"} << 1 << true;
}

void DataControlTest::typeListsAreBounded()
{
    QFETCH(QList<QByteArray>, listed);
    QFETCH(int, kept);
    QFETCH(bool, suspicious);

    OfferTypes types;
    for (const QByteArray &type : listed)
        types.add(type);
    QCOMPARE(types.types().size(), kept);
    QCOMPARE(types.isSuspicious(), suspicious);
    for (const QByteArray &type : types.types())
        QVERIFY(type.size() <= OfferTypes::kMaxNameBytes);
    // The summary stays under 2000 characters even for the 5000-name row.
    QVERIFY(types.summary().size() < 2000);
}

void DataControlTest::theSummaryEscapesWhatItShows()
{
    OfferTypes types;
    // A newline, an escape sequence and U+202E in a single name; none of them may reach the
    // summary unescaped.
    types.add("text/plain\n\x1b[31mred\u202e");
    // 300 more names, each ending in a carriage return, for 301 names in all.
    for (int i = 0; i < 300; ++i)
        types.add("x-" + QByteArray::number(i) + "\r");
    const QString summary = types.summary();
    for (const QChar c : summary)
        QVERIFY2(c.category() != QChar::Other_Control && c != QChar(0x202E), qPrintable(summary));
    // 301 listed against 128 kept, so 301 − 128 = 173 left out below.
    QVERIFY2(summary.contains(QLatin1String("301 types listed, 128 kept")), qPrintable(summary));
    QVERIFY2(summary.contains(QLatin1String("173 left out")), qPrintable(summary));
}

void DataControlTest::preferredTypesAreFoundInOrder()
{
    OfferTypes types;
    for (const char *type : {"text/plain", "image/x-unusual", "image/jpeg", "image/png"})
        types.add(type);
    // image/jpeg is offered before image/png, yet png is returned: firstOf follows the order of
    // the preference list, not the order of the offer.
    QCOMPARE(types.firstOf(OfferTypes::imageTypes()), std::optional<QByteArray>("image/png"));
    QCOMPARE(types.firstOf({"image/gif"}), std::nullopt);
    // firstStartingWith follows the offer's order, so the first image/ entry wins, even an unusual
    // one.
    QCOMPARE(types.firstStartingWith("image/"), std::optional<QByteArray>("image/x-unusual"));
    // A hostile name never matches.
    OfferTypes hostile;
    hostile.add("image/png\n");
    // The trailing newline keeps the name from matching even an exact type or a prefix.
    QCOMPARE(hostile.firstStartingWith("image/"), std::nullopt);
    QCOMPARE(hostile.firstOf({"image/png"}), std::nullopt);
}

void DataControlTest::theTypesReadAreKeptPastTheBound()
{
    OfferTypes types;
    // 3000 names of no known type use up the bound before the useful types arrive.
    for (int i = 0; i < 3000; ++i)
        types.add("junk/" + QByteArray::number(i));
    types.add("text/plain;charset=utf-8");
    types.add("image/png");
    // Of the 3002 names added, the bound keeps kMaxTypes and the two known types are kept beyond
    // it, so lookups still find them.
    QCOMPARE(types.types().size(), OfferTypes::kMaxTypes + 2);
    QCOMPARE(types.firstOf(OfferTypes::textTypes()), std::optional<QByteArray>("text/plain;charset=utf-8"));
    QCOMPARE(types.firstOf(OfferTypes::imageTypes()), std::optional<QByteArray>("image/png"));
}

ZELMIO_TEST_MAIN(DataControlTest)
#include "tst_datacontrol.moc"
