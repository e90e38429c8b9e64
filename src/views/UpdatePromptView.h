#pragma once

#include "models/ServiceReplies.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class RoundedBox;
class UpdateService;
class UrlOpener;

// The update window's content: the running and the announced version, the mandatory notice,
// the release notes and "Update Now", which downloads the package through the update service,
// shows its progress, hands the verified package to the desktop to open and then calls
// `onUpdate`. "✕" and "Later" call `onLater`; a mandatory update offers neither, unless its
// reply has no download address (then "Later" stays, so the window can still be closed).
// The view never closes its window itself.
class UpdatePromptView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kBoxSize{450, 400};

    // Downloads through `service`; the verified package is handed to the desktop by `opener`.
    UpdatePromptView(const VersionCheckResponse &response, std::function<void()> onUpdate,
                     std::function<void()> onLater, UpdateService &service, UrlOpener &opener,
                     QWidget *parent = nullptr);

    // True for a mandatory update that offers no way to decline: the window may not be closed.
    static bool forbidsClosing(const VersionCheckResponse &response);

    bool isDownloading() const { return m_isDownloading; }
    double downloadProgress() const { return m_downloadProgress; }
    QString errorMessage() const { return m_errorMessage; }
    // "<n>%" with the fraction dropped: 0.426 gives "42%".
    static QString percentText(double fraction);

    // The action of "Update Now".
    void startDownload();

    // What fetches the package: the update service's download unless a test puts another in.
    // It gives the path of the verified package, or throws.
    using Downloader = std::function<QCoro::Task<QString>(QString url, std::function<void(double)> progress)>;
    void setDownloader(Downloader downloader) { m_download = std::move(downloader); }

private:
    bool isMandatory() const { return m_response.isMandatory.value_or(false); }
    void build();
    void addHeader(QVBoxLayout *column);
    void addBody(QVBoxLayout *column);
    void addNotice(QVBoxLayout *body);
    void addReleaseNotes(QVBoxLayout *body);
    void addProgress(QVBoxLayout *body);
    void addButtons(QVBoxLayout *body);
    // Gives each part its theme role, once: a theme change recolours them by itself.
    void colourParts();
    void refreshState();
    void setProgress(double fraction);
    QCoro::Task<void> download(QString url);

    UrlOpener &m_opener;
    VersionCheckResponse m_response;
    std::function<void()> m_onUpdate;
    std::function<void()> m_onLater;
    Downloader m_download;

    bool m_isDownloading = false;
    double m_downloadProgress = 0;
    QString m_errorMessage;

    RoundedBox *m_box = nullptr;
    QList<QLabel *> m_secondaryLabels;
    QList<QLabel *> m_dangerLabels;
    QList<QWidget *> m_dangerBoxes;
    QLabel *m_title = nullptr;
    QLabel *m_latest = nullptr;
    QWidget *m_notesBox = nullptr;
    QScrollArea *m_notesScroll = nullptr;
    QLabel *m_notes = nullptr;
    QWidget *m_progressGroup = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_buttonRow = nullptr;
    QPushButton *m_updateNow = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_close = nullptr;
};
