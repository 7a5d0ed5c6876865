/*
 * Reads and writes the till's sn.ini through one IniFile held in m_file, with a getter and a
 * setter for each known key. Most keys live in sectionSetings; the single-version flag lives in
 * sectionNetwork. Numeric options go through integer(), which turns an empty or unreadable value
 * into 0. The six store-account fields are stored scrambled with GstrScrambleKey() and unscrambled
 * on read. save() writes the file with owner-only access.
 */
#include "untSnIni.h"

#include "wnCommon.h"

#include <common/untPublicConst.h>

#include <QtDebug>

namespace {

// These are the key names as they appear in the file; existing sn.ini files are only found by this
// exact spelling.
const QString htcodeKey = QStringLiteral("htcode");
const QString dbUpdateKey = QStringLiteral("DbUpdate");
const QString autoTabvoyKey = QStringLiteral("AutoTabvoy");
const QString firstKey = QStringLiteral("first");
const QString jzdgsKey = QStringLiteral("jzdgs");
const QString jzddyKey = QStringLiteral("jzddy");
const QString clwlddKey = QStringLiteral("clwldd");
const QString singleVersionKey = QStringLiteral("SingleVersion");
const QString appNameKey = QStringLiteral("AppName");
const QString appPwdKey = QStringLiteral("AppPwd");
const QString enterpriseNoKey = QStringLiteral("EnterpriseNo");
const QString storeCodeKey = QStringLiteral("StoreCode");
const QString branchNameKey = QStringLiteral("BranchName");
const QString branchPwdKey = QStringLiteral("BranchPwd");

} // namespace

QString SnIni::filePath()
{
    // GstrAppPath is joined without a separator, so it must already end in one.
    return GstrAppPath + QStringLiteral("sn.ini");
}

SnIni::SnIni(const QString &fileName)
    : m_file(fileName)
{ }

QString SnIni::text(const QString &section, const QString &key, const QString &defaultValue) const
{
    return m_file.value(section, key, defaultValue);
}

bool SnIni::setText(const QString &section, const QString &key, const QString &value)
{
    return m_file.setValue(section, key, value);
}

QString SnIni::singleVersion() const
{
    // This is the only key read from sectionNetwork; when it is absent it reads as "s".
    return text(sectionNetwork, singleVersionKey, QStringLiteral("s"));
}

bool SnIni::setSingleVersion(const QString &value)
{
    return setText(sectionNetwork, singleVersionKey, value);
}

QString SnIni::htcode() const
{
    // When it is absent, htcode reads as "001".
    return text(sectionSetings, htcodeKey, QStringLiteral("001"));
}

bool SnIni::setHtcode(const QString &value)
{
    return setText(sectionSetings, htcodeKey, value);
}

QString SnIni::dbUpdate() const
{
    return text(sectionSetings, dbUpdateKey, QStringLiteral("1"));
}

bool SnIni::setDbUpdate(const QString &value)
{
    return setText(sectionSetings, dbUpdateKey, value);
}

QString SnIni::autoTabvoy() const
{
    return text(sectionSetings, autoTabvoyKey, QStringLiteral("1"));
}

bool SnIni::setAutoTabvoy(const QString &value)
{
    return setText(sectionSetings, autoTabvoyKey, value);
}

QString SnIni::first() const
{
    return text(sectionSetings, firstKey);
}

bool SnIni::setFirst(const QString &value)
{
    return setText(sectionSetings, firstKey, value);
}

int SnIni::integer(const QString &key) const
{
    const QString value = text(sectionSetings, key);
    // An empty value counts as 0 without a warning.
    if (value.isEmpty())
        return 0;
    bool ok = false;
    // For example, "3" gives 3, while "3x" fails here and yields 0 below.
    const int n = value.toInt(&ok);
    if (!ok) {
        // A hand-edited file must not stop the till; the option falls back to its default.
        qWarning() << "sn.ini:" << key << "is not a number:" << value << "- using 0";
        return 0;
    }
    return n;
}

int SnIni::jzdgs() const
{
    return integer(jzdgsKey);
}

int SnIni::jzddy() const
{
    return integer(jzddyKey);
}

int SnIni::clwldd() const
{
    return integer(clwlddKey);
}

void SnIni::setJzdgs(int value)
{
    // The value is stored as decimal text so that integer() can read it back.
    setText(sectionSetings, jzdgsKey, QString::number(value));
}

void SnIni::setJzddy(int value)
{
    setText(sectionSetings, jzddyKey, QString::number(value));
}

void SnIni::setClwldd(int value)
{
    setText(sectionSetings, clwlddKey, QString::number(value));
}

QString SnIni::unscrambled(const QString &key) const
{
    // The stored value is unscrambled with the current GstrScrambleKey(), which must be the key it
    // was scrambled with.
    return UnscrambleText(text(sectionSetings, key), GstrScrambleKey());
}

SnStoreAccount SnIni::storeAccount() const
{
    SnStoreAccount account;
    account.appName = unscrambled(appNameKey);
    account.appPwd = unscrambled(appPwdKey);
    account.enterpriseNo = unscrambled(enterpriseNoKey);
    account.storeCode = unscrambled(storeCodeKey);
    account.branchName = unscrambled(branchNameKey);
    account.branchPwd = unscrambled(branchPwdKey);
    return account;
}

void SnIni::setStoreAccount(const SnStoreAccount &account)
{
    // The key is fetched once, so all six fields are scrambled with the same key.
    const QString key = GstrScrambleKey();
    setText(sectionSetings, appNameKey, ScrambleText(account.appName, key));
    setText(sectionSetings, appPwdKey, ScrambleText(account.appPwd, key));
    setText(sectionSetings, enterpriseNoKey, ScrambleText(account.enterpriseNo, key));
    setText(sectionSetings, storeCodeKey, ScrambleText(account.storeCode, key));
    setText(sectionSetings, branchNameKey, ScrambleText(account.branchName, key));
    setText(sectionSetings, branchPwdKey, ScrambleText(account.branchPwd, key));
}

bool SnIni::save()
{
    // Owner-only access, since the file holds scrambled account names and passwords.
    return m_file.save(IniFile::Access::OwnerOnly);
}
