/*
 * Checks a typed manager login and password against czy rows of Level 2, and returns the account
 * only when exactly one row matches.
 */
#include "managercheck.h"

#include <frontdesk/foundation/md5.h>

#include <QSqlQuery>

namespace ManagerCheck {

const QString loginMissing = QStringLiteral("请输入操作员编号!");
const QString refused = QStringLiteral("管理员登录名或口令错误！");

std::optional<ManagerAccount> verify(Database db, const QString &loginName, const QString &password)
{
    const QString login = loginName.trimmed();
    if (login.isEmpty())
        return std::nullopt;
    // The stored Pwd is trimmed and compared with this hex digest without regard to case, so
    // upper- or lower-case hex both pass.
    const QString digest = Md5ToHex(Md5OfText(password.trimmed()));
    std::optional<ManagerAccount> found;
    int matches = 0;
    db.select(QStringLiteral("select UserNo, LoginName, UserName, Pwd from czy where "
                             "LoginName=? and Level=2"),
              {login}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      if (q.value(3).toString().trimmed().compare(digest, Qt::CaseInsensitive) != 0)
                          continue;
                      ++matches;
                      found = ManagerAccount {q.value(0).toString(), q.value(1).toString(),
                                              q.value(2).toString()};
                  }
              });
    // No match is a refusal, and so are two or more rows with the same login and digest. In that
    // case found holds the last match but is not returned.
    if (matches != 1)
        return std::nullopt;
    return found;
}

} // namespace ManagerCheck
