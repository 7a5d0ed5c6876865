/*
 * Gives each member-payment test a database seeded from memberpay.sql, a cloud simulator started
 * for the test with the till's Cloud/ServicesBaseUrl overridden to its address, fixed till globals
 * and scripted message boxes. Tests build a bill with billOf, open cards at the simulator with
 * addCard, run the code under test, then read back sale lines, payment rows, card states and table
 * snapshots through the helpers. Every helper needs SetUp to have finished: addCard and cardState
 * use m_cloud, and the query helpers use the seeded database.
 */
#pragma once

// A bill on both engines (memberpay.sql) and the cloud double with the cards a test adds.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutbill.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <utility>

class MemberPayFixture : public DbTest
{
protected:
    // Positions of a member record that the tests change.
    enum Pos {
        // Each value indexes the field list addCard builds, so a change {Balance, "80"} replaces
        // the "500" at index 4. cardState reads the simulator's record by the same State index.
        // Index 9 has no name here.
        Balance = 4,
        Points = 5,
        LimitTime = 6,
        PasswordLimit = 7,
        Password = 8,
        ValueCard = 10,
        DiscountKind = 11,
        DiscountRate = 12,
        CreditsCard = 13,
        CreditsRate = 14,
        UsetimeCard = 15,
        UseTime = 16,
        Valid = 17,
        State = 18,
        ValidUntil = 19,
        // VipPrice lies past the 20 listed fields and exists only once addCard has padded the
        // list.
        VipPrice = 27,
    };

    void SetUp() override
    {
        DbTest::SetUp();
        // When the base skipped or fatally failed, nothing below runs; TearDown still resets both
        // pointers, which does nothing for a null unique_ptr.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("memberpay.sql"));
        m_cloud = std::make_unique<CloudSimServer>();
        // A failed start ends SetUp here, before the base URL, globals and message boxes are set,
        // and googletest then skips the test body.
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        // The globals are process-wide and TearDown does not restore them, so each fixture sets
        // its own values before a test.
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        GintSkyBrushCard = 1;
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        GstrMachineNo = QStringLiteral("01");
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
    }

    void TearDown() override
    {
        // Reverse order of creation: the message boxes go first, then the simulator, before the
        // base drops the database.
        m_boxes.reset();
        m_cloud.reset();
        DbTest::TearDown();
    }

    // Only kind, bill number and desk are set; the defaults match those of line and payments, so a
    // test reads back the bill it built without naming it again.
    static CheckoutBill billOf(CheckoutKind kind, const QString &odd = QStringLiteral("00011"),
                               const QString &desk = QStringLiteral("0001"))
    {
        CheckoutBill bill;
        bill.kind = kind;
        bill.oddNumbers = odd;
        bill.deskNo = desk;
        return bill;
    }

    /**
     * Opens a card at the cloud: a rechargeable gold card with 500 on it and 120 points, a
     * fixed 90 % discount, a point per 10 and member prices, normal and valid, no password;
     * changes by position.
     */
    void addCard(const QString &cardNo, const QList<std::pair<int, QString>> &changes = {})
    {
        // Field 0, M plus the card number, is the member number cardState looks the card up by.
        QStringList f {QStringLiteral("M") + cardNo,
                       cardNo,
                       QStringLiteral("赵会员"),
                       QStringLiteral("男"),
                       QStringLiteral("500"),
                       QStringLiteral("120"),
                       QStringLiteral("0"),
                       QStringLiteral("0"),
                       QString(),
                       QStringLiteral("金卡"),
                       QStringLiteral("是"),
                       QStringLiteral("固定折扣"),
                       QStringLiteral("0.9"),
                       QStringLiteral("是"),
                       QStringLiteral("10"),
                       QStringLiteral("否"),
                       QStringLiteral("0"),
                       QStringLiteral("1"),
                       QStringLiteral("正常"),
                       QStringLiteral("2099-12-31")};
        // Padded to 34 fields, so any position up to 33 can be changed; a change must stay below
        // 34.
        while (f.size() < 34)
            f << QString();
        f[VipPrice] = QStringLiteral("是");
        // Changes apply after VipPrice is set, so a test can also clear it; for a repeated
        // position the last change wins.
        for (const auto &c : changes)
            f[c.first] = c.second;
        TTransferInfoService client;
        // An ASSERT in a helper returns only from addCard; a test that goes on after a failed add
        // must check HasFatalFailure itself.
        ASSERT_TRUE(CloudOneVipMemberCardAdd(client, f)) << cardNo.toStdString();
    }

    QString cardState(const QString &cardNo) const
    {
        // Reads the State position of the simulator's record, so it shows the state after the code
        // under test has acted on the card.
        return m_cloud->member(QStringLiteral("M") + cardNo).value(State);
    }

    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values);
    }

    /** The rows the query returns, the columns of each "|"-joined. */
    QStringList rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(db().sql());
        db().run(q, sql, values);
        QStringList out;
        while (q.next()) {
            QStringList cells;
            // The column count comes from each row's record, so any select works, select *
            // included.
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            // A NULL cell prints as an empty string, the same as an empty one.
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    /** The money of one line of a bill, by dish. */
    struct Line
    {
        ::Money Price, Money;
        double DiscountRate;
        ::Money DiscountMoney, DiscountYHMoney, AfterDiscountPrice, PaidIn;
        QString PriceMode;
    };

    Line line(const QString &productNo, const QString &odd = QStringLiteral("00011"))
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select Price, Money, DiscountRate, DiscountMoney, "
                                "DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode from xsmx "
                                "where OddNumbers=? and ProductNo=?"),
                 {odd, productNo});
        // A default Line is returned when the bill has no such dish; with several rows for the
        // dish only the first is read.
        Line l {};
        if (q.next()) {
            const auto money = [&q](int i) { return ::Money::fromVariant(q.value(i)); };
            l = {money(0), money(1), q.value(2).toDouble(), money(3), money(4),
                 money(5), money(6), q.value(7).toString()};
        }
        return l;
    }

    /** The bill's payment rows: method, amount, member number, card, discount, points. */
    QStringList payments(const QString &odd = QStringLiteral("00011"))
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select PaymentMethod, PaymentMoney, MemberNo, MemberCardNo, "
                                "MemberDiscount, MemberIntegral from fkd where OddNumbers=? "
                                "order by zj"),
                 {odd});
        QStringList out;
        while (q.next()) {
            // Six space-joined fields: the amount as Money's text, discount and points through
            // QString::number, so a 0.9 discount prints as 0.9 and 120 points as 120; an empty
            // member field leaves two spaces side by side.
            out << QStringList {q.value(0).toString(),
                                ::Money::fromVariant(q.value(1)).toString(),
                                q.value(2).toString(),
                                q.value(3).toString(),
                                QString::number(q.value(4).toDouble()),
                                QString::number(q.value(5).toDouble())}
                       .join(QLatin1Char(' '));
        }
        return out;
    }

    /** Every row of the tables a confirmation writes, to show nothing changed. */
    QString snapshot()
    {
        QString text;
        // Tables are appended without a separator between them; ordered by zj, two snapshots
        // differ whenever a row in the three tables is inserted, deleted or changed.
        for (const char *table : {"xsmx", "fkd", "zzgl"})
            text += rows(QStringLiteral("select * from %1 order by zj").arg(table)).join('\n');
        return text;
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
};
