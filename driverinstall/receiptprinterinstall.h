#pragma once

#include <platform/printing/printertarget.h>

#include <QString>

#include <functional>

/**
 * Installs a receipt printer for the till on Linux: its section in the program folder's
 * printers.ini (name = the model, Device= the port's device, the serial keys the printer layer
 * reads), the serial settings applied to the port, and the default printer (Default=1 in
 * printers.ini; also this user's CUPS default when a CUPS queue of that name exists).
 * Runs as the till's user, never as root. Nothing is written unless everything checked out.
 */
struct ReceiptPrinterInstall
{
    QString printerName;
    QString device;
    bool serial = false;
    SerialSettings serialSettings;
    bool makeDefault = true;
};

struct ReceiptPrinterOutcome
{
    enum class Kind {
        Installed,
        RunningAsRoot,
        PrinterExists, // a section of that name is there; it is not overwritten
        NoDevice, // the port's device does not exist
        NoAccess, // the device exists but this user may not use it
        DeviceFailed, // it could not be opened or set up for another reason
        PrintersIniFailed, // printers.ini is not writable or holds a malformed section
    };
    Kind kind = Kind::Installed;
    QString message; // what the installer shows, with what to do
    QString warning; // installed, but the CUPS default could not be set
    bool ok() const { return kind == Kind::Installed; }
};

/** What the installation asks of the machine; tests replace the parts they need. */
struct ReceiptPrinterSystem
{
    std::function<bool()> runningAsRoot;
    /** True when a CUPS queue of exactly that name exists. */
    std::function<bool(const QString &)> hasCupsQueue;
    /** Makes the queue this user's CUPS default; false with the reason. */
    std::function<bool(const QString &, QString *)> setCupsDefault;

    /** The machine itself. */
    static ReceiptPrinterSystem local();
};

/** Why the installer may not run at all here (as root), as it says so; empty when it may. */
QString InstallerStartRefusal(const ReceiptPrinterSystem &system);

ReceiptPrinterOutcome
InstallReceiptPrinter(const ReceiptPrinterInstall &install, const QString &printersIniPath,
                      const ReceiptPrinterSystem &system = ReceiptPrinterSystem::local());

/**
 * What the installer tells a user who may not open the device: to join the device's group when
 * that group may read and write it (never root's group), otherwise what an administrator does
 * to let the lp (parallel) or dialout (serial) group use it.
 */
QString NoAccessMessage(const QString &device, bool serial, const QString &user);

/** Applies the serial settings to an open terminal; false with the reason. */
bool ApplySerialSettings(int fd, const SerialSettings &settings, QString *error);
