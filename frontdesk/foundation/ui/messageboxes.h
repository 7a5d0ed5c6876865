#pragma once

#include <QString>

/**
 * The one way the front desk shows a message: the touch-friendly information box (dhkqdfom),
 * the yes/no box (dhkxzfom) and the plain system-style box with a caption. A test installs a
 * MessageBoxResponder, which then answers every box instead of a window.
 */

enum class MessageBoxKind {
    Information, // dhkqdfom: one button
    YesNo, // dhkxzfom: answer in GintConfirmResult
    System, // plain box with the caller's caption
};

class MessageBoxResponder
{
public:
    virtual ~MessageBoxResponder();
    /** Answers a box instead of the user; for YesNo non-zero is "确定", otherwise ignored. */
    virtual int respond(MessageBoxKind kind, const QString &caption, const QString &text) = 0;
};

/** Installs a responder (nullptr: real boxes again); returns the previous one. */
MessageBoxResponder *setMessageBoxResponder(MessageBoxResponder *responder);
MessageBoxResponder *messageBoxResponder();

/** Creates dhkqdfom and dhkxzfom if they do not exist yet; the boxes are reused afterwards. */
void CreateMessageBoxes();
/** Deletes both boxes (program end); the next box creates them again. */
void FreeMessageBoxes();

/** Shows the text in the information box and waits for "确定". */
void ShowInfo(const QString &text);

/**
 * Asks in the yes/no box. Sets GintConfirmResult to 1 ("确定", Enter) or 0 ("取消", Escape,
 * closing the window) and returns whether it is 1.
 */
bool AskYesNo(const QString &question);

/** The plain system-style information box with the given caption (mostly GstrMsgCaption). */
void ShowMessageBox(const QString &text, const QString &caption);

/**
 * A question in a plain system-style box with its own caption (the start-up forms ask this
 * way, before the till's own yes/no box may be used; the main window asks OK/Cancel before
 * clearing a desk or ending the program). True for "Yes" or "OK".
 */
bool AskQuestionBox(const QString &text, const QString &caption);
bool AskOkCancel(const QString &question, const QString &caption);
