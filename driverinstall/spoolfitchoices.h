#pragma once

#include <platform/printing/printertarget.h>

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

/**
 * What the installer's second page offers: the receipt-printer models and the port and
 * serial lists with their defaults, and what a choice of them means on this machine.
 */
namespace SpoolfitChoices {

struct Model
{
    QString text; // shown in the list: "<model> Series"
    QString name; // the printer's name
    int paperMm = 80;
};

const QVector<Model> &models();
QStringList ports(); // LPT1 ... COM4
QStringList baudRates();
QStringList dataBits();
QStringList stopBits(); // "1.5" is listed but cannot be chosen here
QStringList parities(); // even, mark, none, odd, space
QStringList flowControls(); // none, XON/XOFF, hardware (RTS/CTS)

/** The item of stopBits() that this system cannot give a port. */
constexpr int unavailableStopBits = 1;

/** One choice of every list, by index. */
struct Selection
{
    int model = 0;
    bool makeDefault = true;
    int port = 0; // LPT1
    int baud = 5; // 19200
    int dataBits = 3; // 8
    int stopBits = 0; // 1
    int parity = 2; // None
    int flow = 2; // Hardware
};

/** True for COM1-COM4: the serial lists apply. */
bool isSerialPort(int port);
/** The device of the port on Linux: /dev/lp0-2 for LPT1-3, /dev/ttyS0-3 for COM1-4. */
QString portDevice(int port);

/**
 * The serial settings of a selection as the printer layer keeps them; nothing when a choice
 * cannot be given on this system (1.5 stop bits), with the reason in *error.
 */
std::optional<SerialSettings> serialSettings(const Selection &selection, QString *error = nullptr);

} // namespace SpoolfitChoices
