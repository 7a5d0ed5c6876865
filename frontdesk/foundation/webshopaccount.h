#pragma once

#include <platform/db/database.h>

#include <QString>

#include <optional>

/** The store's online shop as the till keeps it in webserv: the receiver's credentials and the
 *  kinds of online orders taken (0 no, 1 yes). */
struct WebshopAccount
{
    QString WebshopSerialNumber;
    QString WebshopName;
    QString Pwd;
    int Schedule = 0;
    int TakeAway = 0;
    int Selfhelp = 0;
};

namespace WebshopAccounts {

/** The first row of webserv (zj<>0), texts trimmed; none when the table is empty. */
std::optional<WebshopAccount> read(Database db);

/**
 * The refusal for an account with a blank number, name or password, in that order, or an
 * empty text when all three are given.
 */
QString refusal(const WebshopAccount &account);

/**
 * Stores the account: every row of webserv takes it when rows existed at reading
 * (hadRows), otherwise it becomes the first row. Throws StorageError.
 */
void save(Database db, const WebshopAccount &account, bool hadRows);

} // namespace WebshopAccounts
