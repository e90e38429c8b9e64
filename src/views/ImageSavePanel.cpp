#include "views/ImageSavePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

ImageSavePanel::Presenter &installed()
{
    static ImageSavePanel::Presenter presenter;
    return presenter;
}

QString &lastFolder()
{
    static QString folder;
    return folder;
}

void showFileDialog(QWidget *parent, const QString &proposedPath, ImageSavePanel::Completion done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save Image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)")});
    dialog->selectFile(proposedPath); // a full path also opens the dialog in its folder
    // Like the other panels: the chosen name is written as typed, with the extension the user
    // gave it; an existing file is confirmed by the dialog itself.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.constFirst().isEmpty())
            done(files.constFirst());
        else
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace

void ImageSavePanel::begin(QWidget *parent, const QString &proposedName, Completion done)
{
    const QString proposedPath = QDir(startFolder()).filePath(proposedName);
    Completion remembering = [done = std::move(done)](const std::optional<QString> &path) {
        if (path)
            lastFolder() = QFileInfo(*path).absolutePath();
        done(path);
    };
    if (installed())
        installed()(parent, proposedPath, std::move(remembering));
    else
        showFileDialog(parent, proposedPath, std::move(remembering));
}

QString ImageSavePanel::startFolder()
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    // Made by the desktop's first login on most systems; a home without one opens at its top.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void ImageSavePanel::setPresenter(Presenter presenter)
{
    installed() = std::move(presenter);
}
