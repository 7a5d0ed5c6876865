/*
 * DataModuleCreate first settles GstrMachineNo for the network edition ("n"), then hands the
 * edition's main database configuration to Database. It reads the edition and machine number that
 * LoadMonitorSettings leaves in the globals.
 */
#include "dbm.h"

#include "comm.h"

#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <platform/db/database.h>
#include <platform/text/gbk.h>

#include <QFile>

Tdbmfom::Tdbmfom(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("dbmfom"));
}

bool Tdbmfom::DataModuleCreate(QString *error)
{
    if (GstrSingleVersion == QLatin1String("n")) {
        QFile htcode(GstrAppPath + QStringLiteral("htcode.ini"));
        if (htcode.open(QIODevice::ReadOnly)) {
            QByteArray first = htcode.readLine();
            // Strips any number of trailing CR and LF, so a CR LF file gives the bare number; an
            // empty file gives an empty machine number.
            while (first.endsWith('\n') || first.endsWith('\r'))
                first.chop(1);
            GstrMachineNo = fromGbk(first);
        } else {
            // Without it the till's sn.ini number still names the tasks to print.
            comm::WriteDebugLog(QStringLiteral("htcode.ini 不存在, 使用 sn.ini 的机号 ")
                                + GstrMachineNo);
        }
    }
    const DbConfig config = MainDbConfig();
    if (!config.isValid()) {
        if (error)
            *error = QStringLiteral("数据库配置无效 (版本 \"%1\")").arg(GstrSingleVersion);
        return false;
    }
    Database::setMainConfig(config);
    return true;
}
