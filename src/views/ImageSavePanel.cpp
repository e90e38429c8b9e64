#include "views/ImageSavePanel.h"

#include <QFileDialog>

namespace {

ImageSavePanel::Presenter &installed()
{
    static ImageSavePanel::Presenter presenter;
    return presenter;
}

void showFileDialog(QWidget *parent, const QString &proposedName, ImageSavePanel::Completion done)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save Image"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)")});
    dialog->selectFile(proposedName);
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
    if (installed())
        installed()(parent, proposedName, std::move(done));
    else
        showFileDialog(parent, proposedName, std::move(done));
}

void ImageSavePanel::setPresenter(Presenter presenter)
{
    installed() = std::move(presenter);
}
