#pragma once

#include <platform/db/database.h>

#include <QByteArray>
#include <QList>
#include <QString>

/**
 * The six fixed-width menu files of the wireless ordering devices ("点菜宝") in the txt
 * folder: dishes (sp by its class in dl), classes (dl), requests (kw), return reasons (tcly),
 * set meals (tc) and their contents (tcnr). GBK, CR LF, no byte-order mark.
 */
namespace OrderingDeviceFiles {

/** The three forms that write the files differ in a few details. */
enum class Variant {
    DeviceMenu, // the device menu form: codes trimmed, "套餐" and "全部" left out
    Parameters, // the parameter form: codes as stored, "套餐" and "全部" left out
    OnlineOrders, // the online-order settings: codes as stored, every class
};

struct File
{
    QString name; // "菜品表.txt", ...
    QByteArray content;
};

extern const QString question; // "确定要生成点菜机资料吗?"

/** Builds all six files, in their order, from the menu tables. Throws StorageError. */
QList<File> build(Database db, Variant variant);

/**
 * Writes the files into folder (created when missing): every file first to a temporary file
 * beside it, then each moved over its old one, so the device program never reads a half
 * written file nor new dishes beside old classes. Returns an empty text, or the message that
 * names the file that could not be written (then no file was replaced).
 */
QString write(const QString &folder, const QList<File> &files);

} // namespace OrderingDeviceFiles
