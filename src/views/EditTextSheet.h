#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class FocusableTextEditor;

// The text editor window's content: the caption "Edit clipboard content:", the editor holding
// the item's text and the buttons "Cancel" and "Save", in a 450 px box with an accent border.
// It never closes its window or ends a modal loop: its host does that in both callbacks.
// "Save" passes the current text on whatever it holds, empty or unchanged.
// 0.1 s after it appears, the editor takes the keyboard focus, so the user can type at once.
class EditTextSheet final : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFocusDelay{100};
    static constexpr int kBoxWidth = 450;

    EditTextSheet(const QString &text, std::function<void(const QString &text)> onSave,
                  std::function<void()> onCancel, QWidget *parent = nullptr);

    QString text() const;
    FocusableTextEditor *editor() const { return m_editor; }
    void setFocusDelay(std::chrono::milliseconds delay) { m_focusDelay = delay; }

    // Shows a new sheet for `text` in a floating panel in the application's modal loop and
    // returns the saved text, or nothing when the user cancels. Both buttons end the loop and
    // close the panel.
    static std::optional<QString> runModal(const QString &text,
                                           std::chrono::milliseconds focusDelay = kFocusDelay);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString editorText() const;

    FocusableTextEditor *m_editor = nullptr;
    QString m_original;      // the item's text exactly as it came
    QString m_originalShown; // the same text as the editor gives it back
    std::function<void(const QString &)> m_onSave;
    std::function<void()> m_onCancel;
    std::chrono::milliseconds m_focusDelay = kFocusDelay;
};
