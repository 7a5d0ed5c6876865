#pragma once

#include <QString>

/**
 * A question in a plain system-style box with its own caption and Yes/No buttons (the start-up
 * forms ask this way, before the till's own yes/no box may be used). Goes through the message
 * box responder like every other box, so tests answer it. Returns true for "Yes".
 */
bool AskQuestionBox(const QString &text, const QString &caption);
