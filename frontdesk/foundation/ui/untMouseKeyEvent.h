#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

class QWidget;

/**
 * Companion programs by executable name, keystrokes on behalf of touch keypads, waiting with a
 * responsive window, and raising a window.
 *
 * Key codes are Qt::Key values (digits and letters have the same codes as the old virtual
 * keys). A key may carry Qt::KeypadModifier to stand for the numeric-pad variant.
 */

/**
 * Stops (SIGTERM) every companion named exactly so (case-sensitive) that runs for the program
 * folder under this user; another folder's, even of the same file, are never touched.
 * @return true when at least one was found.
 */
bool KillProcessByName(const QString &name);

/** True when a companion of that executable name runs for the program folder. */
bool FindProcessByName(const QString &name);

/** Starts the program folder's executable detached; false when the file is missing. */
bool StartCompanion(const QString &name, const QStringList &args = {});

/**
 * Presses and releases the key on the widget with the keyboard focus, the modifiers held
 * around it: ctrl, shift, alt pressed in that order and released in reverse. Letters follow
 * our own caps-lock state (see SetCapsLockOn) and shift. Qt::Key_CapsLock toggles that state.
 * The extended flag has no counterpart in Qt key events and is accepted for the callers' sake.
 */
void SimulateKeyStroke(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       bool extended = false);

/**
 * Types the key for an on-screen keyboard: nothing when target is null; with focus set and a
 * target of this program, focuses it first; then SimulateKeyStroke without modifiers.
 */
void SendKeyToWindow(int key, QWidget *target, bool focus);

/** Processes the application's events for ms milliseconds without spinning; returns 0. */
int DelayWithMessages(int ms);

/** Shows, raises and activates the window of the widget, then waits 100 ms with messages. */
void BringWindowToFront(QWidget *window);

/** The widget itself when it is a live widget of this program, otherwise nullptr. */
QWidget *ControlFromHandle(QWidget *handle);

/** Our caps lock: the system's cannot be read or set portably, so keystrokes keep their own. */
bool IsCapsLockOn();
void SetCapsLockOn(bool on);
/** Runs a letter key's stroke with our caps lock set to upper, then sets it back: an on-screen
 *  letter types the case its key shows, whatever the caps lock of the other keypads says. */
void StrokeInCase(bool upper, const std::function<void()> &stroke);
