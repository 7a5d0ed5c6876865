#pragma once

#include <QString>

/**
 * The plain system-style question with "OK" and "Cancel" (question icon) that the main window
 * asks before clearing a desk, before adding to a paid bill and before ending the program.
 * Goes through the message-box responder like every other box, as a yes/no question.
 * Returns true for OK.
 */
bool AskOkCancel(const QString &question, const QString &caption);
