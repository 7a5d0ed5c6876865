#pragma once

#include <QString>

/**
 * A text from outside (an ordering terminal, the online-order platform) as it may be stored
 * and printed: each control character becomes '?', except tab, line feed and carriage return.
 * A NUL would cut the text short on its way to the database or a slip.
 */
QString withoutControlCharacters(QString text);
