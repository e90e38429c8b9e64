#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// One of the popup's alerts, described as data: "Network Error", "New Category",
// "Delete Category" and "Delete Item". The popup asks a runner to answer it; the application's
// runner shows it in the application's modal loop (clipboard polling pauses meanwhile), tests
// install one that answers at once.
struct PopupDialog
{
    enum class Role { Cancel, Destructive, Default };
    struct Button
    {
        QString title;
        Role role = Role::Default;
    };
    struct Answer
    {
        int button = -1; // index into buttons; the cancel button when the alert is dismissed
        QString text;    // what the text field holds when answered
    };
    using Runner = std::function<Answer(const PopupDialog &dialog, QWidget *parent)>;

    QString title;
    std::optional<QString> message;
    std::optional<QString> textPlaceholder; // a text field when set
    QString text;                           // the text field's initial text
    QList<Button> buttons;

    int cancelButton() const;
    QString buttonTitle(const Answer &answer) const;

    static PopupDialog networkError(const QString &errorMessage);
    static PopupDialog newCategory(const QString &name);
    static PopupDialog deleteCategory(const QString &categoryName);
    // `isImage`: nullopt when the alert has no item to speak of (no message).
    static PopupDialog deleteItem(std::optional<bool> isImage);

    // Shows the alert over `parent`'s window in the application's modal loop and returns the
    // button pressed. Every text is shown as plain text.
    static Answer runModal(const PopupDialog &dialog, QWidget *parent);
    // The alert's window, not yet shown (runModal's, and for rendering).
    static QDialog *createWindow(const PopupDialog &dialog, QWidget *parent = nullptr);
};
