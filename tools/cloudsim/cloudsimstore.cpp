/*
 * Answers the till's cloud operations from a sample store: configuration replies come from JSON
 * fixture files, while member cards, uploaded bills, registered machines, cashier passwords and
 * the business mode live in a SQLite file under the data folder. open() must run first to create
 * the tables and seed the members. answer() then routes each operation name to one handler, which
 * opens a Database through db() and returns a compact JSON text with message, result and data.
 * Member rows travel as lists of texts in memberColumns() order, so the seeder, the queries and
 * the updates all share the same positions (4 balance, 5 points).
 */
#include "cloudsimstore.h"

#include "cloudsimbills.h"

#include <platform/db/dbtransaction.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Message of success replies to queries, also sent with empty data when a member query names no
// key or no fixture file exists.
const QString kQueryOk = QStringLiteral("查询成功");
// The store's default business mode as the till last saved it ("wmms": 0 dine-in, 1 fast
// food), and its place in the systemInfo row (xtcs.TakeawayMode).
const QString kBusinessMode = QStringLiteral("wmms");
constexpr int kTakeawayModePosition = 11;

// Local time in the pattern CloudSimBillRecord::receivedAt documents; it fills lastChange,
// vipLog.at and bills.at.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Builds the platform's reply envelope; data defaults to an empty array, so a refusal still
// carries "data":[].
QString reply(const QString &result, const QString &message, const QJsonArray &data = {})
{
    QJsonObject o;
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("result"), result);
    o.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Result "0" marks success; refused() sends "1", and storeLogin sends "3" itself for a machine
// number that is already taken.
QString ok(const QString &message, const QJsonArray &data = {})
{
    return reply(QStringLiteral("0"), message, data);
}

QString refused(const QString &message)
{
    return reply(QStringLiteral("1"), message);
}

// A null QString binds as SQL NULL; the platform keeps empty fields as empty texts.
QVariant text(const QString &value)
{
    // Turns a null text into an empty one, so columns declared not null default '' never receive
    // NULL.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString money(Money amount)
{
    // Amounts are stored as texts, written by Money::toString with two decimals asked for.
    return amount.toString(2);
}

// A stored or sent amount; what is no number stays unread.
std::optional<Money> amountOf(const QString &text)
{
    // Blank or whitespace-only text counts as zero rather than as unreadable; any other text is
    // left to Money::fromText.
    return text.trimmed().isEmpty() ? Money() : Money::fromText(text);
}

// Positions of the member record the platform sends as numbers; the rest are texts.
bool isNumericMemberPosition(int p)
{
    // Positions index memberColumns(): 4 and 5 are surplusMoney and surplusCredists, 6 and 7
    // limitTime and passwordLimit, 12 discountRate, 14 creditsRate, 16 usetimeCard and 17 useTime.
    switch (p) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 12:
    case 14:
    case 16:
    case 17:
        return true;
    default:
        return false;
    }
}

QJsonArray memberJson(const QStringList &values)
{
    QJsonArray row;
    for (int p = 0; p < values.size(); ++p) {
        if (isNumericMemberPosition(p))
            row.append(values.at(p).toDouble());
        else
            row.append(values.at(p));
    }
    return row;
}

QString columnList()
{
    // Joined in memberColumns() order; every select and insert relies on this order to line values
    // up with positions.
    return CloudSimStore::memberColumns().join(QLatin1Char(','));
}

QVector<QStringList> selectMembers(Database db, const QString &where, const QVariantList &values)
{
    // where is a fixed fragment chosen by the callers with ? placeholders, and values bind to them
    // in order; ordering by vipNo returns several hits in a stable order.
    DbRows q = db.rows(QStringLiteral("select ") + columnList() + QStringLiteral(" from vip where ")
                           + where + QStringLiteral(" order by vipNo"),
                       values);
    QVector<QStringList> rows;
    const int columns = CloudSimStore::memberColumns().size();
    while (q.next()) {
        QStringList row;
        // Every column is read back as text, so each row has exactly memberColumns().size()
        // entries.
        for (int c = 0; c < columns; ++c)
            row << q.value(c).toString();
        rows << row;
    }
    return rows;
}

QJsonObject readJsonObject(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file, or one not holding an object, yields an empty object, so every
    // field read from it is an empty string.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// Only keeps the two folders; nothing on disk is created until open().
CloudSimStore::CloudSimStore(const QString &dataDir, const QString &fixturesDir)
    : m_dataDir(dataDir)
    , m_fixturesDir(fixturesDir)
{ }

const QVector<CloudSimOperation> &CloudSimStore::operations()
{
    // Built once on first use and kept for the program's life, so the pointers findOperation
    // returns stay valid.
    static const QVector<CloudSimOperation> list = [] {
        const QString zz = QStringLiteral("configzzService");
        const QString dl = QStringLiteral("configdlService");
        const QString ry = QStringLiteral("configryService");
        const QString sy = QStringLiteral("configsyService");
        const QString op = QStringLiteral("appOperateService");
        const QString vip = QStringLiteral("vipInfoService");
        const QString bills = QStringLiteral("bussinessDataService");
        return QVector<CloudSimOperation> {
            {QStringLiteral("storeDetailData"), bills, 4},
            {QStringLiteral("storePayData"), bills, 3},
            {QStringLiteral("storeDetailDataDelete"), bills, 3},
            {QStringLiteral("storePayDataDelete"), bills, 3},
            {QStringLiteral("zzflConfig"), zz, 4},
            {QStringLiteral("zzdyjConfig"), zz, 4},
            {QStringLiteral("dyjConfig"), zz, 4},
            {QStringLiteral("ywyConfig"), ry, 4},
            {QStringLiteral("zzglConfig"), zz, 4},
            {QStringLiteral("tclyConfig"), sy, 4},
            {QStringLiteral("tcConfig"), dl, 4},
            {QStringLiteral("tcnrConfig"), dl, 4},
            {QStringLiteral("skyConfig"), ry, 4},
            {QStringLiteral("kwConfig"), dl, 4},
            {QStringLiteral("jsxmConfig"), sy, 4},
            {QStringLiteral("fwyConfig"), ry, 4},
            {QStringLiteral("spConfig"), dl, 4},
            {QStringLiteral("dlConfig"), dl, 4},
            {QStringLiteral("unitConfig"), QStringLiteral("baseInfoService"), 4},
            {QStringLiteral("czspConfig"), dl, 4},
            {QStringLiteral("queryOnevipMember"), vip, 6},
            {QStringLiteral("queryOnevipMemberNew"), vip, 7},
            {QStringLiteral("queryAllVipType"), vip, 4},
            {QStringLiteral("fkfsConfig"), sy, 4},
            {QStringLiteral("systemInfo"), op, 4},
            {QStringLiteral("workstationInfo"), op, 4},
            {QStringLiteral("ordermachineInfo"), op, 4},
            {QStringLiteral("queryAllUser"), QStringLiteral("appService"), 4},
            {QStringLiteral("vipMemberRestore"), vip, 10},
            {QStringLiteral("updateVipMemberState"), vip, 6},
            {QStringLiteral("vipConsume"), vip, 9},
            {QStringLiteral("vipMemberRechargeAndDonate"), vip, 14},
            {QStringLiteral("connect"), QStringLiteral("sqlConnection"), 4},
            {QStringLiteral("storeLogin"), QStringLiteral("storeService"), 7},
            {QStringLiteral("OneVipMemberCardAdd"), vip, 37},
            {QStringLiteral("changeCardNo"), vip, 7},
            {QStringLiteral("lossCardNo"), vip, 8},
            {QStringLiteral("Refund"), vip, 7},
            {QStringLiteral("resetPassWD"), ry, 7},
            {QStringLiteral("alterSystemParameter"), op, 5},
        };
    }();
    return list;
}

const CloudSimOperation *CloudSimStore::findOperation(const QString &name)
{
    // Linear search by exact, case-sensitive name; nullptr for operations the list does not hold.
    for (const CloudSimOperation &op : operations()) {
        if (op.name == name)
            return &op;
    }
    return nullptr;
}

const QStringList &CloudSimStore::memberColumns()
{
    // 35 names split on single spaces; this order is both the vip table's column order and the
    // position order of member arrays, and the last one, lastChange, is filled by the store rather
    // than by the till.
    static const QStringList list
        = QString::fromLatin1(
              "vipNo cardNo vipname sex surplusMoney surplusCredists limitTime passwordLimit "
              "Password "
              "typeName valueCard discountCard discountRate creditsCard creditsRate usetimeCard "
              "useTime valid state validUntil identityNo address phone mobile birthday hobby "
              "operatePerson vipPrice salesmanNo salesmanName birthDate openTime openStore remark "
              "lastChange")
              .split(QLatin1Char(' '));
    return list;
}

QString CloudSimStore::databasePath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("cloudsim.db"));
}

void CloudSimStore::open()
{
    // mkpath creates the data folder and any missing parents, so the SQLite file can be created
    // inside it.
    QDir().mkpath(m_dataDir);
    Database d = db();
    QStringList memberDefs;
    // Every member column is text defaulting to empty, so amounts are kept as texts and parsed
    // when used.
    for (const QString &c : memberColumns())
        memberDefs << c + QStringLiteral(" text not null default ''");
    d.exec(QStringLiteral("create table if not exists vip (") + memberDefs.join(QLatin1Char(','))
           + QStringLiteral(", primary key (vipNo))"));
    d.exec(QStringLiteral("create table if not exists vipLog (id integer primary key, "
                          "operation text, vipNo text, cardNo text, detail text, at text)"));
    d.exec(QStringLiteral("create table if not exists bills (id integer primary key, "
                          "operation text, appName text, detail text, payments text, at text)"));
    // CloudSimBills adds its own tables to the same file.
    CloudSimBills::createTables(d);
    d.exec(QStringLiteral("create table if not exists machines (machineNo text primary key, "
                          "machineId text)"));
    d.exec(QStringLiteral("create table if not exists cashiers (cashierNo text primary key, "
                          "pwd text)"));
    d.exec(QStringLiteral("create table if not exists parameters (name text primary key, "
                          "value text)"));

    // Seeds only an empty member table, so members changed by earlier runs survive a restart.
    if (d.scalar(QStringLiteral("select count(*) from vip")).toInt() > 0)
        return;
    QFile f(QDir(m_fixturesDir).filePath(QStringLiteral("members.json")));
    // Without members.json the member table stays empty and open() still returns normally.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    // All seed rows are inserted inside one transaction, committed after the last row.
    DbTransaction tx(d);
    for (const QJsonValue &row : rows) {
        QVariantList values;
        const QJsonArray a = row.toArray();
        // Each fixture row fills exactly the 35 columns: values past the array's end read as
        // undefined and become empty texts, extra values are ignored, and numbers become their
        // text form.
        for (int p = 0; p < memberColumns().size(); ++p)
            values << text(a.at(p).toVariant().toString());
        d.exec(QStringLiteral("insert into vip (") + columnList() + QStringLiteral(") values (")
                   + sqlPlaceholders(values.size()) + QStringLiteral(")"),
               values);
    }
    tx.commit();
}

QString CloudSimStore::answer(const QString &operation, const QStringList &v,
                              const CloudSimBillFault &billFault)
{
    // Exact names are tested before the "store" prefix check because storeLogin also starts with
    // "store"; the four bill operations share that prefix.
    if (operation == QLatin1String("connect"))
        return ok(QStringLiteral("connected"));
    if (operation == QLatin1String("storeLogin"))
        return storeLogin(v);
    if (operation == QLatin1String("queryOnevipMember"))
        return memberQuery(v.value(4), v.value(5), QString());
    if (operation == QLatin1String("queryOnevipMemberNew"))
        return memberQuery(v.value(4), v.value(5), v.value(6));
    if (operation.startsWith(QLatin1String("store")))
        return recordBill(operation, v, billFault);
    if (operation == QLatin1String("resetPassWD"))
        return resetPassword(v);
    if (operation == QLatin1String("alterSystemParameter"))
        return alterSystemParameter(v.value(4));
    // The remaining vipInfoService operations change a member; queryAllVipType only reads, so it
    // falls through to its fixture like any configuration operation.
    const CloudSimOperation *op = findOperation(operation);
    if (op && op->service == QLatin1String("vipInfoService")
        && operation != QLatin1String("queryAllVipType"))
        return memberOperation(operation, v);
    if (operation == QLatin1String("systemInfo"))
        return systemInfoReply();
    // Unknown operation names also end here and get their fixture if one exists, otherwise an
    // empty success.
    return configReply(operation);
}

QString CloudSimStore::alterSystemParameter(const QString &mode)
{
    // Only the two modes are stored; anything else, an empty value included, is refused before the
    // database is touched.
    if (mode != QLatin1String("0") && mode != QLatin1String("1"))
        return refused(QStringLiteral("unknown business mode: ") + mode);
    Database d = db();
    DbTransaction tx(d);
    // Delete then insert inside one transaction keeps a single row per parameter name.
    d.exec(QStringLiteral("delete from parameters where name=?"), {kBusinessMode});
    d.exec(QStringLiteral("insert into parameters (name, value) values (?, ?)"),
           {kBusinessMode, mode});
    tx.commit();
    return ok(QStringLiteral("saved"));
}

QString CloudSimStore::systemInfoReply() const
{
    // With no stored mode the fixture reply goes out unchanged, as it also does when the fixture
    // is not a success reply.
    const QString fixture = configReply(QStringLiteral("systemInfo"));
    const QVariant mode
        = db().scalar(QStringLiteral("select value from parameters where name=?"), {kBusinessMode});
    if (!mode.isValid())
        return fixture;
    QJsonObject reply = QJsonDocument::fromJson(fixture.toUtf8()).object();
    if (reply.value(QStringLiteral("result")).toString() != QLatin1String("0"))
        return fixture;
    QJsonArray rows;
    // Each row gets the stored mode as a number at position 11; rows of 11 values or fewer pass
    // through. Example: a stored "1" turns a row whose twelfth value is 0 into one with 1 there.
    for (const QJsonValue &value : reply.value(QStringLiteral("data")).toArray()) {
        QJsonArray row = value.toArray();
        if (row.size() > kTakeawayModePosition)
            row[kTakeawayModePosition] = mode.toInt();
        rows.append(row);
    }
    reply.insert(QStringLiteral("data"), rows);
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

QString CloudSimStore::configReply(const QString &operation) const
{
    // The fixture file is named after the operation, for example tcConfig.json.
    QFile f(QDir(m_fixturesDir).filePath(operation + QStringLiteral(".json")));
    if (!f.open(QIODevice::ReadOnly))
        return ok(kQueryOk); // a store without rows of this kind
    const QString text = QString::fromUtf8(f.readAll()).trimmed();
    // An array file is spliced unparsed into the envelope as data; any other text, an object
    // included, is returned as stored after trimming.
    if (text.startsWith(QLatin1Char('[')))
        return QStringLiteral("{\"message\":\"%1\",\"result\":\"0\",\"data\":%2}")
            .arg(kQueryOk, text);
    return text;
}

QString CloudSimStore::storeLogin(const QStringList &v)
{
    // store.json is read again on every login, so edits take effect without a restart.
    const QJsonObject store
        = readJsonObject(QDir(m_fixturesDir).filePath(QStringLiteral("store.json")));
    auto field = [&store](const char *name) { return store.value(QLatin1String(name)).toString(); };
    // Positions: 0 application name, 1 password, 2 store code (trimmed), 5 machine number
    // (trimmed), 6 machine id.
    if (v.value(0) != field("appName") || v.value(1) != field("appPwd"))
        return refused(QStringLiteral("wrong application name or password"));
    if (v.value(2).trimmed() != field("storeCode"))
        return refused(QStringLiteral("unknown store code"));

    const QString machineNo = v.value(5).trimmed();
    const QString machineId = v.value(6);
    Database d = db();
    const QVariant known
        = d.scalar(QStringLiteral("select machineId from machines where machineNo=?"), {machineNo});
    // A machine number is bound to the first machine id that logs in with it; a later login with
    // that number and another id gets result "3", while the same id may log in again.
    if (known.isValid() && known.toString() != machineId)
        return reply(QStringLiteral("3"),
                     QStringLiteral("machine number %1 is used by another till").arg(machineNo));
    if (!known.isValid())
        d.exec(QStringLiteral("insert into machines (machineNo, machineId) values (?, ?)"),
               {machineNo, machineId});
    // data is one flat array of five values, ending with the machine number.
    return ok(QStringLiteral("login ok"),
              QJsonArray {field("storeName"), field("storeAlias"), field("storeCode"),
                          field("enterpriseNo"), machineNo});
}

QString CloudSimStore::memberQuery(const QString &cardNo, const QString &vipNo,
                                   const QString &personId)
{
    QString where;
    QVariantList values;
    // The card number is used first, then the member number, then the identity number; with none
    // given the reply is an empty success.
    if (!cardNo.isEmpty()) {
        where = QStringLiteral("cardNo=?");
        values << cardNo;
    } else if (!vipNo.isEmpty()) {
        where = QStringLiteral("vipNo=?");
        values << vipNo;
    } else if (!personId.isEmpty()) {
        where = QStringLiteral("identityNo=?");
        values << personId;
    } else {
        return ok(kQueryOk);
    }
    QJsonArray data;
    for (const QStringList &row : selectMembers(db(), where, values))
        data.append(memberJson(row));
    // The platform answers "1" when no member holds the card: the card change relies on it.
    if (data.isEmpty())
        return refused(QStringLiteral("没有此会员"));
    return ok(kQueryOk, data);
}

QString CloudSimStore::memberOperation(const QString &operation, const QStringList &v)
{
    Database d = db();
    DbTransaction tx(d);
    // For every member operation position 3 is the member number and 4 the card number; later
    // positions depend on the operation.
    const QString vipNo = v.value(3);
    const QString cardNo = v.value(4);

    if (operation == QLatin1String("OneVipMemberCardAdd")) {
        // The 34 member fields come from position 3 on, in memberColumns() order; with the
        // timestamp added they must match the 35 columns, which takes 37 values from the till.
        const QStringList fields = v.mid(3);
        if (fields.value(0).isEmpty() || fields.value(1).isEmpty())
            return refused(QStringLiteral("member and card number are required"));
        // Refuses when either number already belongs to any member.
        if (d.scalar(QStringLiteral("select count(*) from vip where vipNo=? or cardNo=?"),
                     {fields.value(0), fields.value(1)})
                .toInt()
            > 0)
            return refused(QStringLiteral("member or card number already exists"));
        QVariantList values;
        for (const QString &f : fields)
            values << text(f);
        values << now();
        d.exec(QStringLiteral("insert into vip (") + columnList() + QStringLiteral(") values (")
                   + sqlPlaceholders(values.size()) + QStringLiteral(")"),
               values);
    } else {
        // A card change names the new card, so only the member number finds the member.
        const bool newCard = operation == QLatin1String("changeCardNo");
        // A checkout asks for a card's new state by the card number alone.
        const bool byCardAlone = operation == QLatin1String("updateVipMemberState")
            && vipNo.isEmpty() && !cardNo.isEmpty();
        // The third placeholder repeats the card number: when it is empty the card test is true
        // and only vipNo counts. It is bound as an empty text, not NULL, since NULL='' is never
        // true. Example: vipNo "V1" with card "" matches V1 whatever card it holds.
        const QVector<QStringList> found = byCardAlone
            ? selectMembers(d, QStringLiteral("cardNo=?"), {cardNo})
            : selectMembers(d, QStringLiteral("vipNo=? and (cardNo=? or ?='')"),
                            {vipNo, cardNo, newCard ? text(QString()) : text(cardNo)});
        if (found.isEmpty())
            return refused(QStringLiteral("no member %1 with card %2").arg(vipNo, cardNo));
        const QStringList member = found.first();
        // Stored balance and points; stored text that is no number counts as zero.
        const Money balance = amountOf(member.value(4)).value_or(Money());
        const Money points = amountOf(member.value(5)).value_or(Money());
        QString set;
        QVariantList values;
        if (operation == QLatin1String("vipConsume")) {
            // Signed amounts, as the till sends them: "-87.5" pays from the card, "87.5"
            // gives it back; points likewise ("积分抵现" sends the points taken as negative).
            const std::optional<Money> amount = amountOf(v.value(5));
            const std::optional<Money> credits = amountOf(v.value(6));
            if (!amount || !credits)
                return refused(QStringLiteral("amount is no number"));
            // Example: balance 100.00 with amount "-87.5" leaves 12.50, while amount "-120" would
            // go below zero and is refused.
            if ((balance + *amount).isNegative())
                return refused(QStringLiteral("balance too low"));
            if ((points + *credits).isNegative())
                return refused(QStringLiteral("not enough points"));
            set = QStringLiteral("surplusMoney=?, surplusCredists=?");
            values << money(balance + *amount) << money(points + *credits);
        } else if (operation == QLatin1String("vipMemberRechargeAndDonate")) {
            // The platform adds what was paid in and, for "赠送", the gift (consumMoney); the
            // afterMoney the till sends leaves the gift out.
            const std::optional<Money> deposit = amountOf(v.value(8));
            const std::optional<Money> gift = amountOf(v.value(7));
            // Position 8 is the deposit, 7 the gift and 11 the kind; negative amounts are refused
            // like unreadable ones.
            if (!deposit || !gift || deposit->isNegative() || gift->isNegative())
                return refused(QStringLiteral("amount is no number"));
            // Example: balance 10, deposit 100, gift 20 gives 130 with "赠送" and 110 with any other
            // kind.
            const bool withGift = v.value(11) == QStringLiteral("赠送");
            set = QStringLiteral("surplusMoney=?");
            values << money(balance + *deposit + (withGift ? *gift : Money()));
        } else if (operation == QLatin1String("vipMemberRestore")) {
            // The till sends the points taken off as a negative number.
            const std::optional<Money> change = amountOf(v.value(7));
            if (!change)
                return refused(QStringLiteral("points are no number"));
            if ((points + *change).isNegative())
                return refused(QStringLiteral("not enough points"));
            set = QStringLiteral("surplusCredists=?");
            values << money(points + *change);
        } else if (operation == QLatin1String("updateVipMemberState")) {
            set = QStringLiteral("state=?");
            // The state text at position 5 is stored as sent, without checking.
            values << text(v.value(5));
        } else if (operation == QLatin1String("changeCardNo")) {
            if (cardNo.isEmpty())
                return refused(QStringLiteral("new card number required"));
            // The new card may not belong to another member; the member's own current card passes.
            if (d.scalar(QStringLiteral("select count(*) from vip where cardNo=? and vipNo<>?"),
                         {cardNo, vipNo})
                    .toInt()
                > 0)
                return refused(QStringLiteral("card number already in use"));
            // The new card replaces the lost one and is in use at once.
            set = QStringLiteral("cardNo=?, state=?");
            values << text(cardNo) << text(QStringLiteral("正常"));
        } else if (operation == QLatin1String("lossCardNo")) {
            // Lifting a loss report ("解挂") puts the card back to normal.
            const QString operate = v.value(6);
            set = QStringLiteral("state=?");
            values << text(operate == QStringLiteral("解挂") ? QStringLiteral("正常") : operate);
        } else if (operation == QLatin1String("Refund")) {
            // An unreadable refund amount counts as zero; a refund larger than the balance is
            // refused, and one equal to it leaves the card at zero.
            const Money amount = amountOf(v.value(5)).value_or(Money());
            if (amount > balance)
                return refused(QStringLiteral("balance too low"));
            set = QStringLiteral("surplusMoney=?");
            values << money(balance - amount);
        } else {
            return refused(QStringLiteral("operation %1 not supported").arg(operation));
        }
        // lastChange and the target vipNo are bound after the operation's own SET values, matching
        // the two trailing placeholders; the update uses the found member's number, which for a
        // lookup by card alone is the card's owner.
        values << now() << member.value(0);
        d.exec(QStringLiteral("update vip set ") + set
                   + QStringLiteral(", lastChange=? where vipNo=?"),
               values);
    }
    // Every member operation that gets here, additions included, logs the numbers as sent plus
    // positions 5 onward joined with '|'; refusals return before this point.
    d.exec(QStringLiteral("insert into vipLog (operation, vipNo, cardNo, detail, at) "
                          "values (?, ?, ?, ?, ?)"),
           {operation, vipNo, cardNo, v.mid(5).join(QLatin1Char('|')), now()});
    tx.commit();
    return ok(QStringLiteral("done"));
}

QString CloudSimStore::recordBill(const QString &operation, const QStringList &v,
                                  const CloudSimBillFault &fault)
{
    // Only storeDetailData carries payments, at position 3; the other bill operations store none.
    const bool withPayments = operation == QLatin1String("storeDetailData");
    // The raw text is recorded before CloudSimBills answers, whatever that answer turns out to be.
    db().exec(QStringLiteral("insert into bills (operation, appName, detail, payments, at) "
                             "values (?, ?, ?, ?, ?)"),
              {operation, v.value(0), v.value(2), withPayments ? v.value(3) : QString(), now()});
    return CloudSimBills::answer(db(), operation, v, fault);
}

QString CloudSimStore::resetPassword(const QStringList &v)
{
    const QString cashier = v.value(2);
    Database d = db();
    const QVariant stored
        = d.scalar(QStringLiteral("select pwd from cashiers where cashierNo=?"), {cashier});
    // A cashier with no stored password may set one without the old; otherwise position 3 must
    // equal it. The old password is checked before the new one at position 4 is required to be
    // non-empty.
    if (stored.isValid() && stored.toString() != v.value(3))
        return refused(QStringLiteral("old password wrong"));
    if (v.value(4).isEmpty())
        return refused(QStringLiteral("new password empty"));
    DbTransaction tx(d);
    d.exec(QStringLiteral("delete from cashiers where cashierNo=?"), {cashier});
    d.exec(QStringLiteral("insert into cashiers (cashierNo, pwd) values (?, ?)"),
           {cashier, v.value(4)});
    tx.commit();
    return ok(QStringLiteral("password changed"));
}

QVector<CloudSimBillRecord> CloudSimStore::bills(Database db)
{
    // Rows come back in the order they were received, by id.
    DbRows q = db.rows(QStringLiteral("select operation, appName, detail, payments, at from bills "
                                      "order by id"));
    QVector<CloudSimBillRecord> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString()});
    return list;
}

QStringList CloudSimStore::member(Database db, const QString &vipNo)
{
    // vipNo is the primary key, so at most one row matches.
    const QVector<QStringList> rows = selectMembers(db, QStringLiteral("vipNo=?"), {vipNo});
    return rows.isEmpty() ? QStringList() : rows.first();
}
