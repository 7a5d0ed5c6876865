#pragma once

#include <QString>

/**
 * Sends the tablet files to a tablet: the chosen folder gets a copy of the program's cashml
 * folder as its subfolder cashml. The copy is made under a temporary name beside it and swapped
 * in only when every file arrived whole; until then the tablet's old folder stays as it was.
 */
namespace TabletCopy {

enum class Result { Sent, WrongPath, Failed };

/**
 * Copies sourceCashml to chosenFolder/cashml. WrongPath when the folder is not an existing
 * absolute folder, or its cashml would be the source, lie inside it or contain it; Failed with
 * the reason in *error when a file could not be copied or swapped in.
 */
Result send(const QString &sourceCashml, const QString &chosenFolder, QString *error = nullptr);

/** The folder the copy goes to: chosenFolder/cashml. */
QString targetFolder(const QString &chosenFolder);

} // namespace TabletCopy
