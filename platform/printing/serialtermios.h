#pragma once

#include "printertarget.h"

#include <termios.h>

/**
 * The terminal settings of a serial receipt printer, worked out without touching a port: raw
 * bytes both ways, the receiver on, modem lines ignored, and the speed, character size, parity
 * (mark and space through CMSPAR), stop bits and flow control of the settings, over what the
 * port had (base). A speed termios does not know falls back to 9600.
 */
termios SerialTermios(const SerialSettings &settings, const termios &base);

/** The termios speed of a baud rate; B0 when there is none. */
speed_t SerialSpeed(int baud);
