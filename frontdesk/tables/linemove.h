#pragma once

#include <platform/db/database.h>

#include <QString>

#include <functional>

/** Texts of moving one line to another desk. */
namespace LineMoveText {
extern const QString unsentFirst; // "有菜品未下单,请先下单！"
extern const QString returnLine; // "退菜明细不能转台!"
extern const QString partlyReturned; // "此菜品已经被退菜,不能转台!"
extern const QString noDesk; // "请输入转到台号！"
extern const QString sameDesk; // "新台号与原台号重复!"
extern const QString noSuchDesk; // "无此桌号！"
extern const QString notOpen; // "转到桌帐不是开台状态,无法转台!"
extern const QString held; // "转到桌帐正在被其他前台操作,无法转台!"
extern const QString confirm; // "确定要单品转台吗?"
extern const QString done; // "单品转台完成!"
extern const QString operation; // "单品转台", the log's operation
/** Ours: the line would take the target's bill past the largest amount. */
extern const QString pastRange; // "金额超出范围，无法转台！"
} // namespace LineMoveText

/** A desk typed as the target: its number and caption, or why it cannot be. */
struct MoveTarget
{
    QString refusal;
    QString desk; // zzgl.SerialNumber, 4 characters
    QString caption; // number "|" name
};

/** The line's bill and desk. */
struct MoveSource
{
    QString desk;
    QString deskName;
    QString bill;
};

/**
 * "单品转台": one sent line (xsmx) of an open bill moves to the open bill of another desk
 * (zzgl): it takes that bill's number, water number, start time, desk, desk name, guests and
 * guest information, everything else stays. The move is logged in zzczjl and its slip queued
 * for the source desk's printers (BillSlips::deskMoveSlip). Throws StorageError.
 */
class LineMove
{
public:
    /** The bill screen's refusals before the dialog, in order. */
    static QString checkLine(Database db, const MoveSource &source, qint64 zj);
    /** The typed number padded to 4 characters with zeros; noDesk or noSuchDesk otherwise. */
    static QString padDesk(const QString &typed, QString *desk);
    /** The desk of the typed number (Enter in the number box). */
    static MoveTarget lookUp(Database db, const QString &typed);
    /** The target's refusals in order: none typed, the source itself, unknown, not open,
     *  held by any till. */
    static MoveTarget checkTarget(Database db, const QString &sourceDesk, const QString &typed);
    /**
     * Moves the line in one transaction with its log row and slip task, checking line and
     * target again there: meanwhile another till may have changed the line, opened the
     * target's screen or settled it. Both desks are held for the change (the source's claim
     * by this till, taken here when its screen did not hold it; the target's while no till
     * holds it), their rows locked until it commits. "" when the line moved, otherwise the
     * refusal and nothing changed (pastRange when the target's bill would pass the range of
     * Money).
     */
    static QString move(Database db, const MoveSource &source, qint64 zj,
                        const QString &targetDesk);

    /** Tests: called at "checked" (both desks held, line and target read again). */
    static void setStepObserver(std::function<void(const char *)> observer);
};
