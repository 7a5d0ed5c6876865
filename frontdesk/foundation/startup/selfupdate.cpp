/*
 * Brings the program folder up to date from the update server during the splash. UpdateFetcher
 * runs synchronous GETs in a local event loop and passes the body chunk by chunk to a sink.
 * SelfUpdate::run compares manifest entries with the SysParament stamp and each local file's
 * modification time. Each target path is resolved against the canonical program folder and refused
 * if it lands outside or on a protected file. The front-desk program goes to a staged name, later
 * renamed over itself by installStagedProgram. The stamp advances only after a pass without
 * failures.
 */
#include "selfupdate.h"

#include <frontdesk/foundation/cloud/cloudaddress.h>
#include <frontdesk/foundation/untDataBase.h>

#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The lowest twelve-digit stamp. Stamps are compared as text, so any real yyyyMMddHHmm stamp
// counts as newer.
const QString zeroStamp = QStringLiteral("000000000000");

// The folder as the file system knows it, so that links cannot lead a path out of it.
QString canonicalFolder(const QString &folder)
{
    // Empty when the folder does not exist. The trailing '/' keeps a startsWith test from
    // accepting a sibling, such as ".../app2/" for root ".../app/".
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QString() : c + QLatin1Char('/');
}

} // namespace

bool isTrustedUpdateUrl(const QUrl &url)
{
    // A URL without a host is refused before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain http is accepted only when isLoopbackHost accepts the host; any other scheme is
    // refused.
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QString updateServerAddress()
{
    const QUrl services(GstrServicesBaseUrl());
    // The fallback keeps only the scheme, host and port of the services base URL.
    QString fallback = services
                           .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                     | QUrl::RemoveUserInfo)
                           .toString();
    QString address = TillSettings::value(QStringLiteral("Update/ServerAddress"), fallback);
    // Trailing slashes are dropped, so the manifest path joins with exactly one '/'.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QUrl updateManifestUrl()
{
    return QUrl(updateServerAddress()
                + QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"));
}

UpdateFetcher::UpdateFetcher()
    : m_manager(new QNetworkAccessManager)
{ }

UpdateFetcher::~UpdateFetcher()
{
    // The fetcher owns its manager; the deleted copy operations keep it from being deleted twice.
    delete m_manager;
}

bool UpdateFetcher::fetch(const QUrl &url, const std::function<bool(const QByteArray &)> &sink,
                          QString *error)
{
    // Checked before any request is made, so a refused address never opens a connection.
    if (!isTrustedUpdateUrl(url)) {
        if (error)
            *error = QStringLiteral("不受信任的更新地址: ") + url.toString();
        return false;
    }
    // Once the deadline has passed, each later fetch fails here at once and marks deadlineReached.
    if (m_deadline.hasExpired()) {
        m_deadlineReached = true;
        if (error)
            *error = QStringLiteral("更新检查超时");
        return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"));
    // With UserVerifiedRedirectPolicy, Qt follows a redirect only after redirectAllowed is
    // emitted, so each target is checked first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(m_timeout);

    QNetworkReply *reply = m_manager->get(request);
    bool refused = false;
    bool sinkFailed = false;
    QEventLoop loop;
    // The lambdas capture locals by reference; they are only used while this function waits in its
    // loop.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &target) {
        if (isTrustedUpdateUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            refused = true;
            reply->abort();
        }
    });
    // Chunks reach the sink as they arrive, so download() writes to disk while receiving. A false
    // from the sink aborts the transfer.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return; // the body of a redirect is not the file
        if (!sink(reply->readAll())) {
            sinkFailed = true;
            reply->abort();
        }
    });
    // The loop ends on finished, which also follows abort().
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out waits only for silence: a server that keeps sending a byte now
    // and then would hold the start for good.
    bool late = false;
    // The single-shot timer enforces the overall deadline; it starts only when the deadline is
    // finite.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        late = true;
        reply->abort();
    });
    // remainingTime() is clamped at 0, so a deadline already near fires at once.
    if (!m_deadline.isForever())
        limit.start(std::max<qint64>(0, m_deadline.remainingTime()));
    // If the reply has already finished, its finished signal will not come again, so the loop is
    // skipped.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();
    if (late)
        m_deadlineReached = true;

    // Bytes still buffered after finished, which no readyRead delivered, go to the sink here.
    if (reply->error() == QNetworkReply::NoError && !refused && !sinkFailed
        && reply->bytesAvailable() > 0 && !sink(reply->readAll()))
        sinkFailed = true;
    const bool ok = reply->error() == QNetworkReply::NoError && !refused && !sinkFailed;
    // Error text by priority: the deadline, then a refused redirect, then a failed sink, then Qt's
    // own error string.
    if (!ok && error) {
        if (late)
            *error = QStringLiteral("更新检查超时");
        else if (refused)
            *error = QStringLiteral("不受信任的重定向地址");
        else if (sinkFailed)
            *error = QStringLiteral("无法写入文件");
        else
            *error = reply->errorString();
    }
    // Deleted through the event loop rather than at once.
    reply->deleteLater();
    return ok;
}

QByteArray UpdateFetcher::get(const QUrl &url, QString *error)
{
    QByteArray body;
    // Every chunk is appended; on failure the partial body is dropped and an empty array returned.
    if (!fetch(
            url,
            [&](const QByteArray &chunk) {
                body += chunk;
                return true;
            },
            error))
        return QByteArray();
    return body;
}

bool UpdateFetcher::download(const QUrl &url, const QString &targetPath, QString *error)
{
    // The target's folder, with any missing parents, is created before the file is opened.
    if (!QDir().mkpath(QFileInfo(targetPath).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法创建文件夹");
        return false;
    }
    // QSaveFile writes to a temporary file, and commit() renames it over the target.
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const bool ok = fetch(
        url, [&](const QByteArray &chunk) { return file.write(chunk) == chunk.size(); }, error);
    if (!ok) {
        file.cancelWriting(); // the destructor removes the temporary file
        return false;
    }
    // commit() can still fail after a full download, for example when the rename is refused.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString SelfUpdate::programFileName()
{
    // The same text serves as the manifest key and as the file name in the program folder.
    return QStringLiteral("Tillora");
}

SelfUpdate::SelfUpdate(const QString &programFolder)
    : m_folder(programFolder.endsWith(QLatin1Char('/')) ? programFolder
                                                        : programFolder + QLatin1Char('/'))
{ }

QString SelfUpdate::storedStamp() const
{
    try {
        // The table is missing in a new database before its first schema upgrade.
        if (!Database::main().tableExists(QStringLiteral("SysParament")))
            return zeroStamp; // a new database, before its first schema upgrade
        // Only the row with the lowest positive ID is used.
        const QString stamp
            = QueryFieldAsString(
                  QStringLiteral(
                      "select updateTilloraExeTime from SysParament where ID>0 order by ID"),
                  QStringLiteral("updateTilloraExeTime"))
                  .trimmed();
        // A value that is not a valid stamp reads as the zero stamp, so every manifest entry
        // counts as newer.
        return isUpdateStamp(stamp) ? stamp : zeroStamp;
    } catch (const StorageError &e) {
        qWarning().noquote() << "update stamp not readable:" << e.logText();
        return zeroStamp;
    }
}

bool SelfUpdate::storeStamp(const QString &stamp) const
{
    // An invalid stamp is refused before the database is touched.
    if (!isUpdateStamp(stamp))
        return false;
    try {
        Database db = Database::main();
        // The splash runs before the schema upgrade: a new database may lack the table yet.
        if (const TableDef *table = TillTable(QStringLiteral("SysParament")))
            applySchema(db, {*table});
        DbTransaction tx(db);
        // Every SysParament row gets the stamp; only when no row was updated is row ID 1 inserted,
        // in the same transaction.
        if (db.exec(QStringLiteral("update SysParament set updateTilloraExeTime=?"), {stamp}) == 0)
            db.exec(QStringLiteral("insert into SysParament(ID,updateTilloraExeTime) values(1,?)"),
                    {stamp});
        tx.commit();
        return true;
    } catch (const StorageError &e) {
        qWarning().noquote() << "update stamp not stored:" << e.logText();
        return false;
    }
}

QString SelfUpdate::localFileStamp(const QString &relativePath) const
{
    const QString path = targetPath(relativePath);
    const QFileInfo info(path);
    // A refused path also gives the zero stamp. run() then tries the entry, and an empty target
    // fails it.
    if (path.isEmpty() || !info.exists())
        return zeroStamp;
    return info.lastModified().toString(QStringLiteral("yyyyMMddHHmm"));
}

QString SelfUpdate::targetPath(const QString &relativePath) const
{
    // An empty result from safeProgramRelativePath, or a missing program folder, refuses the path.
    const QString relative = safeProgramRelativePath(relativePath);
    const QString root = canonicalFolder(m_folder);
    if (relative.isEmpty() || root.isEmpty())
        return QString();
    const QString full = m_folder + relative;
    // The nearest folder that exists decides where the file really lands.
    QFileInfo ancestor(QFileInfo(full).absolutePath());
    QStringList below {QFileInfo(full).fileName()};
    // Walks up to the nearest existing folder and collects the missing names. With only the
    // program folder present, "lib/new/x.so" gives below = lib, new, x.so and the ancestor = the
    // program folder.
    while (!ancestor.exists()) {
        below.prepend(ancestor.fileName());
        ancestor.setFile(ancestor.absolutePath());
    }
    const QString realAncestor = ancestor.canonicalFilePath() + QLatin1Char('/');
    // Both texts end in '/', so the program folder itself passes.
    if (!realAncestor.startsWith(root))
        return QString();
    const QFileInfo target(full);
    // An existing link must also resolve inside the folder.
    if (target.isSymLink() && !target.canonicalFilePath().startsWith(root))
        return QString();
    // A folder is never a target, since a file would have to replace it.
    if (target.isDir())
        return QString();
    // Checked where it lands, so that a linked folder cannot lead into data/.
    const QString real = target.exists() ? target.canonicalFilePath()
                                         : realAncestor + below.join(QLatin1Char('/'));
    // The protected-file check uses the path relative to the real root, e.g. "data/x" for root +
    // "data/x".
    if (isProtectedProgramFile(real.mid(root.size())))
        return QString();
    return full;
}

QString SelfUpdate::stagedProgramPath() const
{
    // For example "<folder>/.Tillora.new": a hidden name beside the program, so the running file
    // is not written.
    return m_folder + QStringLiteral(".") + programFileName() + QStringLiteral(".new");
}

QString SelfUpdate::programPath() const
{
    return m_folder + programFileName();
}

UpdatePassResult SelfUpdate::run(const UpdateManifest &manifest, UpdateFetcher &fetcher)
{
    UpdatePassResult result;
    const QString stored = storedStamp();
    QStringList refused;
    // Entries whose keys lie outside the program files come back in `refused`.
    const QVector<UpdateEntry> entries = manifest.entriesNewerThan(stored, &refused);
    for (const QString &key : refused) {
        qWarning().noquote() << "update entry refused (outside the program files):" << key;
        // Refused keys count as failures, so the stamp is not stored this pass.
        result.failedFiles << key;
        if (onFailed)
            onFailed(key);
    }
    for (const UpdateEntry &entry : entries) {
        // Skipped entries are counted as processed too.
        ++result.processed;
        const bool isProgram = entry.fileName == programFileName();
        // Both stamps are twelve digits of the same layout, so text order is time order. A local
        // file as new as the entry or newer is left alone.
        if (entry.stamp <= localFileStamp(entry.fileName))
            continue;
        if (onUpdating)
            onUpdating(entry.fileName);
        const QString target = isProgram ? stagedProgramPath() : targetPath(entry.fileName);
        // This text remains the error when the target is empty and download() is never called.
        QString error = QStringLiteral("不允许更新此文件");
        const bool ok = !target.isEmpty() && fetcher.download(QUrl(entry.address), target, &error);
        if (!ok) {
            qWarning().noquote() << "update of" << entry.fileName << "failed:" << error;
            result.failedFiles << entry.fileName;
            if (onFailed)
                onFailed(entry.fileName);
            continue;
        }
        result.updatedFiles << entry.fileName;
        if (isProgram) {
            result.programStaged = true;
            // Only the flag "1" asks for the staged program to replace the running one.
            if (entry.flag == QLatin1String("1"))
                result.programToInstall = true;
        }
    }
    const QString newest = manifest.newestSectionAfter(stored);
    // With no newer section, or any refused or failed file, the stamp stays, so the same entries
    // are tried at the next start.
    if (newest.isEmpty() || !result.failedFiles.isEmpty())
        return result;
    // A program still to be installed counts as done only once it is in place.
    if (result.programToInstall)
        result.pendingStamp = newest;
    else
        result.stampStored = storeStamp(newest);
    return result;
}

bool SelfUpdate::installStagedProgram(QString *error) const
{
    const QString staged = stagedProgramPath();
    // Without a staged file nothing is renamed and the old program stays.
    if (!QFileInfo::exists(staged)) {
        if (error)
            *error = QStringLiteral("没有下载的新程序");
        return false;
    }
    // The staged file becomes executable for everyone and writable only by its owner.
    QFile::setPermissions(staged,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // rename(2) replaces the old file in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(staged).constData(),
                    QFile::encodeName(programPath()).constData())
        != 0) {
        // The rename's errno becomes the error text.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
