#pragma once

#include <platform/text/inifile.h>

#include <QLatin1String>
#include <QString>

/** The store's cloud account as kept in sn.ini [Setings], in clear text. */
struct SnStoreAccount
{
    QString appName;
    QString appPwd;
    QString enterpriseNo;
    QString storeCode;
    QString branchName;
    QString branchPwd;
};

/**
 * The till's settings file sn.ini in the program folder: the store account (scrambled), the
 * machine number, the database edition and the switches of the main window and the settings
 * form. The companion programs read the same file. Readers trim and give each key's default
 * when it is missing or empty; writers change memory until save(), which writes the file
 * readable by its owner only, since it holds the store's account.
 */
class SnIni
{
public:
    /** GstrAppPath + "sn.ini". */
    static QString filePath();

    static constexpr QLatin1String sectionNetwork {"Network"};
    // "Setings" with one t: the section every companion program reads.
    static constexpr QLatin1String sectionSetings {"Setings"};

    explicit SnIni(const QString &fileName = filePath());

    /** [Network] SingleVersion: "s" local database, "n" database server; "s" when empty. */
    QString singleVersion() const;
    bool setSingleVersion(const QString &value);

    /** [Setings] htcode, the till's machine number; "001" when empty. */
    QString htcode() const;
    bool setHtcode(const QString &value);
    /** [Setings] DbUpdate; "1" when empty. */
    QString dbUpdate() const;
    bool setDbUpdate(const QString &value);
    /** [Setings] AutoTabvoy, "1" = start the ordering-device bridge; "1" when empty. */
    QString autoTabvoy() const;
    bool setAutoTabvoy(const QString &value);
    /** [Setings] first: empty until the main window's first start. */
    QString first() const;
    bool setFirst(const QString &value);
    /** [Setings] jzdgs, jzddy, clwldd: integers, 0 when empty or not a number. */
    int jzdgs() const;
    int jzddy() const;
    int clwldd() const;
    void setJzdgs(int value);
    void setJzddy(int value);
    void setClwldd(int value);

    /** The store account, unscrambled with GstrScrambleKey(); empty values stay empty. */
    SnStoreAccount storeAccount() const;
    /** Scrambles the account with GstrScrambleKey() into its six keys. */
    void setStoreAccount(const SnStoreAccount &account);

    /** Any other key. */
    QString text(const QString &section, const QString &key,
                 const QString &defaultValue = QString()) const;
    bool setText(const QString &section, const QString &key, const QString &value);

    /** Writes the file, owner-only; false with errorString() when it cannot. */
    bool save();
    QString errorString() const { return m_file.errorString(); }

private:
    int integer(const QString &key) const;
    QString unscrambled(const QString &key) const;

    IniFile m_file;
};
