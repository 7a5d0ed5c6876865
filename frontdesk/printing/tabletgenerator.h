#pragma once

#include <QString>

/**
 * The tablet menu-data generator Slatemill, by its executable name in the program folder.
 * Only our own process is ever found or stopped.
 */
namespace TabletGenerator {

extern const QString program; // "Slatemill"

/** Starts it unless it runs; a failure to start is only logged. */
void start();
/** Stops it when it runs. */
void stop();

} // namespace TabletGenerator
