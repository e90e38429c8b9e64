#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The save panel of the image viewer: "Save Image", the proposed file name, PNG and JPEG
// filters in that order, folders may be created. It is opened without a modal loop of its own
// and reports the chosen path (or nothing, when cancelled) to a completion handler.
//
// It opens in the folder of the last save of this run, and before any save (or once that
// folder is gone) in the user's Pictures folder (XDG_PICTURES_DIR).
//
// Tests answer it instead of a person through setPresenter().
class ImageSavePanel final
{
public:
    using Completion = std::function<void(const std::optional<QString> &path)>;
    // `proposedPath`: the proposed name inside the folder the panel opens in.
    using Presenter = std::function<void(QWidget *parent, const QString &proposedPath, Completion done)>;

    static void begin(QWidget *parent, const QString &proposedName, Completion done);
    // Replaces the file dialog; an empty presenter restores it.
    static void setPresenter(Presenter presenter);

    // The folder the next panel opens in.
    static QString startFolder();

    ImageSavePanel() = delete;
};
