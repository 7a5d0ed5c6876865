#pragma once

#include <platform/db/database.h>

#include <QString>

#include <optional>

/** A manager account (czy, Level 2) that proved itself. */
struct ManagerAccount
{
    QString number; // czy.UserNo
    QString loginName;
    QString name; // czy.UserName
};

/**
 * The manager check of the whole-table cancel and the checkout reversal: a czy row of Level 2
 * with the typed login name whose Pwd is the MD5 digest of the typed password (GBK bytes),
 * compared without regard to case; exactly one such row passes.
 */
namespace ManagerCheck {

extern const QString loginMissing; // "请输入操作员编号!"
extern const QString refused; // "管理员登录名或口令错误！"

/** The manager, or nothing. Both texts are trimmed and bound, never part of the SQL. */
std::optional<ManagerAccount> verify(Database db, const QString &loginName,
                                     const QString &password);

} // namespace ManagerCheck
