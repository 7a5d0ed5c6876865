#pragma once

#include <QString>
#include <QVector>

#include <optional>

/** One cashier of the login list: the sky row's number, name and password digest. */
struct CashierEntry
{
    QString number;
    QString name;
    QString digest;

    /** The list text "number|name". */
    QString item() const { return number + QLatin1Char('|') + name; }
};

/**
 * The rules of the cashier login: the cashier list (sky), the password check against the
 * stored MD5 digest, the cashier's rights into the globals, this till's devices (gzz, dyj),
 * the shift row (skyjb) and the record of a password change (SkyPwdChange).
 */
namespace CashierLogin {

/** Every cashier of sky in the order the rows come, texts trimmed. Throws StorageError. */
QVector<CashierEntry> LoadCashiers();

/** The cashier's sky row as it stands now; nullopt when it is gone. Throws StorageError. */
std::optional<CashierEntry> FindCashier(const QString &number);

/** The upper-case hex MD5 digest of the trimmed password (GBK bytes). */
QString PasswordDigest(const QString &password);

/** True when the password's digest equals the stored digest, case not counting. */
bool PasswordMatches(const QString &password, const QString &storedDigest);

/**
 * This till's devices from the first gzz row into GstrGzz* and GintGzz*; the bill printer's
 * width from dyj when it has a row for it. Nothing changes without a gzz row. Throws.
 */
void LoadTillDevices();

/** The cashier's globals after a good password: number, name, operator, password. */
void SetCashier(const QString &number, const QString &name, const QString &password);

/** Opens the cashier's shift on this till: a skyjb row starting now. Throws. */
void RecordShiftStart(const QString &number, const QString &name);

/**
 * The cashier's rights from his sky row into GintSky* and GdouSkyMax*. All are reset first,
 * so a cashier without a row has no rights (and the default maximum discounts, 0.99 and
 * 0.1, which also stand for a stored 0); false then. Throws.
 */
bool LoadRights(const QString &number);

/** Records a password changed at the cloud in SkyPwdChange. Throws. */
void RecordPasswordChange(const QString &number, const QString &name, const QString &oldDigest,
                          const QString &newDigest);

} // namespace CashierLogin
