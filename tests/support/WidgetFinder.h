#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QWidget>

// Finds what a person sees in a window by the texts on it, as they would look for it.
namespace TestSupport {

// The children of `window` of type W that are shown (not merely created).
template<typename W>
QList<W *> shownChildren(QWidget *window)
{
    QList<W *> result;
    for (W *widget : window->findChildren<W *>()) {
        if (widget->isVisibleTo(window))
            result.append(widget);
    }
    return result;
}

// A shown text field by its placeholder.
inline QLineEdit *shownField(QWidget *window, const QString &placeholder)
{
    for (QLineEdit *edit : shownChildren<QLineEdit>(window)) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

inline QLabel *shownLabel(QWidget *window, const QString &text)
{
    for (QLabel *candidate : shownChildren<QLabel>(window)) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// A shown button by its own text, or by the text of a label on its face.
inline QAbstractButton *shownButton(QWidget *window, const QString &text)
{
    for (QAbstractButton *candidate : shownChildren<QAbstractButton>(window)) {
        if (candidate->text() == text)
            return candidate;
    }
    if (QLabel *face = shownLabel(window, text)) {
        for (QWidget *parent = face->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *owner = qobject_cast<QAbstractButton *>(parent))
                return owner;
        }
    }
    return nullptr;
}

} // namespace TestSupport
