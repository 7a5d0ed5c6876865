/*
 * Holds the fixed lists that the installer's second page shows, and turns index choices from them
 * into a Linux device path or SerialSettings. Every choice is a position in these lists, so the
 * Selection defaults, unavailableStopBits, the serial-port range and the parity codes all depend
 * on the order of the items.
 */
#include "spoolfitchoices.h"

namespace SpoolfitChoices {

const QVector<Model> &models()
{
    // Built once on the first call, so the returned reference stays valid for the whole program.
    static const QVector<Model> list {
        {QStringLiteral("POS58 Series"), QStringLiteral("POS58"), 58},
        {QStringLiteral("POS76 Series"), QStringLiteral("POS76"), 76},
        {QStringLiteral("POS80 Series"), QStringLiteral("POS80"), 80},
        {QStringLiteral("TM80 Series"), QStringLiteral("TM80"), 80},
    };
    return list;
}

QStringList ports()
{
    return {QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3"),
            QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
            QStringLiteral("COM4")};
}

QStringList baudRates()
{
    return {QStringLiteral("300"),   QStringLiteral("1200"),  QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

QStringList dataBits()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList stopBits()
{
    return {QStringLiteral("1"), QStringLiteral("1.5（Linux 不支持）"), QStringLiteral("2")};
}

// The lists are chosen by position: serialSettings() gives each its code, whatever it shows.
QStringList parities()
{
    return {QStringLiteral("偶校验"), QStringLiteral("标记"), QStringLiteral("无"),
            QStringLiteral("奇校验"), QStringLiteral("空格")};
}

QStringList flowControls()
{
    return {QStringLiteral("无"), QStringLiteral("XON/XOFF 软件"), QStringLiteral("硬件")};
}

bool isSerialPort(int port)
{
    // Indexes 3 to 6 of ports() are COM1 to COM4.
    return port >= 3 && port < ports().size();
}

QString portDevice(int port)
{
    if (port < 0 || port >= ports().size())
        return QString();
    // For example, index 4 (COM2) gives /dev/ttyS1 and index 1 (LPT2) gives /dev/lp1; an index
    // outside the list gives an empty string.
    return isSerialPort(port) ? QStringLiteral("/dev/ttyS%1").arg(port - 3)
                              : QStringLiteral("/dev/lp%1").arg(port);
}

std::optional<SerialSettings> serialSettings(const Selection &selection, QString *error)
{
    // error may be null; the reason is then dropped.
    auto refuse = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (selection.stopBits == unavailableStopBits)
        return refuse(QStringLiteral("本系统的串口不支持 1.5 位停止位，请选择 1 或 2"));
    bool ok = false;
    SerialSettings settings;
    // value() yields an empty string for an index outside the list, and toInt then fails, so a bad
    // index is refused rather than read as 0.
    settings.baud = baudRates().value(selection.baud).toInt(&ok);
    if (!ok)
        return refuse(QStringLiteral("波特率无效"));
    settings.dataBits = dataBits().value(selection.dataBits).toInt(&ok);
    if (!ok)
        return refuse(QStringLiteral("字节长度无效"));
    // Index 2 gives 2 stop bits and index 0 gives 1; index 1 was refused above.
    settings.stopBits = selection.stopBits == 2 ? 2 : 1;
    // In the order of parities(), so the default index 2 gives 'N'.
    static const char parityCodes[] = {'E', 'M', 'N', 'O', 'S'};
    if (selection.parity < 0 || selection.parity >= int(sizeof parityCodes))
        return refuse(QStringLiteral("校验位无效"));
    settings.parity = parityCodes[selection.parity];
    switch (selection.flow) {
    case 0:
        settings.flow = SerialSettings::Flow::None;
        break;
    case 1:
        settings.flow = SerialSettings::Flow::XonXoff;
        break;
    case 2:
        settings.flow = SerialSettings::Flow::RtsCts;
        break;
    default:
        return refuse(QStringLiteral("流控制无效"));
    }
    return settings;
}

} // namespace SpoolfitChoices
