#pragma once

class Tfrmmain;
class TerminalService;

/**
 * Puts the terminal service into the main window's entries (startTerminalServer and the
 * developer tools' terminalTimerOn). The listen address comes from till.conf
 * ("Terminal/ListenAddress", any address by default); "Terminal/AllowedHosts" may list the
 * terminals' addresses, separated by commas (everyone when empty).
 */
void InstallTerminalService();

/** The running service, or nullptr before the server was started. */
TerminalService *terminalService();
