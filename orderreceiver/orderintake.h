#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QStringList>

/**
 * Storing one reply of the platform's order queries: takeout and reservation orders into
 * t_wm_order_records / t_wm_order_info, self-service turns into t_zz_order_records /
 * t_zz_order_info, rows by position. Texts are stored without control characters. Each order
 * is read whole before anything is written and stored with its lines under its unique key
 * (orderNum; for self-service orderNum and turn), once however many receivers share the
 * database; orders are stored in the order of their keys, whatever the reply's. An order
 * already stored is not stored again but acknowledged again, and one stored before without
 * lines takes them when they come. An order is acknowledged only once its record and lines are
 * stored. A malformed order (an amount outside the range the till takes, or a self-service
 * line of another turn, included) and an order the database refuses are set aside with a log
 * line and not acknowledged; the others go on.
 */
namespace OrderIntake {

enum class Kind { Takeout, SelfService };

struct Outcome
{
    bool accepted = false; // the reply was readable and its "result" was "0"
    QString message; // the reply's "message" (or why it could not be read)
    int received = 0; // orders in "data"
    int stored = 0; // orders written now
    int alreadyStored = 0; // orders found stored before, acknowledged again
    int completed = 0; // orders stored before without lines that took their lines now
    QStringList skipped; // one log text per order set aside (malformed or refused)
    /** The acknowledgement: takeout "[1001,1002]", self-service "[[1001,1],[1002,2]]"; only
     *  orders that are stored (now or before) and came with their lines. */
    QString acknowledgement;
};

/**
 * Reads the reply and stores its orders; receivedTime is the time written beside each new
 * order ("yyyy-MM-dd HH:mm:ss"). shopSerial is the store's shop number, which self-service
 * records carry. The poll's orders are committed together: StorageError when the database
 * fails, and then nothing of the reply is stored or acknowledged (the platform sends it again);
 * an order whose own statements fail goes back alone and is set aside.
 */
Outcome store(Database db, Kind kind, const QString &reply, const QString &shopSerial,
              const QString &receivedTime);

/** An order number or turn that the bracket lists of acknowledgements and states can carry. */
bool isListableKey(const QString &text);

} // namespace OrderIntake
