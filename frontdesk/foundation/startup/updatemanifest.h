#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

/** One file that the update manifest names: where it goes, which version, where from. */
struct UpdateEntry
{
    QString fileName; // relative to the program folder, '/' separated
    QString stamp; // version of the file, "yyyymmddhhnn"
    QString address; // download address
    QString flag; // "1" on the front-desk program: replace the running program at once
};

/** True for an update stamp "yyyymmddhhnn": exactly 12 digits. */
bool isUpdateStamp(const QString &text);

/**
 * The manifest key as a path inside the program folder ('\' becomes '/'), or an empty text
 * when it would leave the folder: absolute paths, drive letters, ".." or "." parts, empty
 * parts and control characters are refused.
 */
QString safeProgramRelativePath(const QString &key);

/**
 * True for a file an update must never replace, case aside: the store's data and settings
 * (anything under data/, sn.ini, till.conf, printers.ini, datacon.udl). An update brings
 * program files only.
 */
bool isProtectedProgramFile(const QString &relativePath);

/**
 * The update manifest "RvqtUpData.ini": sections named by a 12-digit stamp, each key a file of
 * the program folder, each value "stamp|address|flag". Sections whose name is no stamp are
 * ignored, and so are values without "|".
 */
class UpdateManifest
{
public:
    /** Reads the manifest's text (UTF-8, or GBK when it is not valid UTF-8). */
    static UpdateManifest fromText(const QByteArray &text);

    /**
     * The entries of the sections newer than the stored stamp, in file order; a key listed
     * again in a later section takes that section's values at its first position. Entries
     * whose key leaves the program folder or names a protected file, whose stamp is no stamp
     * or whose address is empty are left out; their keys go to `refused`.
     */
    QVector<UpdateEntry> entriesNewerThan(const QString &storedStamp,
                                          QStringList *refused = nullptr) const;

    /** The newest section name after the stored stamp, or empty when there is none. */
    QString newestSectionAfter(const QString &storedStamp) const;

    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    struct Section
    {
        QString name;
        QVector<QPair<QString, QString>> values;
    };
    QVector<Section> m_sections;
};
