/*
 * Provides the test-side pieces that drive the popup in place of a person. ScriptedDialogs answers
 * alerts from a queue of replies. PopupViewHarness wires a ClipboardPopupView to recording editor,
 * viewer and close callbacks, with short toast and animation times. The two free functions show
 * the real PopupWindow panel and find the screen point of a card. showAndLoad and showPopupPanel
 * both return only once the first load has finished.
 */
#include "PopupViewHarness.h"

#include "support/ServiceFixture.h"
#include "viewmodels/MainViewModel.h"
#include "views/PopupToast.h"
#include "views/PopupWindow.h"
#include "views/components/ClipboardCardDelegate.h"
#include "views/components/ClipboardListView.h"

#include "support/TestServices.h"
#include <QSignalSpy>
#include <QTest>

namespace TestSupport {

PopupDialog::Runner ScriptedDialogs::runner()
{
    // Each alert is recorded and starts with its cancel button as the answer. The next reply, if
    // any, is taken, and the button whose title matches is chosen; if several match, the last one
    // wins. If none matches, cancel stays chosen but the reply's text is still used.
    return [this](const PopupDialog &dialog, QWidget *) {
        asked.append(dialog);
        PopupDialog::Answer answer{dialog.cancelButton(), QString()};
        if (!m_replies.isEmpty()) {
            const Reply reply = m_replies.takeFirst();
            for (int index = 0; index < dialog.buttons.size(); ++index) {
                if (dialog.buttons.at(index).title == reply.button)
                    answer.button = index;
            }
            answer.text = reply.text;
        }
        return answer;
    };
}

PopupViewHarness::PopupViewHarness()
    : view(std::make_unique<ClipboardPopupView>(TestSupport::services(), [this] { ++closeCalls; }))
{
    view->setDialogRunner(dialogs.runner());
    view->setTextEditor([this](const QString &text) {
        editedTexts.append(text);
        return editorAnswer;
    });
    view->setImageViewer([this](const QByteArray &data, const QString &title) { viewedImages.append({data, title}); });
    // A 20 ms toast and no toast animation keep the tests from waiting on timers.
    view->viewModel().setToastDuration(std::chrono::milliseconds(20));
    // Full-size downloads start at once, so none is still waiting when the process ends.
    view->viewModel().setOriginalDownloadWait([] { return std::chrono::milliseconds(0); });
    view->toast()->setAnimationDuration(0);
    view->resize(520, 500);
}

PopupViewHarness::~PopupViewHarness() = default;

void PopupViewHarness::showAndLoad()
{
    view->show();
    waitForLoad(view->viewModel());
}

void showPopupPanel(PopupWindow &popup)
{
    using namespace std::chrono_literals;
    MainViewModel &viewModel = qobject_cast<ClipboardPopupView *>(popup.content())->viewModel();
    popup.setPasteDelay(20ms);
    viewModel.setToastDuration(20ms);
    // Listened for before the show: the load it starts may end while the window is exposed.
    QSignalSpy categories(&viewModel, &MainViewModel::categoriesChanged);
    popup.showPopup();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    // Waits up to 15 seconds until loading has ended and categoriesChanged has fired at least
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isLoading() && categories.count() > 0, 15000);
}

QPoint cardBodyOnScreen(PopupWindow &popup, const QString &itemId)
{
    ClipboardListView &list = *qobject_cast<ClipboardPopupView *>(popup.content())->list();
    const QAbstractItemModel *model = list.model();
    // A model-less list, or no row whose entry has itemId, gives the null point.
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const auto entry = list.cardDelegate().entryAt(index);
        if (entry && entry->id == itemId)
            return list.viewport()->mapToGlobal(list.targetRect(index, ClipboardCardView::Target::Body).center());
    }
    return {};
}

} // namespace TestSupport
