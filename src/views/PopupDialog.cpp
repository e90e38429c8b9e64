/*
 * Turns PopupDialog descriptions into frameless, themed alert windows and runs them. runModal
 * builds an AlertWindow and focuses its text field if it has one. It then blocks in ModalLoop::run
 * until the window's finish hides it and stops the loop, and reads the answer back afterwards. The
 * static presets fill in the title, message, field and buttons. cancelButton and buttonTitle map
 * between answer indices and the button list.
 */
#include "views/PopupDialog.h"

#include "views/components/LinkButton.h"
#include "views/components/ModalLoop.h"
#include "views/components/PlainLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/Theme.h"
#include "views/components/WindowBehavior.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The alert's window. It ends its modal loop with the button pressed; closing it any other way
// (the window's close, Escape) counts as the cancel button.
class AlertWindow final : public QDialog
{
public:
    // m_answer starts as the cancel button's index with empty text, so a window that is closed
    // without a press reports cancel. With no Cancel-role button, that index is -1.
    AlertWindow(const PopupDialog &dialog, QWidget *parent)
        // Frameless: the alert shows its own title, so a window manager's would be a second one.
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_answer{dialog.cancelButton(), QString()}
    {
        setWindowTitle(dialog.title);
        setModal(false); // ModalLoop provides the modality
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 16, 20, 16);
        layout->setSpacing(10);

        Theme::setBackground(this, &Theme::windowBackground);
        QLabel *title = plainLabel(dialog.title, Theme::font(14, QFont::Bold), &Theme::primaryText, this);
        title->setObjectName(QStringLiteral("alertTitle"));
        layout->addWidget(title);

        // The message label is added only when a message is set, so deleteItem(nullopt) gives an
        // alert with just a title and buttons.
        if (dialog.message) {
            QLabel *message = plainLabel(*dialog.message, Theme::font(12), &Theme::secondaryText, this);
            message->setObjectName(QStringLiteral("alertMessage"));
            message->setWordWrap(true);
            layout->addWidget(message);
        }
        // The field exists only when a placeholder is set. Otherwise m_field stays null, and both
        // finish and runModal check for that.
        if (dialog.textPlaceholder) {
            m_field = new QLineEdit(dialog.text, this);
            m_field->setPlaceholderText(*dialog.textPlaceholder);
            Theme::styleTextField(m_field);
            layout->addWidget(m_field);
        }

        auto *buttons = new QHBoxLayout();
        buttons->addStretch(1);
        for (int index = 0; index < dialog.buttons.size(); ++index) {
            const PopupDialog::Button &spec = dialog.buttons.at(index);
            // A cancel button beside another action is a link; the action itself is primary.
            const bool isLink = spec.role == PopupDialog::Role::Cancel && dialog.buttons.size() > 1;
            const bool isDestructive = spec.role == PopupDialog::Role::Destructive;
            QPushButton *button = isLink ? static_cast<QPushButton *>(new LinkButton(spec.title, this))
                                         : new PrimaryButton(spec.title, this,
                                                             isDestructive ? PrimaryButton::Tint::Danger
                                                                           : PrimaryButton::Tint::Accent);
            // Each button is named by its title, so it can be found with findChild by that title.
            button->setObjectName(spec.title);
            // Return presses the alert's default action (or its only button); it never
            // presses a destructive one.
            button->setAutoDefault(false);
            // For example, networkError's only button becomes the default. In deleteCategory,
            // Cancel is neither a Default role nor alone, and Delete is destructive, so Return
            // presses nothing.
            button->setDefault(!isDestructive
                               && (spec.role == PopupDialog::Role::Default || dialog.buttons.size() == 1));
            // Each button reports its position in dialog.buttons, and that position becomes
            // Answer::button.
            connect(button, &QPushButton::clicked, this, [this, index] { finish(index); });
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
        setMinimumWidth(300);
        // Moved by its background like the other panels; Escape is QDialog's own (cancel).
        WindowBehavior::install(this, {.closeOnEscape = false});
    }

    PopupDialog::Answer answer() const { return m_answer; }
    QLineEdit *field() const { return m_field; }

    // Escape and closing the window land here and answer with the preset cancel index. Going
    // through finish also captures the field's text and stops the loop.
    void reject() override { finish(m_answer.button); }

protected:
    // Without a window frame, a line in the border colour sets the alert off what lies behind.
    void paintEvent(QPaintEvent *event) override
    {
        QDialog::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(Theme::current().border, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    void finish(int button)
    {
        // Only the first call records an answer and stops the loop. Later calls return at once, so
        // the answer is not overwritten and the loop is not stopped twice.
        if (m_finished)
            return;
        m_finished = true;
        m_answer.button = button;
        // The text is captured whichever button ends the alert, cancel included.
        if (m_field)
            m_answer.text = m_field->text();
        hide();
        ModalLoop::stop();
    }

    QLineEdit *m_field = nullptr;
    PopupDialog::Answer m_answer;
    bool m_finished = false;
};

} // namespace

// Returns the first Cancel-role button's index, or -1 if there is none. For deleteCategory it
// returns 0.
int PopupDialog::cancelButton() const
{
    for (int index = 0; index < buttons.size(); ++index) {
        if (buttons.at(index).role == Role::Cancel)
            return index;
    }
    return -1;
}

QString PopupDialog::buttonTitle(const Answer &answer) const
{
    // A -1 or out-of-range answer, such as a dismissed alert with no Cancel button, gives an empty
    // title.
    if (answer.button < 0 || answer.button >= buttons.size())
        return QString();
    return buttons.at(answer.button).title;
}

PopupDialog PopupDialog::networkError(const QString &errorMessage)
{
    PopupDialog dialog;
    dialog.title = QStringLiteral("Network Error");
    // The error text sits between two fixed sentences, separated by blank lines.
    dialog.message = QStringLiteral("Unable to connect to the server.\n\n") + errorMessage
                     + QStringLiteral("\n\nShowing cached data instead.");
    dialog.buttons = {{QStringLiteral("OK"), Role::Cancel}};
    return dialog;
}

PopupDialog PopupDialog::newCategory(const QString &name)
{
    PopupDialog dialog;
    dialog.title = QStringLiteral("New Category");
    dialog.textPlaceholder = QStringLiteral("Category Name");
    dialog.text = name;
    dialog.buttons = {{QStringLiteral("Cancel"), Role::Cancel}, {QStringLiteral("Save"), Role::Default}};
    return dialog;
}

PopupDialog PopupDialog::deleteCategory(const QString &categoryName)
{
    PopupDialog dialog;
    dialog.title = QStringLiteral("Delete Category");
    dialog.message = QStringLiteral("Are you sure you want to delete \"") + categoryName
                     + QStringLiteral("\"? This action cannot be undone.");
    dialog.buttons = {{QStringLiteral("Cancel"), Role::Cancel}, {QStringLiteral("Delete"), Role::Destructive}};
    return dialog;
}

PopupDialog PopupDialog::deleteItem(std::optional<bool> isImage)
{
    PopupDialog dialog;
    dialog.title = QStringLiteral("Delete Item");
    // When isImage is nullopt the message stays unset, so the alert shows only its title and
    // buttons.
    if (isImage) {
        dialog.message = *isImage
                             ? QStringLiteral("Are you sure you want to delete this image? This action cannot be undone.")
                             : QStringLiteral("Are you sure you want to delete this item? This action cannot be undone.");
    }
    dialog.buttons = {{QStringLiteral("Cancel"), Role::Cancel}, {QStringLiteral("Delete"), Role::Destructive}};
    return dialog;
}

QDialog *PopupDialog::createWindow(const PopupDialog &dialog, QWidget *parent)
{
    return new AlertWindow(dialog, parent);
}

PopupDialog::Answer PopupDialog::runModal(const PopupDialog &dialog, QWidget *parent)
{
    // The alert is parented to the top-level window rather than to the widget itself. The QPointer
    // turns null if the window is destroyed while the loop runs, and the answer then falls back to
    // cancel.
    QPointer<AlertWindow> alert = new AlertWindow(dialog, parent ? parent->window() : nullptr);
    if (alert->field())
        alert->field()->setFocus();
    ModalLoop::run(alert);
    const Answer answer = alert ? alert->answer() : Answer{dialog.cancelButton(), QString()};
    // Deleting a null pointer does nothing, so this line holds whether or not the alert survived
    // the loop.
    delete alert.data();
    return answer;
}
