/*
 * Interprets one terminal request inside a database transaction and returns a TerminalOutcome of
 * reply lines, status texts and changed desks. interpret looks the command up in commands() and
 * builds a Run holding the request, the time and the terminal number. For every command but DL it
 * first checks that a servicer is logged in, then calls the Run method for that command. A false
 * return rolls the transaction back and only writes the request's mark. A true return releases any
 * desk claims and commits, writing the mark with the commit when one is given. Storage and
 * money-range errors are logged and cut the reply down to the failure word.
 */
#include "terminalinterpreter.h"

#include <frontdesk/foundation/md5.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/wnCommon.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/deskclaims.h>
#include <frontdesk/tables/deskmove.h>
#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/saleordering.h>
#include <frontdesk/tables/sendorder.h>
#include <frontdesk/tables/soldout.h>
#include <frontdesk/tables/timedpromotion.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/deskstate.h>
#include <common/saleflags.h>
#include <common/tablelog.h>
#include <common/tillidentity.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QDebug>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace {

const QString orderedFlag = SaleFlags::kOrdered;
const QString separatorLine = QStringLiteral("--------------------");

// A request's row locked without a change, for the transaction that writes its mark.
QString heldSql()
{
    // Setting Digest to itself takes the row's lock without changing its data.
    return QStringLiteral("update t1 set Digest=Digest where zj=?");
}

struct CommandInfo
{
    const char *status; // status-pane text at the start, "" for none
    const char *failure;
    int desks = 0; // desk fields of line 2: at 1, and at 9 for a move
};

// Every code the terminals send, with its start text, failure word and desk fields.
const std::map<QString, CommandInfo> &commands()
{
    // A code missing here is answered by interpret with no lines and is only marked. The table
    // also serves failureWord and desksOf. Entries with no desk count default to 0, as for DL.
    static const std::map<QString, CommandInfo> table = {
        {QStringLiteral("DL"), {"收到-服务员登陆", "登陆失败"}},
        {QStringLiteral("KT"), {"收到-开台", "开台失败", 1}},
        {QStringLiteral("KSDC"), {"", "无法开始点菜", 1}},
        {QStringLiteral("XGTT"), {"收到-修改台头", "修改台头失败", 1}},
        {QStringLiteral("HT"), {"收到-换台", "换台失败", 2}},
        {QStringLiteral("BT"), {"收到-并台", "并台失败", 2}},
        {QStringLiteral("CT"), {"收到-撤台", "撤台失败", 1}},
        {QStringLiteral("DC"), {"收到-点菜", "点菜失败", 1}},
        {QStringLiteral("TC"), {"收到-退菜", "退菜失败", 1}},
        {QStringLiteral("ZZCC"), {"收到-整桌催菜", "催菜失败", 1}},
        {QStringLiteral("CLCC"), {"收到-整桌催菜", "催菜失败", 1}},
        {QStringLiteral("CPCC"), {"收到-菜品催菜", "催菜失败", 1}},
        {QStringLiteral("DYDC"), {"收到-打印账单", "账单打印失败", 1}},
        {QStringLiteral("DXFD"), {"收到-打印账单", "账单打印失败", 1}},
        {QStringLiteral("ZDCX"), {"收到-账单查询", "账单查询失败", 1}},
        {QStringLiteral("KXHZ"), {"收到-空闲汇总查询", "空闲餐台查询失败"}},
        {QStringLiteral("LBKX"), {"收到-空闲分类查询", "空闲餐台查询失败"}},
        {QStringLiteral("THKX"), {"收到-空闲桌帐查询", "餐台状态失败", 1}},
        {QStringLiteral("YDHZ"), {"收到-预订信息查询", "预订信息查询失败"}},
        {QStringLiteral("THYD"), {"收到-桌帐预订信息", "预订信息查询失败", 1}},
        {QStringLiteral("GT"), {"收到-上菜勾挑", "勾挑失败", 1}},
        {QStringLiteral("CKTZ"), {"收到-查看通知", "查看通知失败"}},
    };
    return table;
}

using DeskRow = TLstvData;

std::optional<DeskRow> readDesk(Database db, const QString &serial)
{
    // reload fills the record from its serial alone; no desk with that serial gives nullopt.
    DeskRow row;
    row.strSerialNumber = serial;
    if (!DeskRoom(db).reload(&row))
        return std::nullopt;
    return row;
}

} // namespace

/** The state of one interpretation. */
struct TerminalInterpreter::Run
{
    TerminalInterpreter &owner;
    Database db;
    const TerminalRequest &request;
    QDateTime now;
    QString terminal;
    QString failure;
    TerminalOutcome outcome;
    // Claims made by holdDesks live until interpret releases or resets them.
    std::unique_ptr<DeskClaims> claims;
    QString servicerOrderName {}; // orderName() as the login check read it
    std::optional<DeskRow> deskRead {}; // the request's first desk, as the login check read it

    void reply(const QString &line) { outcome.reply << line; }
    void reply(std::initializer_list<QString> lines)
    {
        for (const QString &l : lines)
            outcome.reply << l;
    }
    /** Appends the refusal lines and the failure word; returns false for the caller. */
    bool refuse(std::initializer_list<QString> lines)
    {
        reply(lines);
        reply(failure);
        return false;
    }
    void status(const QString &text) { outcome.statusTexts << text; }
    QString nowText() const { return now.toString(TimeText::format); }
    QString deskField(int pos = 1) const { return PadZerosLeft(request.field(2, pos, 4), 4); }

    // -- shared checks ------------------------------------------------------------------

    /** The servicer logged in on the terminal ("" when none or unknown to fwy). */
    QString loggedInServicer()
    {
        // The name comes along: an order's lines carry it, and every command but the login
        // asks this first in its transaction. So does the desk the request names first, for
        // the command that opens it (openDesk): one round trip for both.
        Query q(db);
        // The one-row subquery k makes the query return a row even when no servicer is logged in
        // and no desk matches, so LoggedServicerNo then reads as empty. Ordering by z.zj picks the
        // first row for the serial.
        q.setSql(QStringLiteral("select s.ServicerNo as LoggedServicerNo, s.ServicerName as "
                                "LoggedServicerName, case when z.SerialNumber is null then 0 "
                                "else 1 end as DeskFound, z.* from (select 1 as one) k left join "
                                "(select pda.ServicerNo, pda.ServicerName from pda, fwy where "
                                "pda.OrderMachineNo=? and pda.ServicerNo=fwy.JobNo and "
                                "pda.ServicerNo<>'' limit 1) s on 1=1 left join zzgl z on "
                                "z.SerialNumber=? order by z.zj"),
                 {terminal, deskField()});
        q.open();
        const QString servicer = q.asString(QStringLiteral("LoggedServicerNo"));
        // When no servicer is logged in, neither the name nor the desk is cached.
        if (servicer.isEmpty())
            return servicer;
        servicerOrderName
            = servicer + QLatin1Char('|') + q.asString(QStringLiteral("LoggedServicerName"));
        // DeskFound tells a missing desk from one with empty columns. The cached row spares
        // openDesk a second read.
        if (q.value(QStringLiteral("DeskFound")).toInt() == 1) {
            deskRead.emplace();
            DeskRoom::fillRecord(*deskRead, q);
        }
        return servicer;
    }

    /** fwy.RetreatFood or fwy.PrintBill of the terminal's servicer. */
    bool servicerRight(const QString &column)
    {
        // The column name is joined into the SQL text. The callers pass RetreatFood and PrintBill.
        const QVariant v
            = db.scalar(QStringLiteral("select fwy.") + column
                            + QStringLiteral(" from pda, fwy where pda.OrderMachineNo=? "
                                             "and pda.ServicerNo=fwy.JobNo"),
                        {terminal});
        // No matching row, or a NULL right, counts as no right.
        return !v.isNull() && v.toInt() != 0;
    }

    /** The desk exists and is open; else the refusal lines. */
    std::optional<DeskRow> openDesk(const QString &desk)
    {
        // The row cached by the login check serves only once. std::exchange clears it, so a later
        // call for the same desk reads it again.
        std::optional<DeskRow> row = deskRead && deskRead->strSerialNumber == desk
            ? std::exchange(deskRead, std::nullopt)
            : readDesk(db, desk);
        if (!row) {
            refuse({desk + QStringLiteral(" 无此台号"), QStringLiteral("请确认台号后重新发送")});
            return std::nullopt;
        }
        if (row->intFlag != DeskState::Occupied) {
            refuse({desk + QStringLiteral(" 此桌帐未开台"), QStringLiteral("请开台后重新发送")});
            return std::nullopt;
        }
        return row;
    }

    /** "<desk> 此桌帐正在checkout", the refusal word if any and the failure word. */
    bool refuseHeld(const QString &desk, const QString &refusalWord = QString())
    {
        reply(desk + QStringLiteral(" 此桌帐正在checkout"));
        if (!refusalWord.isEmpty())
            reply(refusalWord);
        reply(failure);
        return false;
    }

    /**
     * Claims the desks for this till until the command ends, refusing a desk that anybody
     * holds (a form of this till included), and reads them again: another till may take or
     * change one between the read and the claim.
     */
    bool holdDesks(const QList<const DeskRow *> &desks, const QString &refusalWord = QString())
    {
        QStringList serials;
        for (const DeskRow *desk : desks)
            serials << desk->strSerialNumber;
        if (owner.m_observer)
            owner.m_observer("checked");
        claims = std::make_unique<DeskClaims>(db, owner.m_machine);
        // claim returns the serial of a desk that is already held, or an empty string once all the
        // desks are claimed.
        const QString taken = claims->claim(serials, DeskClaims::Holder::Nobody);
        if (!taken.isEmpty())
            return refuseHeld(taken, refusalWord);
        // Another till may have settled, cleared or reopened a desk between the read and the
        // claim: the command goes on only with the desk and bill it read.
        for (const DeskRow *desk : desks) {
            // The new read must agree with the first on the flag, the bill number and the water
            // number; any difference is refused as a held desk.
            const std::optional<DeskRow> now = readDesk(db, desk->strSerialNumber);
            if (!now || now->intFlag != desk->intFlag || now->strOddNumbers != desk->strOddNumbers
                || now->intWaterNo != desk->intWaterNo)
                return refuseHeld(desk->strSerialNumber, refusalWord);
        }
        return true;
    }

    /** A zzczjl row with the terminal's number in place of a till's. */
    qint64 log(const QString &operation, const DeskRow &desk, const QString &bill, int guests,
               const QString &servicer, const QString &guestInfo, const DeskRow *target = nullptr,
               const QString &targetBill = QString(), double number = 0, Money paidIn = Money())
    {
        TableLogRow row;
        row.operation = operation;
        row.time = nowText();
        row.oldDeskNo = desk.strSerialNumber;
        row.oldDeskName = desk.strDeskName;
        row.oldOddNumbers = bill;
        row.guestNumber = guests;
        row.servicer = servicer;
        row.guestInfo = guestInfo;
        if (target) {
            row.newDeskNo = target->strSerialNumber;
            row.newDeskName = target->strDeskName;
        }
        row.newOddNumbers = targetBill;
        row.number = number;
        row.money = paidIn;
        row.machineNo = terminal;
        return appendTableLog(db, row);
    }

    /** The terminal's servicer as sale lines carry it ("0005|小张"). */
    QString orderName()
    {
        // The name cached by loggedInServicer spares a query. Otherwise the first pda row of the
        // terminal gives it, and no row gives an empty name.
        if (!servicerOrderName.isEmpty())
            return servicerOrderName;
        QString name;
        db.select(QStringLiteral("select ServicerNo, ServicerName from pda where OrderMachineNo=?"),
                  {terminal}, [&name](QSqlQuery &q) {
                      if (q.next())
                          name = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
                  });
        return name;
    }

    /** The bill of the desk as new lines carry it. */
    static OrderLineContext lineContext(const DeskRow &desk, const QString &bill)
    {
        OrderLineContext c;
        c.oddNumbers = bill;
        c.waterNo = desk.intWaterNo;
        c.startTime = desk.strStartTime;
        c.deskNo = desk.strSerialNumber;
        c.deskName = desk.strDeskName;
        c.servicerNo = desk.strServicerNo;
        c.servicerName = desk.strServicerName;
        c.guestNumber = desk.intGuestNumber;
        c.guestInfo = desk.strGuestInfo;
        return c;
    }

    /**
     * Kitchen tickets and the check-off list of this order's lines (its batch); only the
     * tickets mark them sent. An order that wrote them gives their number.
     */
    void printOrder(const QString &bill, const QString &desk, const QString &batch, int lines = -1)
    {
        // With sentWithoutTickets false, only printed tickets mark lines as sent. TC leaves lines
        // at -1, while DC passes the number of lines it wrote.
        SendOptions options;
        options.batch = batch;
        options.sentWithoutTickets = false;
        options.batchLines = lines;
        SendOrder::send(bill, desk, now, {}, options);
    }

    // -- commands -------------------------------------------------------------------------

    bool DL();
    bool KT();
    bool KSDC();
    bool XGTT();
    bool moveBill(DeskMoveMode mode);
    bool CT();
    bool DC();
    bool TC();
    bool rush(bool oneDish);
    bool preBill();
    bool GT();
    bool ZDCX();
    bool KXHZ();
    bool LBKX();
    bool THKX();
    bool YDHZ();
    bool THYD();
    bool CKTZ();

    /** The fields of a DC dish line. */
    struct DishField
    {
        QString dishNo;
        QString quantityText;
        QString flavours;
        QString setNo;
        QString serve;
    };
    DishField dishField(int n) const;
    struct SetMealState
    {
        QString number; // the set meal being filled, "" for none
        QString key;
        int contents = 0;
    };
    /**
     * What the lines of one order share: its dishes and the bill read in one statement, the
     * names and surcharges of its flavour and remark codes (kw), its lines not yet written.
     */
    struct OrderBatch
    {
        explicit OrderBatch(Database db)
            : dishes(db)
        { }
        Query dishes;
        BillSoFar soFar;
        QHash<QString, QPair<QString, Money>> codes;
        QVector<SaleLine> lines;
        int written = 0; // lines written so far, set headers included
    };
    void readOrder(const QString &bill, const QString &remarkCodes, OrderBatch &batch);
    /** The lines gathered so far, written at once. */
    void writeLines(OrderBatch &batch);
    /** One DC dish line: gathered in the batch, or answered and skipped. */
    void orderLine(int n, const OrderLineContext &order, const QString &remark, SetMealState &set,
                   OrderBatch &batch);
    QString remarkText(const QString &remark, const OrderBatch &batch) const;
    /** The flavour text of the codes, their surcharge per unit added. */
    QString flavourText(const QString &codes, const OrderBatch &batch, Money *surcharge) const;
};

TerminalInterpreter::TerminalInterpreter(Database db, int machine)
    : m_db(std::move(db))
    , m_machine(machine)
{ }

QString TerminalInterpreter::failureWord(const QString &command)
{
    // An unknown command has an empty failure word.
    const auto it = commands().find(command);
    return it == commands().end() ? QString() : QString::fromUtf8(it->second.failure);
}

QStringList TerminalInterpreter::desksOf(const TerminalRequest &request)
{
    const auto it = commands().find(request.command());
    QStringList desks;
    if (it != commands().end()) {
        // The first desk is read at position 1 and any second one at position 9, the same as
        // moveBill's deskField(1) and deskField(9).
        for (int i = 0; i < it->second.desks; ++i)
            desks << PadZerosLeft(request.field(2, i == 0 ? 1 : 9, 4), 4);
    }
    return desks;
}

// The transaction guard has rolled back whatever the command had begun.
TerminalOutcome TerminalInterpreter::failedRun(Run &run, const QString &code, const QString &reason)
{
    // The claims are dropped before returning, so no desk stays held after the failure.
    run.claims.reset();
    // The terminal only hears its failure word: the reason goes to the log, always.
    const QString line = QStringLiteral("terminal ") + code + QStringLiteral(" failed: ") + reason;
    qWarning().noquote() << line;
    WriteDebugLog(line);
    TerminalOutcome failed;
    // Status texts gathered before the error are kept, and the reply becomes the single failure
    // word.
    failed.statusTexts = run.outcome.statusTexts;
    failed.reply << run.failure;
    failed.failed = true;
    return failed;
}

void TerminalRequestMark::hold(Database db) const
{
    // Held only by the mark written with the COMMIT, the row would be free while those two are
    // still on their way to the server, and a check after their lost answer would read it as
    // not stored just before they land and store the command.
    db.execLater(heldSql(), {zj});
}

void TerminalRequestMark::write(Database db) const
{
    if (processing.isEmpty())
        db.exec(QStringLiteral("update t1 set Digest=? where zj=?"), {digest, zj});
    else
        db.exec(QStringLiteral("update t1 set Digest=?, Processing=? where zj=?"),
                {digest, processing, zj});
}

bool TerminalRequestMark::isStored(Database db) const
{
    // Written first: on the server a transaction whose answer was lost may still hold the row,
    // and a write waits for it to end where a read would see the row as it was before.
    db.exec(heldSql(), {zj});
    // Once the blocking write has passed, the digest read back shows whether the commit carrying
    // the mark landed.
    return db.scalar(QStringLiteral("select Digest from t1 where zj=?"), {zj}).toString() == digest;
}

bool TerminalInterpreter::markAlone(const std::optional<TerminalRequestMark> &mark)
{
    if (!mark)
        return false;
    try {
        mark->write(m_db);
        return true;
    } catch (const StorageError &e) {
        // Not marked, a copy of the request is refused again: nothing was written either way.
        const QString line = QStringLiteral("terminal request not marked: ") + e.logText();
        qWarning().noquote() << line;
        WriteDebugLog(line);
        return false;
    }
}

TerminalOutcome TerminalInterpreter::interpret(const TerminalRequest &request, const QDateTime &now,
                                               const std::optional<TerminalRequestMark> &mark)
{
    // failure stays empty until the command is known.
    Run run {*this, m_db, request, now, request.terminalNo(), QString(), {}, {}};
    const QString code = request.command();
    const auto it = commands().find(code);
    if (it == commands().end()) {
        // An unknown command gets an empty reply, but its request is still marked.
        run.outcome.marked = markAlone(mark);
        return run.outcome;
    }
    run.failure = QString::fromUtf8(it->second.failure);
    // An empty status text stands for none. KSDC sets its own instead.
    if (*it->second.status)
        run.status(QString::fromUtf8(it->second.status));

    try {
        DbTransaction tx(m_db);
        // The mark's row is locked first thing in the transaction, as hold explains.
        if (mark)
            mark->hold(m_db);
        bool ok = false;
        // Every command but DL needs a logged-in servicer. The check also caches the servicer's
        // name and the first desk for the command.
        if (code != QLatin1String("DL") && run.loggedInServicer().isEmpty())
            run.refuse({QStringLiteral("点菜机未登陆"), QStringLiteral("请先登陆后重新发送")});
        else if (code == QLatin1String("DL"))
            ok = run.DL();
        else if (code == QLatin1String("KT"))
            ok = run.KT();
        else if (code == QLatin1String("KSDC"))
            ok = run.KSDC();
        else if (code == QLatin1String("XGTT"))
            ok = run.XGTT();
        else if (code == QLatin1String("HT"))
            ok = run.moveBill(DeskMoveMode::Change);
        else if (code == QLatin1String("BT"))
            ok = run.moveBill(DeskMoveMode::Merge);
        else if (code == QLatin1String("CT"))
            ok = run.CT();
        else if (code == QLatin1String("DC"))
            ok = run.DC();
        else if (code == QLatin1String("TC"))
            ok = run.TC();
        else if (code == QLatin1String("ZZCC") || code == QLatin1String("CLCC"))
            ok = run.rush(false);
        else if (code == QLatin1String("CPCC"))
            ok = run.rush(true);
        else if (code == QLatin1String("DYDC") || code == QLatin1String("DXFD"))
            ok = run.preBill();
        else if (code == QLatin1String("GT"))
            ok = run.GT();
        else if (code == QLatin1String("ZDCX"))
            ok = run.ZDCX();
        else if (code == QLatin1String("KXHZ"))
            ok = run.KXHZ();
        else if (code == QLatin1String("LBKX"))
            ok = run.LBKX();
        else if (code == QLatin1String("THKX"))
            ok = run.THKX();
        else if (code == QLatin1String("YDHZ"))
            ok = run.YDHZ();
        else if (code == QLatin1String("THYD"))
            ok = run.THYD();
        else if (code == QLatin1String("CKTZ"))
            ok = run.CKTZ();
        // On a refusal the claims and the changed desks are dropped and the transaction is rolled
        // back. The mark is then written on its own, outside it.
        if (!ok) {
            run.claims.reset();
            run.outcome.changedDesks.clear();
            tx.rollback();
            run.outcome.marked = markAlone(mark);
            return run.outcome;
        }
        // Claims are released inside the transaction, so the release commits with the command's
        // changes.
        if (run.claims)
            run.claims->release();
        if (mark) {
            // The mark is written with the commit. If the commit's answer is lost, isStored finds
            // out whether it landed.
            tx.commitWith([&] { mark->write(m_db); }, [&] { return mark->isStored(m_db); });
        } else {
            tx.commit();
        }
        run.claims.reset();
        // The caller learns that the command was saved and whether its request was marked.
        run.outcome.saved = true;
        run.outcome.marked = mark.has_value();
    } catch (const StorageError &e) {
        return failedRun(run, code, e.logText());
    } catch (const MoneyRangeError &e) {
        // A quantity no amount can hold; the service goes on serving the other terminals.
        return failedRun(run, code, QString::fromUtf8(e.what()));
    }
    return run.outcome;
}

// ---------------------------------------------------------------------------------------------
// Login, opening, header

bool TerminalInterpreter::Run::DL()
{
    // The job number is the four characters at position 12, padded with zeros. The password is the
    // eight at 17, trimmed and hashed into hex MD5.
    const QString jobNo = PadZerosLeft(request.field(2, 12, 4), 4);
    const QString digest = Md5ToHex(Md5OfText(request.field(2, 17, 8).trimmed()));
    // A terminal that pda does not know is refused before the job number is looked up.
    if (!db.scalar(QStringLiteral("select zj from pda where OrderMachineNo=?"), {terminal})
             .isValid()) {
        reply(QStringLiteral("无此点菜机 登陆失败"));
        return false;
    }
    QString name;
    QString stored;
    bool found = false;
    db.select(QStringLiteral("select UserName, Pwd from fwy where JobNo=?"), {jobNo},
              [&](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  found = true;
                  name = q.value(0).toString();
                  stored = q.value(1).toString();
              });
    if (!found) {
        reply(QStringLiteral("工号不存在 登陆失败"));
        return false;
    }
    // The comparison ignores case and the spaces around the stored digest.
    if (stored.trimmed().toUpper() != digest.toUpper()) {
        reply(QStringLiteral("密码错误 登陆失败"));
        return false;
    }
    // Logging in stores the servicer on the terminal's pda row, which loggedInServicer reads for
    // later commands.
    db.exec(QStringLiteral("update pda set ServicerNo=?, ServicerName=? where OrderMachineNo=?"),
            {jobNo, name, terminal});
    reply(QStringLiteral("1 服务员登陆成功"));
    return true;
}

bool TerminalInterpreter::Run::KT()
{
    const QString desk = deskField();
    const QString guestText = request.field(2, 6, 2).trimmed();
    const QString jobNo = PadZerosLeft(request.field(2, 9, 5), 4);
    // An empty guest field opens the desk for one guest. A field that does not parse is refused
    // with only the failure word.
    int guests = 1;
    if (!guestText.isEmpty() && !ParseTerminalCount(guestText, &guests))
        return refuse({});
    // An exact match: a pattern would let "_" or "%" open another desk.
    const std::optional<DeskRow> row = readDesk(db, desk);
    if (!row) {
        reply(QStringLiteral("无此桌号 开台失败"));
        return false;
    }
    // Occupied and disabled desks are refused with their status text. Any other state, a paid desk
    // included (paidDeskOpens), may be opened.
    if (row->intFlag == DeskState::Occupied || row->intFlag == DeskState::Disabled)
        return refuse(
            {desk + QStringLiteral("号台处于") + row->strStatus + QStringLiteral("状态")});
    if (owner.m_observer)
        owner.m_observer("checked");

    OpenTableInput input;
    input.guestNumberText = QString::number(guests);
    input.servicerNoText = jobNo;
    input.startTime = nowText();
    OpenTableOptions options;
    options.machineNo = terminal;
    options.refuseOwnClaim = true;
    options.paidDeskOpens = true;
    options.now = now;
    DeskRow opened = *row;
    // A refusal here means another till took or opened the desk since the read.
    if (!OpenTable::open(db, opened, input, owner.m_machine, options).isEmpty())
        return refuseHeld(desk);
    reply({desk + QStringLiteral("号台原状态:") + row->strStatus, QStringLiteral("现在状态:占用"),
           QStringLiteral("开台成功")});
    status(QStringLiteral("收到消息:") + desk + QStringLiteral("开台"));
    // changedDesks tells the window which desk records to reload.
    outcome.changedDesks << desk;
    return true;
}

bool TerminalInterpreter::Run::KSDC()
{
    const QString desk = deskField();
    const std::optional<DeskRow> row = readDesk(db, desk);
    // The status is added before the checks, so a refused start still shows on the till.
    status(QStringLiteral("收到消息:") + desk + QStringLiteral("开始点菜"));
    if (!row) {
        reply(QStringLiteral("无此桌帐号 不能点菜"));
        return false;
    }
    if (row->intFlag != DeskState::Occupied) {
        reply(desk + QStringLiteral("号桌帐当前为") + row->strStatus
              + QStringLiteral("状态 无法开始点菜"));
        return false;
    }
    // Only a check: nothing is written.
    reply(QStringLiteral("1 开始点菜"));
    return true;
}

bool TerminalInterpreter::Run::XGTT()
{
    const QString desk = deskField();
    int guests = 0;
    // Unlike KT, the guest count is required here.
    if (!ParseTerminalCount(request.field(2, 9, 2), &guests))
        return refuse({});
    const QString jobNo = PadZerosLeft(request.field(2, 12, 5), 4);
    const std::optional<DeskRow> row = readDesk(db, desk);
    if (!row)
        return refuse({QStringLiteral("无此桌帐编号")});
    if (row->intFlag != DeskState::Occupied)
        return refuse({QStringLiteral("此桌帐不是开台状态")});
    if (!holdDesks({&*row}))
        return false;
    const QString name = OpenTable::servicerName(db, jobNo);
    BillOrdering::changeHeader(db, desk, row->strOddNumbers, guests, jobNo, name);
    // The log records the new guest count and servicer against the desk's current bill.
    log(QStringLiteral("修改台头"), *row, row->strOddNumbers, guests,
        jobNo + QLatin1Char('|') + name, row->strGuestInfo);
    reply({desk + QStringLiteral(" 台头已修改"), QStringLiteral("修改台头成功")});
    outcome.changedDesks << desk;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Change, merge, clear

bool TerminalInterpreter::Run::moveBill(DeskMoveMode mode)
{
    const bool merge = mode == DeskMoveMode::Merge;
    const QString source = deskField(1);
    const QString targetNo = deskField(9);
    // Merging a desk into itself is refused with only the failure word. A change to the same desk
    // fails the free-state check below.
    if (merge && source == targetNo)
        return refuse({});
    std::optional<DeskRow> from = readDesk(db, source);
    if (!from)
        return refuse({QStringLiteral("原台号不存在")});
    if (from->intFlag != DeskState::Occupied)
        return refuse({QStringLiteral("原桌帐不是开台状态")});
    std::optional<DeskRow> to = readDesk(db, targetNo);
    if (!to)
        return refuse({merge ? QStringLiteral("并到台号不存在") : QStringLiteral("新台号不存在")});
    // A merge needs an open target, and a change needs a free one.
    if (to->intFlag != (merge ? DeskState::Occupied : DeskState::Free))
        return refuse({merge ? QStringLiteral("并到桌帐不是开台状态")
                             : QStringLiteral("新桌帐不是空闲状态")});
    if (owner.m_observer)
        owner.m_observer("checked");

    DeskMoveOptions options;
    options.machineNo = terminal;
    options.refuseOwnClaim = true;
    options.billsAsRead = true;
    options.mergeUnderTargetHeader = true;
    const QString refusal = DeskMove(db, owner.m_machine).run(mode, *from, *to, now, options);
    if (!refusal.isEmpty()) {
        // What the checks above passed and the move refused was taken or changed since.
        using namespace DeskMoveText;
        // Refusals about the source name the source desk, and every other refusal names the
        // target.
        const bool sourceSide
            = refusal == sourceHeld || refusal == noSource || refusal == sourceNotOpen;
        return refuseHeld(sourceSide ? source : targetNo);
    }
    const QString word = merge ? QStringLiteral("并到") : QStringLiteral("转到");
    reply({source + QLatin1Char(' ') + word + QLatin1Char(' ') + targetNo,
           merge ? QStringLiteral("并台成功") : QStringLiteral("转台成功")});
    status(QStringLiteral("收到消息:") + source + word + targetNo);
    // Both desks change, so both records are reloaded.
    outcome.changedDesks << source << targetNo;
    return true;
}

bool TerminalInterpreter::Run::CT()
{
    const QString desk = deskField();
    const std::optional<DeskRow> row = readDesk(db, desk);
    if (!row) {
        reply(QStringLiteral("无此桌帐号 撤台失败"));
        return false;
    }
    // An open desk may be cleared only when it has no open lines. A paid desk may always be
    // cleared, and any other state is refused.
    if (row->intFlag == DeskState::Occupied) {
        if (!DeskRoom(db).deskHasNoOpenLines(desk))
            return refuse({desk + QStringLiteral("号有未结算账单")});
    } else if (row->intFlag != DeskState::Paid) {
        return refuse(
            {desk + QStringLiteral("号当前为") + row->strStatus + QStringLiteral("状态")});
    }
    if (!holdDesks({&*row}))
        return false;
    // A paid desk keeps its last bill's header until the next open; one opened and never
    // ordered gives its unused bill number back.
    DeskClearing how;
    how.machineNo = terminal;
    how.keepBillHeader = true;
    how.givesBackBill = true;
    how.machine = owner.m_machine;
    DeskRow cleared = *row;
    // A refusal from clearDesk is answered as if the desk were held.
    if (!DispatchRules(db).clearDesk(&cleared, how).isEmpty())
        return refuseHeld(desk);
    reply(desk + QStringLiteral("号清台成功"));
    status(QStringLiteral("收到消息:") + desk + QStringLiteral("撤台"));
    outcome.changedDesks << desk;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Ordering

namespace {

bool allDigits(const QString &text)
{
    // An empty text counts as all digits, so callers that need content check for emptiness first.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The complete groups of three characters that may be codes (kw.SerialNumber).
void addCodes(const QString &codes, QStringList *numbers)
{
    // A trailing group shorter than three characters is ignored, and repeated groups are kept
    // once, so "001002001" adds "001" and "002".
    for (int i = 0; i + 3 <= codes.size(); i += 3) {
        const QString group = codes.mid(i, 3);
        if (group >= QLatin1String("000") && group <= QLatin1String("999")
            && !numbers->contains(group))
            *numbers << group;
    }
}

} // namespace

QString TerminalInterpreter::Run::remarkText(const QString &remark, const OrderBatch &batch) const
{
    // A remark with any non-digit is used as written. A digit remark becomes the names of its
    // known codes, each with a space before it, and unknown codes drop out.
    if (remark.isEmpty() || !allDigits(remark))
        return remark;
    QString text;
    for (int i = 0; i + 3 <= remark.size(); i += 3) {
        const auto it = batch.codes.constFind(remark.mid(i, 3));
        if (it != batch.codes.constEnd())
            text += QLatin1Char(' ') + it->first;
    }
    return text;
}

TerminalInterpreter::Run::DishField TerminalInterpreter::Run::dishField(int n) const
{
    // The dish number is five characters at 9, padded to five. The quantity is four at 15, the
    // flavour codes twelve at 20, the set number two at 33 and the serve mark one at 36.
    return {PadZerosLeft(request.field(n, 9, 5), 5), request.field(n, 15, 4),
            request.field(n, 20, 12).trimmed(), request.field(n, 33, 2).trimmed(),
            request.field(n, 36, 1)};
}

// Two statements whatever the number of lines: the dishes with the bill, and the codes of the
// flavours and the remark when there are any.
void TerminalInterpreter::Run::readOrder(const QString &bill, const QString &remarkCodes,
                                         OrderBatch &batch)
{
    QStringList dishes;
    QStringList numbers;
    if (allDigits(remarkCodes))
        addCodes(remarkCodes, &numbers);
    for (int n = 3; n <= request.lineCount(); ++n) {
        const DishField field = dishField(n);
        double quantity = 0;
        // Lines without a positive quantity are left out of the read; orderLine answers them as
        // unknown dishes.
        if (!ParseTerminalNumber(field.quantityText, &quantity) || !(quantity > 0))
            continue;
        if (!dishes.contains(field.dishNo))
            dishes << field.dishNo;
        addCodes(field.flavours, &numbers);
    }
    QVariantList promotionValues;
    // The promotion condition is built for the same dishes and time and passed into the dish
    // query.
    const QString promotion = TimedPromotion::besideSql(dishes, now, &promotionValues);
    SaleOrdering::findDishesOnBill(batch.dishes, bill, dishes, now.date(), promotion,
                                   promotionValues);
    // The bill's state so far is taken from the same query that found the dishes.
    batch.soFar = SaleOrdering::billSoFar(batch.dishes);
    if (numbers.isEmpty())
        return;
    // One placeholder per code, so three codes give "in (?,?,?)".
    db.select(QStringLiteral("select SerialNumber, Names, AddPrice from kw where SerialNumber in (")
                  + QStringLiteral("?,").repeated(numbers.size()).chopped(1) + QLatin1Char(')'),
              QVariantList(numbers.begin(), numbers.end()), [&](QSqlQuery &q) {
                  while (q.next()) {
                      const QString number = q.value(0).toString();
                      // Only the first row of each code is kept.
                      if (!batch.codes.contains(number))
                          batch.codes.insert(
                              number, {q.value(1).toString(), Money::fromVariant(q.value(2))});
                  }
              });
}

void TerminalInterpreter::Run::writeLines(OrderBatch &batch)
{
    // The gathered lines are appended together and then cleared, so the next call writes only
    // lines gathered after this one.
    SaleOrdering::appendDishes(db, batch.lines, batch.soFar, now.date());
    batch.written += batch.lines.size();
    batch.lines.clear();
}

bool TerminalInterpreter::Run::DC()
{
    // With fewer than three lines the order carries no dishes. The false return stores nothing,
    // and no failure word is added.
    if (request.lineCount() < 3) {
        reply({QStringLiteral("点菜成功"), QStringLiteral("无点菜明细")});
        return false;
    }
    const QString desk = deskField();
    const std::optional<DeskRow> row = openDesk(desk);
    if (!row)
        return false;
    if (owner.m_observer)
        owner.m_observer("checked");
    // Held by the order's transaction alone: the desk is free of it when the order commits.
    if (!DeskClaims::holdFree(db, *row))
        return refuseHeld(desk, QStringLiteral("不能点菜下单"));
    if (owner.m_observer)
        owner.m_observer("held");

    // The bill number is built from the serial and the water number.
    const QString bill = BillNumber(row->strSerialNumber, row->intWaterNo);
    const QString line2 = request.line(2);
    const QString remarkCodes
        = line2.size() > 24 ? line2.mid(15, line2.size() - 24).trimmed() : QString();
    OrderBatch batch(db);
    readOrder(bill, remarkCodes, batch);
    const QString remark = remarkText(remarkCodes, batch);
    reply({QStringLiteral("点菜成功 ") + desk + QStringLiteral("台"),
           QStringLiteral("--已经发送菜品明细--")});
    OrderLineContext order = lineContext(*row, bill);
    order.flag = orderedFlag;
    // The order round follows the BillRound read along with the dishes.
    order.orderTimes
        = BillOrdering::orderTimesAfter(batch.dishes.value(QStringLiteral("BillRound")));
    order.orderTime = nowText();
    order.now = now;
    order.orderMachine = terminal;
    order.orderName = orderName();
    // The batch key joins the desk, the water number and the time to the millisecond; desk 0012
    // with water number 3 gives "00123" followed by seventeen time digits.
    order.batch = desk + QString::number(row->intWaterNo)
        + now.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    SetMealState set;
    for (int n = 3; n <= request.lineCount(); ++n)
        orderLine(n, order, remark, set, batch);
    // Lines still gathered after the last dish line are written here.
    writeLines(batch);
    // The count covers every dish line sent, including those answered as unknown or sold out.
    reply(QStringLiteral("点菜条目数:") + QString::number(request.lineCount() - 2));
    // batch.written includes the set headers.
    printOrder(bill, desk, order.batch, batch.written);
    outcome.changedDesks << desk;
    return true;
}

QString TerminalInterpreter::Run::flavourText(const QString &codes, const OrderBatch &batch,
                                              Money *surcharge) const
{
    // Complete groups of three characters, the rest as it came.
    QString text;
    int i = 0;
    // A known code adds its name, with a space before it, and its surcharge. An unknown group
    // stays as it came, so "001xy" with 001 known as A gives " Axy" and adds A's surcharge.
    for (; i + 3 <= codes.size(); i += 3) {
        const QString group = codes.mid(i, 3);
        const auto it = batch.codes.constFind(group);
        if (it == batch.codes.constEnd()) {
            text += group;
            continue;
        }
        text += QLatin1Char(' ') + it->first;
        *surcharge += it->second;
    }
    return text + codes.mid(i);
}

void TerminalInterpreter::Run::orderLine(int n, const OrderLineContext &order,
                                         const QString &remark, SetMealState &set,
                                         OrderBatch &batch)
{
    const DishField field = dishField(n);
    const QString &dishNo = field.dishNo;
    const QString &setNo = field.setNo;
    OrderLineContext context = order;
    // A serve mark of "1" or "2" picks its mark; any other value means normal.
    context.serviceMark = field.serve == QLatin1String("1") ? QStringLiteral("等叫")
        : field.serve == QLatin1String("2")                 ? QStringLiteral("已上")
                                                            : QStringLiteral("正常");
    double quantity = 0;
    // A quantity that does not parse or is not positive answers the dish as unknown, just as
    // readOrder skips it.
    if (!ParseTerminalNumber(field.quantityText, &quantity) || !(quantity > 0)) {
        reply(dishNo + QStringLiteral(" 无此菜品号"));
        return;
    }

    // A new set header starts only when the set number changes; following lines of the same set
    // reuse its key.
    if (!setNo.isEmpty() && setNo != set.number) {
        // The lines before the set go first: its key must differ from theirs, its header
        // follows them.
        writeLines(batch);
        set.number = setNo;
        set.contents = 0;
        set.key = SaleOrdering::newSetKey(db, context.oddNumbers, now);
        Query tc(db);
        SaleOrdering::findSetMeal(tc, setNo);
        // The header is written only when exactly one set meal matches.
        if (tc.recordCount() == 1) {
            const QVariant perSet = db.scalar(
                QStringLiteral("select Number from tcnr where PackageNo=? and ProductNo=?"),
                {setNo, dishNo});
            const double per = perSet.isValid() ? perSet.toDouble() : 0.0;
            // The number of sets is the ordered quantity divided by this dish's quantity per set,
            // so 4 of a dish counted 2 per set gives 2 sets. With no tcnr row it is the quantity
            // itself.
            const double sets = per > 0 ? quantity / per : quantity;
            const OrderOutcome header
                = SaleOrdering::appendSetHeader(db, context, tc, sets, set.key);
            if (header.ok()) {
                reply(PadToByteWidth(tc.asString(QStringLiteral("PackageName")), 14)
                      + PadToByteWidth(QuantityText(sets), 4)
                      + PadToByteWidth(QStringLiteral("套"), 2));
                ++batch.written;
                // The header moves the bill's serial and totals on, so the lines after it continue
                // from them.
                batch.soFar.serial = header.serial;
                batch.soFar.open = ReadBillTotals(db, context.oddNumbers);
            } else {
                reply(header.refusal);
            }
        }
    }

    Query &sp = batch.dishes;
    // A dish missing from the read, or one whose DishFound is null, is answered as unknown.
    if (!sp.locate(QStringLiteral("ProductNo"), dishNo)
        || sp.value(QStringLiteral("DishFound")).isNull()) {
        reply(dishNo + QStringLiteral(" 无此菜品号"));
        return;
    }
    // A sold-out dish still counts in its set below; a price that is no number does not.
    Money price;
    const QString refusal = SaleOrdering::checkDish(sp, true, &price);
    const bool soldOut = refusal == SoldOut::refusal;
    if (!refusal.isEmpty() && !soldOut) {
        reply(refusal);
        return;
    }
    const QString productName = sp.asString(QStringLiteral("ProductName"));
    DishLineDetail detail;
    detail.flavor = flavourText(field.flavours, batch, &detail.surcharge);
    detail.orderRemarks = remark;
    LineMoney money = LineMoney::newLine(price, quantity).withSurcharge(detail.surcharge);
    if (const std::optional<TimedPromotion> promotion = TimedPromotion::fromBeside(sp))
        money = promotion->appliedTo(money);

    if (!setNo.isEmpty()) {
        ++set.contents;
        // The set closes after as many content lines as it has selectable items; with 3
        // selectable, the third line clears set.number, so the next line with that number starts a
        // new set.
        const int selectable = db.scalar(QStringLiteral("select count(*) from tcnr where "
                                                        "PackageNo=? and SelectedFlag='1'"),
                                         {setNo})
                                   .toInt();
        if (set.contents >= selectable)
            set.number.clear();
        detail.setMark = SaleOrdering::contentMark(setNo, QString(), set.key);
        // A set's content keeps its price only as AfterDiscountPrice, and all of its amounts are
        // set to zero.
        money.AfterDiscountPrice = money.Price;
        money.Price = money.Money = money.PaidIn = Money();
        money.DiscountMoney = money.DiscountYHMoney = Money();
        money.bf3 = Money();
    }

    // A sold-out content has already been counted in set.contents above, but no line is gathered
    // for it.
    if (soldOut) {
        reply(PadToByteWidth(productName, 14) + QStringLiteral("--已经估清"));
        return;
    }
    batch.lines << SaleOrdering::dishLine(context, sp, money, detail);
    reply(PadToByteWidth(setNo.isEmpty() ? productName : productName + SaleLineText::setContentMark,
                         14)
          + field.quantityText + PadToByteWidth(sp.asString(QStringLiteral("Unit")), 2));
}

bool TerminalInterpreter::Run::TC()
{
    // The servicer's right is checked before any of the request's fields.
    if (!servicerRight(QStringLiteral("RetreatFood"))) {
        reply({QStringLiteral("退菜未完成"), QStringLiteral("当前登录服务员无退菜权限")});
        return false;
    }
    if (request.lineCount() < 2) {
        reply({QStringLiteral("退菜完成"), QStringLiteral("无退菜明细")});
        return false;
    }
    const QString desk = deskField();
    // The dish number comes from ten characters at 8, padded to five. The quantity is four
    // characters at 18, and the reason code runs from 26 to the end.
    const QString dishNo = PadZerosLeft(request.field(2, 8, 10), 5);
    const QString quantityText = request.field(2, 18, 4);
    const QString reasonCode = request.fieldToEnd(2, 26).trimmed();
    if (quantityText.trimmed().isEmpty()) {
        reply({QStringLiteral("退菜不成功"), QStringLiteral("请输入退菜数量")});
        return false;
    }
    double quantity = 0;
    if (!ParseTerminalNumber(quantityText, &quantity) || !(quantity > 0))
        return refuse({});
    const std::optional<DeskRow> row = openDesk(desk);
    if (!row)
        return false;
    if (!holdDesks({&*row}, QStringLiteral("不能退菜")))
        return false;
    const QString bill = BillNumber(row->strSerialNumber, row->intWaterNo);
    DishReturn back;
    back.productNo = dishNo;
    back.quantity = quantity;
    back.reason = LineReturns::reasonOf(db, reasonCode);
    back.context = lineContext(*row, bill);
    back.context.flag = SaleLineText::returned;
    back.context.serviceMark = QStringLiteral("正常");
    back.context.orderMachine = terminal;
    back.context.orderName = orderName();
    // The order round is read again from the bill.
    back.context.orderTimes = BillOrdering::nextOrderTimes(db, bill);
    back.context.orderTime = nowText();
    back.context.now = now;
    back.context.batch
        = desk + QString::number(row->intWaterNo) + now.toString(QStringLiteral("yyyyMMddhhmmss"));
    const DishReturnOutcome returned = LineReturns::returnDish(db, back);
    switch (returned.refusal) {
    case DishReturnOutcome::Refusal::TooMany:
        return refuse(
            {QStringLiteral("此菜品点菜数量小于退菜数量或已经添加口味金额,请到吧台退菜！")});
    case DishReturnOutcome::Refusal::NoDish:
        return refuse({dishNo + QStringLiteral(" 无此菜品号")});
    case DishReturnOutcome::Refusal::None:
        break;
    }
    reply({QStringLiteral("退菜完成 ") + desk + QStringLiteral("台"),
           QStringLiteral("--已经发送退菜明细--"),
           returned.productName + QStringLiteral(" 数量:") + quantityText});
    printOrder(bill, desk, back.context.batch);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rush, pre-bill, serve marks

bool TerminalInterpreter::Run::rush(bool oneDish)
{
    const std::optional<DeskRow> row = openDesk(deskField());
    if (!row)
        return false;
    // Tickets are printed only when kitchen printing is on; the terminal is told of success either
    // way.
    if (GintXtcsIsKitchenPrint == 1) {
        if (oneDish)
            KitchenTickets::rushDish(row->strOddNumbers, PadZerosLeft(request.field(2, 9, 5), 5));
        else
            KitchenTickets::rush(row->strOddNumbers);
    }
    reply(QStringLiteral("催菜成功"));
    return true;
}

bool TerminalInterpreter::Run::preBill()
{
    if (!servicerRight(QStringLiteral("PrintBill"))) {
        reply({QStringLiteral("打印未完成"), QStringLiteral("当前登录服务员无打印权限")});
        return false;
    }
    const QString desk = deskField();
    const std::optional<DeskRow> row = openDesk(desk);
    if (!row)
        return false;
    BillSlips::preBill(row->strOddNumbers, desk, std::nullopt, GintXtcsAccurate,
                       GintXtcsCalculationMethod);
    reply(desk + QStringLiteral("号台账单打印成功"));
    return true;
}

bool TerminalInterpreter::Run::GT()
{
    const std::optional<DeskRow> row = openDesk(deskField());
    if (!row)
        return false;
    // Only open lines of the bill for that dish with Remarks '1' are marked as served. No match
    // still answers success.
    db.exec(QStringLiteral("update xsmx set ServiceMark=? where ") + BillLines::openSql()
                + QStringLiteral(" and ProductNo=? and Remarks='1'"),
            {QStringLiteral("已上"), row->strOddNumbers, PadZerosLeft(request.field(2, 9, 5), 5)});
    reply(QStringLiteral("勾挑成功"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool TerminalInterpreter::Run::ZDCX()
{
    const QString desk = deskField();
    const std::optional<DeskRow> row = openDesk(desk);
    if (!row)
        return false;
    reply({desk + QStringLiteral("号台点菜单"), separatorLine});
    const PanelSelection lines = BillOrdering::billLines(desk, row->strOddNumbers);
    Query q(db);
    q.setSql(lines.sql, lines.values);
    q.open();
    // Summed line by line: a sum beyond the money range fails the command.
    Money sum;
    for (q.first(); !q.eof(); q.next()) {
        reply(q.asString(QStringLiteral("ProductName")) + QLatin1Char(' ')
              + QuantityText(q.asFloat(QStringLiteral("Number")))
              + q.asString(QStringLiteral("Unit")));
        sum += q.asMoney(QStringLiteral("PaidIn"));
    }
    // The sum is shown with two decimals.
    reply(QStringLiteral("消费金额:") + sum.toString(2));
    return true;
}

bool TerminalInterpreter::Run::KXHZ()
{
    reply({QStringLiteral("空闲餐台查询"), separatorLine,
           QStringLiteral("空闲餐台总数:")
               + QString::number(DeskRoom(db).desksWithFlag(DeskState::Free).size())});
    return true;
}

bool TerminalInterpreter::Run::LBKX()
{
    reply({QStringLiteral("空闲餐台分类查询"), separatorLine});
    // std::map keeps the classes sorted by name, so the reply lists them in that order.
    std::map<QString, int> perClass;
    for (const DeskListing &free : DeskRoom(db).desksWithFlag(DeskState::Free, DeskRows::Whole))
        ++perClass[free.desk.strClass];
    for (const auto &[deskClass, count] : perClass)
        reply(deskClass + QStringLiteral("空闲数:") + QString::number(count));
    return true;
}

bool TerminalInterpreter::Run::THKX()
{
    const QString desk = deskField();
    reply({QStringLiteral("餐台状态查询"), separatorLine});
    const std::optional<DeskRow> row = readDesk(db, desk);
    // Any desk state is reported; only a missing desk is refused.
    if (!row)
        return refuse({desk + QStringLiteral(" 无此台号"), QStringLiteral("请确认台号后重新发送")});
    reply(desk + QStringLiteral("号餐台状态:") + row->strStatus);
    return true;
}

bool TerminalInterpreter::Run::YDHZ()
{
    reply({QStringLiteral("预订信息查询"), separatorLine});
    for (const DeskListing &reserved :
         DeskRoom(db).desksWithFlag(DeskState::Reserved, DeskRows::Whole))
        reply(reserved.desk.strSerialNumber + QLatin1Char(':') + reserved.desk.strGuestInfo);
    return true;
}

bool TerminalInterpreter::Run::THYD()
{
    const QString desk = deskField();
    reply({QStringLiteral("桌帐预订信息"), separatorLine});
    const std::optional<DeskRow> row = readDesk(db, desk);
    // A missing desk gets these lines written out in full, not the command's failure word from
    // commands().
    if (!row) {
        reply({desk + QStringLiteral(" 无此台号"), QStringLiteral("请确认台号后重新发送"),
               QStringLiteral("餐台状态失败")});
        return false;
    }
    if (row->intFlag != DeskState::Reserved)
        reply(desk + QStringLiteral(" 没有预订"));
    else
        reply(desk + QStringLiteral("号预订信息:") + row->strGuestInfo);
    return true;
}

bool TerminalInterpreter::Run::CKTZ()
{
    reply(QStringLiteral("后台通知"));
    bool any = false;
    // Notices from the start of today onwards, oldest first, with zj breaking ties.
    db.select(QStringLiteral("select DateTime, NoticeContent from tz where DateTime>=? order by "
                             "DateTime, zj"),
              {now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")},
              [&](QSqlQuery &q) {
                  while (q.next()) {
                      any = true;
                      outcome.reply
                          << q.value(0).toString() + QStringLiteral(" | ") + q.value(1).toString();
                  }
              });
    // With no notice, a fixed line takes the place of the list.
    if (!any)
        reply(QStringLiteral("今日没有通知内容！"));
    return true;
}
