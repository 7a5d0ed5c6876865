#pragma once

#include "memberoperations.h"

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TTransferInfoService;

/** One card type of table `ka`. */
struct CardTypeInfo
{
    QString cardType;
    QString recharge; // "是"/"否"
    QString integral;
    double integralNumber = 0; // money per point
    QString discount;
    double discountRate = 0; // fraction
    QString limitTime;
    int time = 0;
    QString memberPrice;

    static QStringList names(Database db);
    static std::optional<CardTypeInfo> read(Database db, const QString &cardType);
};

/** The salesman's name in `ywy`, or nothing for a number it does not hold. */
std::optional<QString> salesmanName(Database db, const QString &businessNo);

/** Today's month and day a year on; 29 February becomes 28 February. */
QDate defaultValidUntil(const QDate &today);

/** What the single-issue tab holds when "办卡" is pressed. */
struct SingleCardIssue
{
    QString vipNo;
    QString cardNo;
    QString name;
    QString sex;
    QString prepaidText; // as typed; empty counts 0
    QString pointsText;
    QString limitTimeText;
    bool setPassword = false;
    QString password;
    QString passwordAgain;
    QString typeName;
    QString valueCard;
    QString discountCard;
    QString ratePercentText; // shown ×100
    QString creditsCard;
    QString creditsRateText;
    QString usetimeCard;
    int stateIndex = 1; // 0 禁用, 1 启用
    QDate validUntil;
    QString identityNo;
    QString address;
    QString phone;
    QString mobile;
    QDate birthday;
    QString hobby;
    QString vipPrice;
    QString salesmanNo;
    QString salesmanName;
    bool birthdayReminder = false;
    QString remark;
};

/**
 * Issues member cards: one at a time through the cloud (OneVipMemberCardAdd, then the "办卡"
 * row of `czjl`), or a run of consecutive numbers written only into the local cards `hy` and
 * `czjl`.
 */
class CardIssue
{
public:
    /**
     * A typed prepaid amount of a single or a batch card: empty is 0; nothing (the form says
     * "预存金额不正确！") when it is no number, negative or beyond what the till takes.
     */
    static std::optional<Money> readPrepaid(const QString &text);
    /** "请输入编号!", "请输入姓名", ... in the form's order, or "" when it may be sent. */
    static QString singleRefusal(const SingleCardIssue &issue);
    /** The 34 texts OneVipMemberCardAdd takes, vipNo to remark, as the form sends them. */
    static QStringList cloudFields(const SingleCardIssue &issue, const QDate &today);
    /**
     * An issue of the number whose answer was lost: Done when the cloud holds the card (its
     * row written now), Unknown while that cannot be told; nullopt when none was open or the
     * card was not made (the number may be issued again).
     */
    static std::optional<MemberOperationResult>
    settleOpenIssue(TTransferInfoService &client, Database db, const QString &vipNo,
                    const QDateTime &at = QDateTime::currentDateTime());
    /**
     * Journals the issue, sends the card to the cloud and logs it; "办卡失败！" when the cloud
     * refused, Unknown when its answer never came.
     */
    static MemberOperationResult issueSingle(TTransferInfoService &client, Database db,
                                             const SingleCardIssue &issue,
                                             const QDateTime &at = QDateTime::currentDateTime());

    /** Called with "answered" between the cloud's answer and the log (a crash test's hook). */
    static void setStepObserver(std::function<void(const char *)> observer);

    /** One batch run, fixed when "开始办卡" is pressed. */
    struct BatchRun
    {
        QString startText;
        QString endText;
        CardTypeInfo type;
        Money prepaid;
        int points = 0;
        QString prefix;
        QString suffix;
        QString salesmanNo;
        QString salesmanName;
        QDate validUntil;

        int width() const { return startText.size(); }
        qint64 start() const { return startText.toLongLong(); }
        qint64 end() const { return endText.toLongLong(); }
        /** The number padded with zeros to the run's width. */
        QString numberText(qint64 number) const;
    };

    /** "请输入起止编号！", "起止编号位数必须相同！", ... or "" for a run that may start. */
    static QString batchRefusal(const QString &startText, const QString &endText);

    /**
     * The first number from `from` to the run's end that `hy` does not hold, found with one
     * range query; nothing when every one is taken.
     */
    static std::optional<qint64> nextFreeNumber(Database db, const BatchRun &run, qint64 from);

    /**
     * Writes the card's `hy` row and its "办卡" row into `czjl` in one transaction. Refused
     * (nothing written) for a card text with blanks or control characters, a card `hy` holds
     * ("此卡号已经被注册！") or a number it holds ("此编号已经存在！").
     */
    static MemberOperationResult issueBatchCard(Database db, const BatchRun &run,
                                                const QString &number, const QString &cardNo,
                                                const QDateTime &at = QDateTime::currentDateTime());
};
