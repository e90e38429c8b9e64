#pragma once

#include "views/ClipboardPopupView.h"
#include "views/PopupDialog.h"

#include <QList>
#include <QPoint>
#include <QString>

class PopupWindow;

#include <memory>
#include <optional>

namespace TestSupport {

// Answers the popup's alerts in place of a person: each alert gets the next scripted answer
// (a button title and the text typed), or its cancel button when the script has run out.
// Records every alert it was asked.
class ScriptedDialogs final
{
public:
    struct Reply
    {
        QString button;
        QString text;
    };

    void answer(const QString &button, const QString &text = QString()) { m_replies.append({button, text}); }
    PopupDialog::Runner runner();

    QList<PopupDialog> asked;

private:
    QList<Reply> m_replies;
};

// A popup view with scripted alerts, a recording editor and viewer, shown on screen (so its
// appearance steps ran) with its first load finished.
struct PopupViewHarness
{
    PopupViewHarness();
    ~PopupViewHarness();

    void showAndLoad();

    ScriptedDialogs dialogs;
    int closeCalls = 0;
    QList<QString> editedTexts;                   // what the editor was opened with
    std::optional<QString> editorAnswer;          // what the editor "saves" (nullopt: cancel)
    QList<QPair<QByteArray, QString>> viewedImages;
    std::unique_ptr<ClipboardPopupView> view;
};

// Shows the real popup panel as a whole-desktop test drives it: quick paste and toast, on screen
// (exposed by the server) with its first load finished.
void showPopupPanel(PopupWindow &popup);
// Where on the screen a click lands on the body of the popup's card of `itemId`; a null point
// when no card of that item is listed.
QPoint cardBodyOnScreen(PopupWindow &popup, const QString &itemId);

} // namespace TestSupport
