/*
 * Tests the clipboard list model through its public calls. Entries come from entry, a text entry
 * whose content names its id, and idsOf reads them back top to bottom. The cases check changes
 * against the model's signals and the values of its roles. They also check the kMaxRows bound,
 * under which the oldest rows go first. Further cases cover rows queued with queueAtTop, which
 * reach the views on a later event-loop turn, and contains keeping up as ids change.
 */
#include "viewmodels/ClipboardItemModel.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Ids need not be unique; several tests add one id twice to check first-match and remove-all
// behaviour.
ClipboardEntry entry(const QString &id)
{
    ClipboardEntry e;
    e.id = id;
    e.contentType = QStringLiteral("text");
    e.content = QStringLiteral("text of ") + id;
    return e;
}

// Ids in row order, top first.
QStringList idsOf(const ClipboardItemModel &model)
{
    QStringList ids;
    for (const ClipboardEntry &e : model.entries())
        ids << e.id;
    return ids;
}

} // namespace

class ClipboardItemModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of change, under the model tester, which checks each signal against the rows.
    void changesKeepTheModelConsistent()
    {
        ClipboardItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Id 2 appears twice on purpose, so that removeAllWithId must remove both rows.
        model.setEntries({entry(QStringLiteral("1")), entry(QStringLiteral("2")), entry(QStringLiteral("2")),
                          entry(QStringLiteral("3"))});
        model.insertAt(0, entry(QStringLiteral("0")));
        QVERIFY(model.updateById(QStringLiteral("3"), [](ClipboardEntry &e) { e.isBookmarked = true; }));
        // Trace: after insertAt the rows are 0,1,2,2,3. Removing id 2 leaves 0,1,3, replaceAt(0)
        // gives zero,1,3, and removeAt(1) leaves zero,3.
        QCOMPARE(model.removeAllWithId(QStringLiteral("2")), 2);
        model.replaceAt(0, entry(QStringLiteral("zero")));
        model.removeAt(1);
        QCOMPARE(idsOf(model), (QStringList{QStringLiteral("zero"), QStringLiteral("3")}));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }

    // A card changes alone: one dataChanged for its row, no reset, no insert.
    void oneRowChangeIsReportedAsThatRow()
    {
        ClipboardItemModel model;
        model.setEntries({entry(QStringLiteral("a")), entry(QStringLiteral("b")), entry(QStringLiteral("c"))});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        QVERIFY(model.updateById(QStringLiteral("b"), [](ClipboardEntry &e) { e.isUploading = true; }));
        QCOMPARE(changed.count(), 1);
        // Arguments 0 and 1 of dataChanged are topLeft and bottomRight; both on row 1 means only
        // b's row was reported.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);

        // An unknown id returns false and emits nothing, so the count stays at 1.
        QVERIFY(!model.updateById(QStringLiteral("missing"), [](ClipboardEntry &e) { e.isUploading = true; }));
        QCOMPARE(changed.count(), 1);
    }

    void rolesExposeTheEntry()
    {
        ClipboardItemModel model;
        ClipboardEntry image = entry(QStringLiteral("7"));
        image.contentType = QStringLiteral("image");
        // With content cleared, ContentRole must give an invalid QVariant rather than an empty
        // string.
        image.content.reset();
        image.displayImageData = QStringLiteral("/files/7.png");
        image.uploadFailed = true;
        model.setEntries({image});
        const QModelIndex index = model.index(0);
        QCOMPARE(model.data(index, ClipboardItemModel::EntryRole).value<ClipboardEntry>().id, QStringLiteral("7"));
        QCOMPARE(model.data(index, ClipboardItemModel::IdRole).toString(), QStringLiteral("7"));
        QCOMPARE(model.data(index, ClipboardItemModel::ContentTypeRole).toString(), QStringLiteral("image"));
        QVERIFY(!model.data(index, ClipboardItemModel::ContentRole).isValid());
        QCOMPARE(model.data(index, ClipboardItemModel::DisplayImageDataRole).toString(), QStringLiteral("/files/7.png"));
        QCOMPARE(model.data(index, ClipboardItemModel::UploadFailedRole).toBool(), true);
        // True for this image entry that has displayImageData set.
        QCOMPARE(model.data(index, ClipboardItemModel::IsThumbnailRole).toBool(), true);
        // With one entry, row 1 gives an invalid index, and data on it gives an invalid QVariant.
        QVERIFY(!model.data(model.index(1), ClipboardItemModel::IdRole).isValid());
        QCOMPARE(model.roleNames().value(ClipboardItemModel::IsBookmarkedRole), QByteArray("isBookmarked"));
    }

    void rowOfFindsTheFirstEntryWithTheId()
    {
        ClipboardItemModel model;
        model.setEntries({entry(QStringLiteral("x")), entry(QStringLiteral("y")), entry(QStringLiteral("y"))});
        // With y in rows 1 and 2, the first wins; an absent id gives -1.
        QCOMPARE(model.rowOf(QStringLiteral("y")), 1);
        QCOMPARE(model.rowOf(QStringLiteral("z")), -1);
        QVERIFY(model.contains(QStringLiteral("x")));
    }

    // The bound holds for every way rows come in, the oldest (bottom) rows going first.
    void rowsAreBounded_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("bottomId");
        // Three cases per way in. bound-1 listed plus one added exactly fills the model and keeps
        // listed-0. bound listed plus one drops listed-0, leaving listed-1 at the bottom. 10
        // listed plus bound+500 added keeps only added rows, the bottom being added-500, because
        // added-0 to added-499 are the oldest 500 of them.
        const int bound = ClipboardItemModel::kMaxRows;
        for (const bool queued : {false, true}) {
            const char *how = queued ? "queued" : "inserted";
            QTest::addRow("%s up to the bound", how) << bound - 1 << 1 << queued << QStringLiteral("listed-0");
            QTest::addRow("%s one over: the oldest goes", how) << bound << 1 << queued << QStringLiteral("listed-1");
            QTest::addRow("%s far over: only new rows stay", how)
                << 10 << bound + 500 << queued << QStringLiteral("added-500");
        }
    }

    void rowsAreBounded()
    {
        QFETCH(int, listed);
        QFETCH(int, added);
        QFETCH(bool, queued);
        QFETCH(QString, bottomId);
        ClipboardItemModel model;
        QList<ClipboardEntry> page;
        for (int n = listed - 1; n >= 0; --n) // newest first: listed-0 is the oldest
            page.append(entry(QStringLiteral("listed-%1").arg(n)));
        model.setEntries(page);
        for (int n = 0; n < added; ++n) {
            if (queued)
                model.queueAtTop(entry(QStringLiteral("added-%1").arg(n)));
            else
                model.insertAt(0, entry(QStringLiteral("added-%1").arg(n)));
        }
        // The top is always the last row added, because insertAt(0) and queueAtTop both put new
        // rows on top.
        QCOMPARE(model.size(), std::min(listed + added, ClipboardItemModel::kMaxRows));
        QCOMPARE(model.at(0).id, QStringLiteral("added-%1").arg(added - 1));
        QCOMPARE(model.at(model.size() - 1).id, bottomId);
        // listed-0 survives only in the case where it is also the bottom row.
        QCOMPARE(model.contains(QStringLiteral("listed-0")), bottomId == QStringLiteral("listed-0"));
    }

    // Queued rows land together on a later turn, in one insertion, the last queued on top; every
    // lookup and change before then sees them already.
    void queuedRowsLandTogetherOnALaterTurn()
    {
        ClipboardItemModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setEntries({entry(QStringLiteral("old"))});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        for (const char *id : {"a", "b", "c"})
            model.queueAtTop(entry(QString::fromLatin1(id)));
        // Lookups already see the queued rows while rowCount still reports 1.
        QVERIFY(model.contains(QStringLiteral("b")));
        QCOMPARE(model.rowCount(), 1); // what the views have been told so far
        QCOMPARE(inserted.count(), 0);
        // One turn of the event loop delivers all three queued rows in a single rowsInserted, the
        // last queued on top.
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(idsOf(model), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"),
                                            QStringLiteral("old")}));

        // A change in the same turn as the queueing lands the rows first: row numbers agree.
        model.queueAtTop(entry(QStringLiteral("d")));
        // rowOf makes the queued d land at once: old moves from row 3 to 4, and rowCount becomes 5
        // without any event processing.
        QCOMPARE(model.rowOf(QStringLiteral("old")), 4);
        QCOMPARE(model.rowCount(), 5);
        // A new list drops what was queued for the old one.
        model.queueAtTop(entry(QStringLiteral("e")));
        // setEntries replaces the list; e, queued before it, must not arrive during the
        // processEvents below.
        model.setEntries({entry(QStringLiteral("fresh"))});
        QCoreApplication::processEvents();
        QCOMPARE(idsOf(model), QStringList{QStringLiteral("fresh")});
        QVERIFY(!model.contains(QStringLiteral("e")));
    }

    // contains() follows ids as rows change them (an upload gives its row the service's id).
    void containsFollowsIdChanges()
    {
        ClipboardItemModel model;
        model.setEntries({entry(QStringLiteral("local")), entry(QStringLiteral("twice")), entry(QStringLiteral("twice"))});
        // Changing the id inside updateById moves contains from the old id to the new one.
        QVERIFY(model.updateById(QStringLiteral("local"), [](ClipboardEntry &e) { e.id = QStringLiteral("server"); }));
        QVERIFY(!model.contains(QStringLiteral("local")));
        QVERIFY(model.contains(QStringLiteral("server")));
        // Removes one of the two rows with id twice; the other keeps the id present.
        model.removeAt(1);
        QVERIFY(model.contains(QStringLiteral("twice")));
        // The remaining twice row is now at row 1, and replacing it removes the id entirely.
        model.replaceAt(1, entry(QStringLiteral("other")));
        QVERIFY(!model.contains(QStringLiteral("twice")));
        // An unknown id removes nothing and returns 0.
        QCOMPARE(model.removeAllWithId(QStringLiteral("nothing")), 0);
        model.clear();
        QVERIFY(!model.contains(QStringLiteral("server")));
    }
};

ZELMIO_TEST_MAIN(ClipboardItemModelTest)
#include "tst_clipboarditemmodel.moc"
