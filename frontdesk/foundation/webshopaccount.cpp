/*
 * Reads, checks and stores the store's online shop account in the webserv table. read takes the
 * first row by key among rows with zj<>0, and refusal names the first blank field of number, name
 * and password. save updates every row when hadRows is true and inserts one row when there were
 * none or the update changed nothing, so hadRows is expected to say whether read found a row.
 */
#include "webshopaccount.h"

#include <QSqlQuery>

namespace WebshopAccounts {

std::optional<WebshopAccount> read(Database db)
{
    std::optional<WebshopAccount> account;
    db.select(QStringLiteral("select WebshopSerialNumber,WebshopName,Pwd,Schedule,TakeAway,"
                             "Selfhelp from webserv where zj<>0 order by zj"),
              {}, [&](QSqlQuery &q) {
                  // Only the first row of the ordered result is used; an empty result leaves the
                  // optional empty.
                  if (!q.next())
                      return;
                  account = WebshopAccount {q.value(0).toString().trimmed(),
                                            q.value(1).toString().trimmed(),
                                            q.value(2).toString().trimmed(),
                                            q.value(3).toInt(),
                                            q.value(4).toInt(),
                                            q.value(5).toInt()};
              });
    return account;
}

QString refusal(const WebshopAccount &account)
{
    // The texts are trimmed again here, so an account built from untrimmed input with only blanks
    // is still refused.
    if (account.WebshopSerialNumber.trimmed().isEmpty())
        return QStringLiteral("网络餐厅编号不能为空！");
    if (account.WebshopName.trimmed().isEmpty())
        return QStringLiteral("网络餐厅名称不能为空！");
    if (account.Pwd.trimmed().isEmpty())
        return QStringLiteral("通讯密码不能为空！");
    return QString();
}

void save(Database db, const WebshopAccount &account, bool hadRows)
{
    const QVariantList values {account.WebshopSerialNumber,
                               account.WebshopName,
                               account.Pwd,
                               account.Schedule,
                               account.TakeAway,
                               account.Selfhelp};
    // Rows removed since the form read them must not swallow the account.
    if (hadRows
        && db.exec(QStringLiteral("update webserv set WebshopSerialNumber=?,WebshopName=?,Pwd=?,"
                                  "Schedule=?,TakeAway=?,Selfhelp=?"),
                   values)
            > 0)
        return;
    // Reached when hadRows is false or the update changed no row, for example because the rows
    // were deleted after reading; the account then becomes a new row.
    db.insertColumns(QStringLiteral("webserv"),
                     {QStringLiteral("WebshopSerialNumber"), QStringLiteral("WebshopName"),
                      QStringLiteral("Pwd"), QStringLiteral("Schedule"), QStringLiteral("TakeAway"),
                      QStringLiteral("Selfhelp")},
                     values);
}

} // namespace WebshopAccounts
