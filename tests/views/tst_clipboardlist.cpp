/*
 * Tests ClipboardListView together with its delegate and CardImageLoader on a real
 * QStandardItemModel. A click, tooltip or hover must reach the card part under the pointer, and
 * each click must raise the matching request signal with that row's entry. Rows must follow
 * picture sizes and entry changes, and the scroll range must settle on one value that covers the
 * rows, the footer and the bottom inset. Each slot builds a fresh list through makeList, which
 * fixes the clock, turns hover fading off and lays the items out before any pointer event.
 * Pictures decode on later turns, so slots that read geometry first wait with allImagesSettled and
 * rowsLaidOut.
 */
#include "CardFixtures.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "support/TestServices.h"
#include "views/components/CardImageLoader.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/ClipboardListView.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

using namespace CardFixtures;
using namespace Qt::Literals::StringLiterals;
using Target = ClipboardCardView::Target;

namespace {

// Sends a buttonless move straight to the viewport, with a global position taken from mapToGlobal,
// so hover is driven without moving the real cursor.
void moveMouse(QWidget *viewport, const QPoint &point)
{
    QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// The fixed set of cards the screenshots and the routing tests show.
void fillShowcase(QStandardItemModel &model)
{
    // The 480x240 picture goes in as Base64 display data, so it loads without the network.
    const QString picture = pngBase64(samplePicture(480, 240));
    // Row order is relied on by index elsewhere: 0 is a long text, 1 a bookmarked URL, 2 an image
    // and 4 a failed draft.
    append(model, textEntry(u"1"_s, u"Meeting notes: bring the quarterly figures, the new "
                                    u"roadmap and the list of open questions for the design "
                                    u"review on Thursday afternoon."_s, 3));
    auto url = textEntry(u"2"_s, u"https://example.org/articles/clipboard-history"_s, 42);
    url.contentType = u"url"_s;
    url.isBookmarked = true;
    append(model, url);
    append(model, imageEntry(u"3"_s, picture, 60 * 5));
    auto uploading = imageEntry(u"4"_s, pngBase64(samplePicture(300, 300, QColor(0x2E, 0xCC, 0x71))), 0);
    uploading.isUploading = true;
    uploading.isThumbnail = true;
    append(model, uploading);
    auto failed = textEntry(u"5"_s, u"<b>not bold</b> & a draft whose upload failed"_s, 60 * 30);
    failed.uploadFailed = true;
    append(model, failed);
    auto thumbnail = imageEntry(u"6"_s, pngBase64(samplePicture(800, 200, QColor(0x9B, 0x59, 0xB6))),
                                60 * 24 * 3);
    thumbnail.isThumbnail = true;
    append(model, thumbnail);
    auto downloading = thumbnail;
    downloading.id = u"7"_s;
    // The same 150 asterisks that CardImageLoader refuses as garbage, so this row keeps its
    // placeholder in every screenshot.
    downloading.displayImageData = QString(150, u'*'); // never resolves: the placeholder stays
    downloading.isDownloadingOriginal = true;
    append(model, downloading);
}

} // namespace

class TestClipboardList final : public QObject
{
    Q_OBJECT

private:
    // Hover fading is set to 0 so hoverOf reaches its end value at once; hoverFadesInAndOut sets a
    // real duration afterwards. The list is owned by the returned pointer and goes away at the end
    // of each slot.
    std::unique_ptr<ClipboardListView> makeList(QStandardItemModel &model, QSize size = {420, 900})
    {
        auto list = std::make_unique<ClipboardListView>(TestSupport::services().http(), TestSupport::services().config());
        list->setEntryRole(kEntryRole);
        list->setClock(&fixedNow);
        list->setHoverFadeDuration(0);
        list->setModel(&model);
        list->resize(size);
        list->show();
        // The platform's pointer enters the shown window at its own place: delivered now, not
        // after the moves a test sends.
        QCoreApplication::processEvents();
        // Laying the items out now makes visualRect and targetRect valid as soon as makeList
        // returns.
        list->doItemsLayout();
        return list;
    }

    // Lets pending layouts run and paints the list, which asks for the pictures on screen; true
    // once none is still loading.
    static bool allImagesSettled(ClipboardListView &list, QStandardItemModel &model)
    {
        QCoreApplication::processEvents();
        list.viewport()->grab();
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto entry = model.index(row, 0).data(kEntryRole).value<ClipboardEntry>();
            const QString key = ClipboardCardDelegate::imageKeyOf(entry);
            // Entries without a picture give an empty key and are skipped.
            if (!key.isEmpty() && list.images().isPending(key))
                return false;
        }
        return true;
    }

    // Every row stands at the height its card asks for now: no layout is still to come.
    static bool rowsLaidOut(ClipboardListView &list, QStandardItemModel &model)
    {
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            if (list.visualRect(index).height() != list.sizeHintForIndex(index).height())
                return false;
        }
        return true;
    }

private Q_SLOTS:
    // The theme manager is shared across slots, and screenshots switches it to light; this puts
    // dark mode back after every slot.
    void cleanup() { ThemeManager::shared().setIsDarkMode(true); }

    void clickRouting_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("signal");
        // Rows index into fillShowcase; the body cases confirm a click on a failed card outside
        // its badge still copies.
        QTest::newRow("text body copies") << 0 << int(Target::Body) << u"copy"_s;
        QTest::newRow("edit") << 0 << int(Target::Edit) << u"edit"_s;
        QTest::newRow("delete") << 0 << int(Target::Delete) << u"delete"_s;
        QTest::newRow("bookmark") << 1 << int(Target::ToggleBookmark) << u"bookmark"_s;
        QTest::newRow("image body copies") << 2 << int(Target::Body) << u"copy"_s;
        QTest::newRow("view image") << 2 << int(Target::ViewImage) << u"view"_s;
        QTest::newRow("failed badge retries") << 4 << int(Target::Retry) << u"retry"_s;
        QTest::newRow("failed card body still copies") << 4 << int(Target::Body) << u"copy"_s;
    }

    void clickRouting()
    {
        QFETCH(int, row);
        QFETCH(int, target);
        QFETCH(QString, signal);

        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model);
        // One spy per request signal, keyed by the name the data rows use; they are held by
        // shared_ptr because a QSignalSpy can't be copied into the map.
        QMap<QString, std::shared_ptr<QSignalSpy>> spies{
            {u"copy"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::copyRequested)},
            {u"edit"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::editRequested)},
            {u"delete"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::deleteRequested)},
            {u"bookmark"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::toggleBookmarkRequested)},
            {u"view"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::viewImageRequested)},
            {u"retry"_s, std::make_shared<QSignalSpy>(list.get(), &ClipboardListView::retryRequested)},
        };
        const QModelIndex index = model.index(row, 0);
        // targetRect is in viewport coordinates, the space the mouse events below are sent in.
        QRect rect = list->targetRect(index, Target(target));
        QVERIFY(!rect.isEmpty());
        // The body is clicked in the middle of the card's upper half, away from every button.
        const QPoint point = Target(target) == Target::Body ? QPoint(rect.center().x(), rect.top() + 20)
                                                           : rect.center();
        // Checking hitAt before clicking separates a geometry error from a routing error.
        QCOMPARE(int(list->hitAt(point).target), target);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);

        // Exactly one signal fires, and it is the expected one; every other spy stays at 0.
        for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
            QCOMPARE(it.value()->size(), it.key() == signal ? 1 : 0);
        }
        // The entry travels as the signal's first argument and must be the clicked row's.
        const auto entry = spies.value(signal)->first().first().value<ClipboardEntry>();
        QCOMPARE(entry.id, model.index(row, 0).data(kEntryRole).value<ClipboardEntry>().id);
    }

    void pressAndReleaseOnDifferentPartsDoNothing()
    {
        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model);
        QSignalSpy copy(list.get(), &ClipboardListView::copyRequested);
        QSignalSpy remove(list.get(), &ClipboardListView::deleteRequested);
        const QRect del = list->targetRect(model.index(0, 0), Target::Delete);
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, del.center());
        // Released 30 px above the delete button, on another part, so the press and release don't
        // make a click on either part.
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, del.center() - QPoint(0, 30));
        QCOMPARE(copy.size(), 0);
        QCOMPARE(remove.size(), 0);
    }

    void tooltips()
    {
        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model);
        const auto tipAt = [&](const QPoint &point) {
            // The help event is sent directly, so the tip appears without waiting for the
            // platform's tooltip delay.
            QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
            QApplication::sendEvent(list->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(list->targetRect(model.index(4, 0), Target::Retry).center()),
                 u"Click to Retry Upload"_s);
        QCOMPARE(tipAt(list->targetRect(model.index(2, 0), Target::ViewImage).center()), u"View Image"_s);
        QCOMPARE(tipAt(list->targetRect(model.index(1, 0), Target::ToggleBookmark).center()),
                 u"Toggle Bookmark"_s);
        QCOMPARE(tipAt(list->targetRect(model.index(0, 0), Target::Delete).center()), u"Delete"_s);
        QCOMPARE(tipAt(list->targetRect(model.index(0, 0), Target::Edit).center()), u"Edit"_s);
        // QToolTip is global; hiding it keeps the last tip from showing up in later slots.
        QToolTip::hideText();
    }

    void hoverFadesInAndOut()
    {
        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model);
        // With a real duration hover now ramps, so checks wait with QTRY rather than reading at
        // once.
        list->setHoverFadeDuration(150);
        const QModelIndex first = model.index(0, 0);
        moveMouse(list->viewport(), list->targetRect(first, Target::Body).center());
        QTRY_COMPARE(list->hoverOf(first), 1.0);
        // Moving to the next card fades the first one out while the second fades in.
        moveMouse(list->viewport(), list->targetRect(model.index(1, 0), Target::Body).center());
        // Read right after the move, the first card is still partly lit: it fades rather than
        // dropping to 0.
        QVERIFY(list->hoverOf(first) > 0.0);
        QTRY_COMPARE(list->hoverOf(first), 0.0);
        QTRY_COMPARE(list->hoverOf(model.index(1, 0)), 1.0);
        // A Leave event with no further move must clear the last hover as well.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list->viewport(), &leave);
        QTRY_COMPARE(list->hoverOf(model.index(1, 0)), 0.0);
    }

    void rowFollowsDataChanged()
    {
        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model);
        const QModelIndex index = model.index(2, 0);
        QTRY_VERIFY(allImagesSettled(*list, model) && allImagesSettled(*list, model));
        // An image card with its picture capped is 124 px, plus the 6 px each row keeps below its
        // card: 130.
        QTRY_COMPARE(list->visualRect(index).height(), 6 + 24 + 100);
        // The picture's data changes to a wide image: the row takes the new picture's height.
        auto entry = index.data(kEntryRole).value<ClipboardEntry>();
        entry.displayImageData = pngBase64(samplePicture(1000, 100));
        replace(model, 2, entry);
        QTRY_VERIFY(allImagesSettled(*list, model) && allImagesSettled(*list, model));
        // The card is the viewport width less 32, and the picture a further 24 px narrower; the
        // 1000x100 picture scales to that width times 100/1000, rounded up.
        const int picture = int(std::ceil((list->viewport()->width() - 32 - 24) * 100.0 / 1000));
        // The changed data gives a new key, and the picture must be cached under it, not under the
        // old one.
        QVERIFY(list->images().cached(ClipboardCardDelegate::imageKeyOf(entry)));
        // One pixel of slack covers rounding between the card's fractional height and the integer
        // row.
        QTRY_VERIFY(std::abs(list->visualRect(index).height() - (6 + 24 + picture)) <= 1);
        // A bookmark changes the heart of that row only; the click still reaches it.
        entry.isBookmarked = true;
        replace(model, 2, entry);
        QSignalSpy bookmark(list.get(), &ClipboardListView::toggleBookmarkRequested);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->targetRect(index, Target::ToggleBookmark).center());
        QCOMPARE(bookmark.size(), 1);
        // The click carries the row's current entry, the bookmarked one just written to the model.
        QVERIFY(bookmark.first().first().value<ClipboardEntry>().isBookmarked);
    }

    void hoverFollowsThePointerWhileScrolling()
    {
        QStandardItemModel model;
        // 60 rows overflow the 400 px list, so the bar has room to scroll.
        for (int i = 0; i < 60; ++i)
            append(model, textEntry(QString::number(i), u"row %1"_s.arg(i)));
        auto list = makeList(model, {420, 400});
        const QModelIndex first = model.index(0, 0);
        // The real cursor is placed here because the list must see the pointer under the new card
        // after scrolling, without any move event.
        QCursor::setPos(list->viewport()->mapToGlobal(list->targetRect(first, Target::Body).center()));
        QTRY_COMPARE(list->hoverOf(first), 1.0);
        // The wheel moves the cards under a pointer that stays where it is: the card now under
        // it is the highlighted one, without any motion of the pointer.
        QScrollBar *bar = list->verticalScrollBar();
        // 64 px is one text row: a 58 px card plus 6 px, so row 1 slides under the pointer.
        bar->setValue(bar->value() + 64);
        QTRY_COMPARE(list->hoverOf(model.index(1, 0)), 1.0);
        QCOMPARE(list->hoverOf(first), 0.0);
    }

    void scrollToTopAndFooter()
    {
        QStandardItemModel model;
        for (int i = 0; i < 60; ++i)
            append(model, textEntry(QString::number(i), u"row %1"_s.arg(i)));
        auto list = makeList(model, {420, 400});
        QScrollBar *bar = list->verticalScrollBar();
        // 60 rows of 64 px and the 16 px below the last card.
        QCOMPARE(bar->maximum(), 60 * 64 + 16 - list->viewport()->height());
        const int withoutFooter = bar->maximum();
        list->setFooterText(u"Loading..."_s);
        // The footer adds more than 40 px to the range.
        QVERIFY(bar->maximum() > withoutFooter + 40);
        bar->setValue(bar->maximum());
        list->scrollToTop();
        // Just after the call the bar is still away from 0, which shows the scroll is animated; it
        // reaches 0 later.
        QVERIFY(bar->value() > 0); // animated, not a jump
        QTRY_COMPARE(bar->value(), 0);
    }

    // Rows that arrive one by one, a footer, or a resize by the window's edge bring the content
    // to the viewport's height, where the scroll bar comes and goes: the list settles on one
    // range that holds the rows, the footer and the inset, whatever the bar does.
    void layoutSettlesNearTheViewportHeight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("footer");
        QTest::addColumn<QList<QSize>>("pictures"); // empty: text rows
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("heights");    // resized through these after the rows came
        QTest::newRow("text rows under a loading footer")
            << QSize(420, 200) << true << QList<QSize>{} << 12 << QList<int>{};
        QTest::newRow("image rows without footer")
            << QSize(420, 263) << false << QList<QSize>{{400, 300}} << 12 << QList<int>{};
        QList<int> heights;
        // Drags the edge from 640 down to 400 one pixel at a time: 241 resizes.
        for (int height = 640; height >= 400; --height)
            heights.append(height);
        QTest::newRow("four image cards resized by the edge")
            << QSize(420, 640) << false
            << QList<QSize>{{400, 300}, {800, 200}, {1000, 160}, {600, 300}} << 4 << heights;
        // Four rows are 428 px tall at the full width and 416 px beside the scroll bar.
        QTest::newRow("wide pictures whose height follows the scroll bar")
            << QSize(420, 420) << false << QList<QSize>{{1000, 200}} << 4 << QList<int>{};
    }

    void layoutSettlesNearTheViewportHeight()
    {
        QFETCH(QSize, size);
        QFETCH(bool, footer);
        QFETCH(QList<QSize>, pictures);
        QFETCH(int, rows);
        QFETCH(QList<int>, heights);

        QStandardItemModel model;
        auto list = makeList(model, size);
        if (footer)
            list->setFooterText(u"Loading..."_s);
        for (int row = 0; row < rows; ++row) {
            if (pictures.isEmpty()) {
                // Text rows are inserted at the top and get their entry afterwards, so every
                // insert is followed by a data change for the new row.
                model.insertRow(0, new QStandardItem);
                model.setData(model.index(0, 0), QVariant::fromValue(textEntry(QString::number(row), u"row"_s)),
                              kEntryRole);
            } else {
                const QSize picture = pictures.at(row % pictures.size());
                append(model, imageEntry(QString::number(row),
                                         pngBase64(samplePicture(picture.width(), picture.height()))));
            }
            // Waiting after each row gives every arrival its own layout pass, as rows that come
            // one by one would get.
            QTRY_VERIFY(allImagesSettled(*list, model));
        }
        for (int height : std::as_const(heights)) {
            list->resize(size.width(), height);
            // Each step lets pending layouts run and paints, as a real drag would between sizes.
            QCoreApplication::processEvents();
            list->viewport()->grab();
        }
        QTRY_VERIFY(allImagesSettled(*list, model) && allImagesSettled(*list, model));

        // The range reaches the bottom of the last card, the footer and the inset.
        const QModelIndex last = model.index(model.rowCount() - 1, 0);
        QScrollBar *bar = list->verticalScrollBar();
        const int footerHeight = footer ? 40 : 0;
        // visualRect is in viewport coordinates, so adding the scroll value gives the position in
        // the content; bottom() + 1 is the first pixel past the last card.
        const int content = list->visualRect(last).bottom() + 1 + bar->value();
        QVERIFY2(bar->maximum() >= content + footerHeight + 16 - list->viewport()->height(),
                 qPrintable(u"maximum %1, content %2"_s.arg(bar->maximum()).arg(content)));
        // Settled: later turns change neither the range nor the bar.
        const bool barShown = bar->isVisibleTo(list.get());
        // After settling, ten more turns of events and paints must not change the range at all, so
        // a bar that shows and hides in turn would fail here.
        QSignalSpy ranges(bar, &QScrollBar::rangeChanged);
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents();
            list->viewport()->grab();
        }
        QCOMPARE(ranges.size(), 0);
        QCOMPARE(bar->isVisibleTo(list.get()), barShown);
        // A hidden bar is acceptable only when there is nothing to scroll.
        QVERIFY(barShown || bar->maximum() == 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        // Switches the shared theme; cleanup restores dark mode afterwards.
        ThemeManager::shared().setIsDarkMode(dark);
        QStandardItemModel model;
        fillShowcase(model);
        auto list = makeList(model, {420, 820});
        list->setFooterText(u"Loading..."_s);
        QTRY_VERIFY(allImagesSettled(*list, model) && allImagesSettled(*list, model));
        QTRY_VERIFY(rowsLaidOut(*list, model)); // the delayed layout after the pictures arrived
        // Hovering row 1 shows both the hover surface and the bookmarked heart in its danger
        // colour in the screenshot.
        moveMouse(list->viewport(), list->targetRect(model.index(1, 0), Target::Body).center());
        const QImage shot = TestSupport::saveScreenshot(
            list.get(), dark ? u"clipboard-list-dark"_s : u"clipboard-list-light"_s);
        const Theme theme = Theme::forDarkMode(dark);
        // (5, 5) lies outside every card, so it shows the window background.
        QCOMPARE(TestSupport::pixelAt(shot, {5, 5}), theme.windowBackground);
        const QRect hovered = list->targetRect(model.index(1, 0), Target::Body);
        // 20 px from the right and 4 px down is the card's surface, away from its buttons and
        // text.
        QCOMPARE(TestSupport::pixelAt(shot, {hovered.right() - 20, hovered.top() + 4}), theme.hoverSurface);
        const QRect plain = list->targetRect(model.index(0, 0), Target::Body);
        QCOMPARE(TestSupport::pixelAt(shot, {plain.right() - 20, plain.top() + 4}), theme.surface);
        // Row 1 is bookmarked and hovered, so its heart is drawn in the danger colour.
        QVERIFY(TestSupport::containsColor(shot, theme.danger, 30,
                                           list->targetRect(model.index(1, 0), Target::ToggleBookmark)));
    }
};

ZELMIO_TEST_MAIN(TestClipboardList)
#include "tst_clipboardlist.moc"
