/*
 * Asks for confirmation, builds the ordering-device files from the main database and writes them
 * under the application path plus "txt". A StorageError or a failure text from write() is shown,
 * and false is returned.
 */
#include "orderingdevicerequest.h"

#include "messageboxes.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

bool WriteOrderingDeviceFiles(OrderingDeviceFiles::Variant variant)
{
    if (!AskOkCancel(OrderingDeviceFiles::question, GstrMsgCaption))
        return false;
    QString failure;
    try {
        const QList<OrderingDeviceFiles::File> files
            = OrderingDeviceFiles::build(Database::main(), variant);
        failure = OrderingDeviceFiles::write(GstrAppPath + QStringLiteral("txt"), files);
    } catch (const StorageError &e) {
        failure = e.message();
    }
    // An empty text means neither step reported a failure.
    if (failure.isEmpty())
        return true;
    ShowMessageBox(failure, GstrMsgCaption);
    return false;
}
