#pragma once

#include <platform/db/database.h>

#include <QDate>
#include <QString>

/*
 * Numbers of a dine-in bill: the desk's water number (its visit counter), the bill number
 * (desk number + water number) and the five-digit daily serial (xsmx.bz9).
 */

/**
 * The next water number of the desk: one more than the highest of its settled lines
 * (xsmx, Checkout 1), its desk row (zzgl.WaterNo) and its high-water mark (deskwatermark),
 * so a number never comes back after the archive has removed settled lines.
 */
int NextWaterNo(Database db, const QString &serialNumber);

/** Raises the desk's high-water mark to the number; never lowers it. */
void RecordWaterNo(Database db, const QString &serialNumber, int waterNo);

/** The bill number: desk number followed by the water number, no padding ("0001", 12). */
QString BillNumber(const QString &serialNumber, int waterNo);

/**
 * The next water number of the till's fast-food bills: one more than the highest among its
 * fast-food lines (xsmx.Remarks "快餐外卖") that are settled, held ("挂账") or out for delivery
 * ("送餐") and its high-water mark (fastfoodwatermark, kept by the archive), so a bill whose
 * lines are all still open keeps its number. Numbers are per till and never restart.
 */
int NextFastFoodWaterNo(Database db, const QString &machineNo);

/** The fast-food bill number: "0000", the machine number, the water number ("001", 17). */
QString FastFoodBillNumber(const QString &machineNo, int waterNo);

/**
 * The daily serial a new line of the bill takes: the bill's own when it has one, otherwise
 * the next after the day's highest (DaysHighestSerial; "99999" wraps to "00001"), noted as
 * given out today. A bill that has its serial only reads it. For a bill without one it runs
 * inside a write transaction that holds the bill until it ends, so a second till giving the
 * same bill its first line waits and sees the first till's serial: the caller writes the serial
 * on its line before its transaction ends (OrderSaleLine does). On the server the serial itself
 * is given on a second connection of the till (serialguard held for that statement only); on
 * SQLite the guard goes with the caller's transaction.
 */
QString TakeDailySerial(Database db, const QString &oddNumbers,
                        const QDate &today = QDate::currentDate());
/** TakeDailySerial for a bill the caller's transaction has just read without a serial. */
QString TakeNewDailySerial(Database db, const QString &oddNumbers, const QDate &today);

/** The day's next serial after the highest given: "00001" after none or after "99999". */
QString DailySerialAfter(const QString &highest);

/**
 * The serial the bill screen shows on opening: the bill's own, or for a bill without one the
 * next of the day, where a day's highest of "99999" shows as "00000". Reads only.
 */
QString PreviewDailySerial(Database db, const QString &oddNumbers,
                           const QDate &today = QDate::currentDate());

/**
 * The highest daily serial of today: among the lines of bills opened today, the lines still
 * open (a bill opened before midnight keeps its serial into the new day) and the last serial
 * given out today, which counts even when its bill was opened yesterday or its lines went to
 * the archive. The lines of exceptBill are left out, and so is the last serial given out when
 * it is exceptBill's own. Empty when there is none. Once a serial was noted today only the
 * lines added since are read, however many lines the day has.
 */
QString DaysHighestSerial(Database db, const QDate &today, const QString &exceptBill = QString());

/**
 * Notes a serial given out today for DaysHighestSerial, with the newest line as the end of what
 * the note covers; never lowers it. Under the guard, after DaysHighestSerial read the day: pass
 * the higher of what it read and the serial given out.
 */
void RecordDailySerial(Database db, const QDate &today, const QString &serial);

/** The kinds of number whose allocation tills take in turns. */
enum class SerialGuard { DailySerial = 1, CustomerNumber = 5 };

/**
 * Makes tills that allocate numbers of the same kind wait for each other until the calling
 * transaction ends (a row of serialguard updated; its key is the guard). Must run inside a
 * DbTransaction.
 */
void TakeSerialGuard(Database db, SerialGuard guard);
