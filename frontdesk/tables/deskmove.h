#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>

#include <functional>

/** The three whole-bill operations between two desks (FintChangeOrMergeOrCopy). */
enum class DeskMoveMode {
    Change = 0, // "换台": the bill moves to a free desk under a new bill number
    Merge = 1, // "并台": the bill joins the open bill of another desk
    Copy = 2, // "整桌复制": the bill's lines are copied onto a free desk as a new bill
};

/** Texts of the form and of its checks. */
namespace DeskMoveText {
extern const QString enterSource; // "请输入原台号！"
extern const QString noSource; // "原台号不存在!"
extern const QString sourceHeld; // "原桌帐正在被其他前台操作,现在不能操作!"
extern const QString enterTarget; // "请输入新台号！"
extern const QString noTarget; // "新台号不存在！"
extern const QString sameDesk; // "新台号不能与旧台号一致！"
extern const QString sourceNotOpen; // "原桌帐不是开台状态!"
extern const QString targetNotFree; // "新桌帐不是空闲状态!"
extern const QString targetHeld; // "新桌帐正在被其他前台操作,现在不能操作!"
extern const QString mergeTargetNotOpen; // "并到桌帐不是开台状态!"
extern const QString copyTargetNotFree; // "复制到桌帐不是空闲状态!"
} // namespace DeskMoveText

/** How a caller other than the till's form wants the operation run. */
struct DeskMoveOptions
{
    /** The log row's machine column; null for this till's machine number. */
    QString machineNo;
    /** Refuses as held a desk that anybody holds, this till's own forms included. */
    bool refuseOwnClaim = false;
    /** Refuses as held a desk whose state, bill or water number is no longer the record's. */
    bool billsAsRead = false;
    /**
     * A merge under the target bill's header: the target keeps its servicer, its guest
     * information follows the source's, the moved lines take the target bill's start time,
     * servicer and guest count, and the log row shows the source bill's header.
     */
    bool mergeUnderTargetHeader = false;
};

/**
 * Change, merge and copy of an open bill between two desks. Both desks are claimed for this
 * till (lower number first) and read again inside one transaction, which writes the desk rows,
 * the open lines, the table-operation log row (zzczjl) and the change/merge slip task (dyrw),
 * all or nothing. A new bill number comes from NextWaterNo and is recorded; a copy gives each
 * copied set meal a fresh mark and the new bill a daily serial of its own. Settled lines stay
 * with their bill and its payments.
 */
class DeskMove
{
public:
    DeskMove(Database db, int machine);

    static QString title(DeskMoveMode mode); // "桌账换台", "桌账并台", "整桌复制"
    static QString actionCaption(DeskMoveMode mode); // "换    台", ...
    static QString question(DeskMoveMode mode); // "确定要换台吗?", ...
    static QString logWord(DeskMoveMode mode); // "换台", "并台", "复制"
    /** Ours: the bill would pass the largest amount ("金额超出范围，不能并台！", ...). */
    static QString pastRange(DeskMoveMode mode);

    /** Tests: called at "claimed" (both desks claimed) and "desk" (the first desk row
     *  written, inside the transaction). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /**
     * The checks of the desks' states and locks as stored now, in the order the cashier meets
     * them (reads both rows into the records). "" when the operation may be asked for.
     */
    QString check(DeskMoveMode mode, TLstvData &source, TLstvData &target);

    /**
     * Claims both desks, checks again and runs the operation; the records follow the rows.
     * Returns "" or the refusal (nothing written then; pastRange() when the target's bill would
     * pass the range of Money). Throws StorageError after rolling back.
     */
    QString run(DeskMoveMode mode, TLstvData &source, TLstvData &target,
                const QDateTime &now = QDateTime::currentDateTime(),
                const DeskMoveOptions &options = {});

private:
    QString stateRefusal(DeskMoveMode mode, const TLstvData &source, const TLstvData &target) const;
    /** run() once both desks are claimed and read again as src and dst (the records as the
     *  form read them: source and target); leaves the new rows in src and dst. */
    QString moveClaimed(DeskMoveMode mode, const TLstvData &source, const TLstvData &target,
                        TLstvData &src, TLstvData &dst, const QDateTime &now,
                        const DeskMoveOptions &options);
    void step(const char *name) const;
    void copyLines(const TLstvData &source, const TLstvData &target, const QDateTime &now);

    Database m_db;
    int m_machine;
    std::function<void(const char *)> m_observer;
};
