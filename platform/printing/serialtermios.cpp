/*
 * Builds the termios settings of a serial port from its settings without opening the port.
 * SerialSpeed maps a baud rate to a termios speed constant. SerialTermios starts from the port's
 * current settings, switches them to raw mode, then overrides speed, character size, parity, stop
 * bits and flow control.
 */
#include "serialtermios.h"

speed_t SerialSpeed(int baud)
{
    // Only the nine listed rates map to a constant; any other rate, such as 250000, gives B0,
    // which SerialTermios treats as unknown.
    switch (baud) {
    case 300:
        return B300;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

termios SerialTermios(const SerialSettings &s, const termios &base)
{
    termios tio = base;
    ::cfmakeraw(&tio);
    // B0 would mean hang up to termios, so an unknown rate falls back to 9600 instead.
    const speed_t speed = SerialSpeed(s.baud) == B0 ? B9600 : SerialSpeed(s.baud);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // Every bit the switches below may set is cleared first, so stop bits or parity left in base
    // never leak through.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    // Any other count, including 0 or 9, gives 8 data bits.
    switch (s.dataBits) {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    default:
        tio.c_cflag |= CS8;
        break;
    }
    // Letters match case-sensitively; 'e', 'N' or any other value leaves parity off.
    switch (s.parity) {
    case 'E':
        tio.c_cflag |= PARENB;
        break;
    case 'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 'M': // the parity bit always 1
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 'S': // the parity bit always 0
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // Software flow control is cleared from base too, so only the chosen mode remains.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (s.flow == SerialSettings::Flow::RtsCts)
        tio.c_cflag |= CRTSCTS;
    else if (s.flow == SerialSettings::Flow::XonXoff)
        tio.c_iflag |= IXON | IXOFF;
    return tio;
}
