#pragma once

#include "updatemanifest.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

/**
 * Update files come only from an https address (certificate verified against the system's
 * store) or over http from this machine (loopback). Redirects are held to the same rule.
 */
bool isTrustedUpdateUrl(const QUrl &url);

/** The update server: till.conf Update/ServerAddress, by default the cloud's scheme and host. */
QString updateServerAddress();
/** The server address + "/uploadfiles/TilloraUpdata/RvqtUpData.ini". */
QUrl updateManifestUrl();

/** HTTP GET of update files, synchronous in a local event loop, with a time-out. */
class UpdateFetcher
{
public:
    UpdateFetcher();
    ~UpdateFetcher();
    UpdateFetcher(const UpdateFetcher &) = delete;
    UpdateFetcher &operator=(const UpdateFetcher &) = delete;

    /** Time-out without progress, connect and read alike (30000 ms). */
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    /** When every fetch must have ended, however steadily bytes still come; none by default.
     *  A fetch running then is aborted, and later ones fail at once. */
    void setDeadline(QDeadlineTimer deadline) { m_deadline = deadline; }
    /** Whether a fetch failed because the deadline had come. */
    bool deadlineReached() const { return m_deadlineReached; }

    /** The whole body; empty with the reason in `error` on failure. */
    QByteArray get(const QUrl &url, QString *error = nullptr);
    /**
     * Writes the body into a temporary file beside the target and renames it over the target
     * only when the whole body arrived, so the target is the old file or the new one, never
     * half of one. The target's folder is created.
     */
    bool download(const QUrl &url, const QString &targetPath, QString *error = nullptr);

private:
    bool fetch(const QUrl &url, const std::function<bool(const QByteArray &)> &sink,
               QString *error);

    QNetworkAccessManager *m_manager;
    int m_timeout = 30000;
    QDeadlineTimer m_deadline {QDeadlineTimer::Forever};
    bool m_deadlineReached = false;
};

/** What one update pass did. */
struct UpdatePassResult
{
    int processed = 0; // manifest entries looked at
    QStringList updatedFiles; // written into place (or staged, for the program)
    QStringList failedFiles; // refused or failed downloads
    bool programStaged = false; // a new front-desk program waits at stagedProgramPath()
    bool programToInstall = false; // ... and its flag asks to replace the running one
    bool stampStored = false;
    QString pendingStamp; // to store once the staged program is installed
};

/**
 * The update pass of the splash: compares the manifest with the local files and the stamp in
 * `SysParament.updateTilloraExeTime`, downloads every newer file into the program folder and
 * stores the stamp only when every file of the pass arrived, so a failed file is fetched
 * again at the next start. The front-desk program is never overwritten while it runs: its new
 * copy is staged beside it and installed by installStagedProgram().
 */
class SelfUpdate
{
public:
    /** The manifest key that names the front-desk program. */
    static QString programFileName();

    explicit SelfUpdate(const QString &programFolder);

    /** The stored stamp; "000000000000" when empty or not a stamp. Errors give that too. */
    QString storedStamp() const;
    /** Writes the stamp into every SysParament row (adding row ID 1 when there is none). */
    bool storeStamp(const QString &stamp) const;

    /** Last write of the program folder's file as "yyyymmddhhnn"; "000000000000" if missing. */
    QString localFileStamp(const QString &relativePath) const;

    /** Absolute path of a manifest file inside the folder; empty when it would leave it. */
    QString targetPath(const QString &relativePath) const;
    QString stagedProgramPath() const;
    QString programPath() const;

    /** Called before each download with the file name, and for each failed file. */
    std::function<void(const QString &)> onUpdating;
    std::function<void(const QString &)> onFailed;

    UpdatePassResult run(const UpdateManifest &manifest, UpdateFetcher &fetcher);

    /**
     * Renames the staged program over the program file (same folder, so it is one atomic
     * step; the running process keeps its old image) and makes it executable.
     */
    bool installStagedProgram(QString *error = nullptr) const;

private:
    QString m_folder; // trailing '/'
};
