#pragma once

#include <QApplication>

#include <functional>

/**
 * Delivers one event and stops an amount that left the money range from ending the program:
 * the cashier is told, the operation's transaction has already rolled back on the way out.
 * Returns what the delivery returned, false when it was stopped.
 */
bool DeliverGuarded(const std::function<bool()> &deliver);

/**
 * Kilobytes of the pixmap cache, where the style keeps the painted bevels of buttons: those of
 * one form set, not of every form shown since the start.
 */
constexpr int tillPixmapCacheKb = 2048;

/** Bounds the pixmap cache to tillPixmapCacheKb. */
void LimitPixmapCache();

/**
 * Puts every thread's allocations in the program's one heap, the one the till gives back to the
 * system after each bill. Called before the first thread starts: a thread keeps the arena it got.
 */
void KeepOneMallocArena();

/**
 * The front desk's application object: every event goes through DeliverGuarded; the pixmap
 * cache is bounded (LimitPixmapCache); malloc keeps one arena (KeepOneMallocArena).
 */
class TillApplication : public QApplication
{
public:
    TillApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
