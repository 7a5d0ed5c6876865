#include "paymentmethods.h"

#include <common/GlobalVal.h>

#include <QSqlQuery>

QStringList ReceptionPaymentMethods(Database db)
{
    QSqlQuery q(db.sql());
    db.run(q, QStringLiteral("select PaymentMethod from fkfs where ReceptionUse=? order by zj"),
           {GstrReceptionUse});
    QStringList methods;
    while (q.next())
        methods << q.value(0).toString().trimmed();
    return methods;
}
