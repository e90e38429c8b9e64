#include "viewmodels/ClipboardItemModel.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

ClipboardEntry entry(const QString &id)
{
    ClipboardEntry e;
    e.id = id;
    e.contentType = QStringLiteral("text");
    e.content = QStringLiteral("text of ") + id;
    return e;
}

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
        model.setEntries({entry(QStringLiteral("1")), entry(QStringLiteral("2")), entry(QStringLiteral("2")),
                          entry(QStringLiteral("3"))});
        model.insertAt(0, entry(QStringLiteral("0")));
        QVERIFY(model.updateById(QStringLiteral("3"), [](ClipboardEntry &e) { e.isBookmarked = true; }));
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
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(inserted.count(), 0);

        QVERIFY(!model.updateById(QStringLiteral("missing"), [](ClipboardEntry &e) { e.isUploading = true; }));
        QCOMPARE(changed.count(), 1);
    }

    void rolesExposeTheEntry()
    {
        ClipboardItemModel model;
        ClipboardEntry image = entry(QStringLiteral("7"));
        image.contentType = QStringLiteral("image");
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
        QCOMPARE(model.data(index, ClipboardItemModel::IsThumbnailRole).toBool(), true);
        QVERIFY(!model.data(model.index(1), ClipboardItemModel::IdRole).isValid());
        QCOMPARE(model.roleNames().value(ClipboardItemModel::IsBookmarkedRole), QByteArray("isBookmarked"));
    }

    void rowOfFindsTheFirstEntryWithTheId()
    {
        ClipboardItemModel model;
        model.setEntries({entry(QStringLiteral("x")), entry(QStringLiteral("y")), entry(QStringLiteral("y"))});
        QCOMPARE(model.rowOf(QStringLiteral("y")), 1);
        QCOMPARE(model.rowOf(QStringLiteral("z")), -1);
        QVERIFY(model.contains(QStringLiteral("x")));
    }
};

ZELMIO_TEST_MAIN(ClipboardItemModelTest)
#include "tst_clipboarditemmodel.moc"
