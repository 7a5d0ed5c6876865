#pragma once

#include <frontdesk/foundation/orderingdevicefiles.h>

/**
 * The request of the three forms that write the ordering-device files: asks
 * "确定要生成点菜机资料吗?", builds the files and writes them into the program folder's txt
 * folder. A failure is shown, naming the file. True when the files were written; the caller
 * says so in its own words.
 */
bool WriteOrderingDeviceFiles(OrderingDeviceFiles::Variant variant);
