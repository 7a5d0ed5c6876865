/*
 * Writes one NewPaymentRow into fkd as a single insert and returns the key that insertColumns
 * gives back. The seventeen base columns and their values are listed in matching order. Texts pass
 * through text() so none is bound as NULL, while money, Checkout, discount and integral go as they
 * are. With withBranchColumns, three branch columns follow, each an empty text; otherwise they are
 * left out of the insert.
 */
#include "newpaymentrow.h"

#include <QStringList>
#include <QVariantList>

namespace {

QVariant text(const QString &value)
{
    // A null QString becomes an empty text in the QVariant; any other value passes unchanged.
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

qint64 NewPaymentRow::append(Database db) const
{
    QStringList columns {QStringLiteral("DeskNo"),         QStringLiteral("OddNumbers"),
                         QStringLiteral("PaymentMethod"),  QStringLiteral("PaymentMoney"),
                         QStringLiteral("PaymentTime"),    QStringLiteral("Flag"),
                         QStringLiteral("Checkout"),       QStringLiteral("Customer"),
                         QStringLiteral("MemberNo"),       QStringLiteral("MemberCardNo"),
                         QStringLiteral("MemberDiscount"), QStringLiteral("MemberIntegral"),
                         QStringLiteral("StartTime"),      QStringLiteral("CashierNo"),
                         QStringLiteral("CashierName"),    QStringLiteral("MachineNo"),
                         QStringLiteral("Remarks")};
    // Values follow the column list one for one; moving an entry in only one of the two lists
    // would store a value under the wrong column.
    QVariantList values {text(deskNo),      text(oddNumbers), text(method),      amount.toVariant(),
                         text(paymentTime), text(flag),       checkout,          text(customer),
                         text(memberNo),    text(cardNo),     memberDiscount,    memberIntegral,
                         text(startTime),   text(cashierNo),  text(cashierName), text(machineNo),
                         text(remarks)};
    if (withBranchColumns) {
        for (const char *column : {"BranchNo", "BranchName", "BranchPwd"}) {
            columns << QLatin1String(column);
            values << QStringLiteral("");
        }
    }
    return db.insertColumns(QStringLiteral("fkd"), columns, values);
}
