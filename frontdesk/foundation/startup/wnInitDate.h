#pragma once

#include "selfupdate.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QTimer;

/**
 * The splash of the front desk's start: as soon as it shows it stops the companion
 * tray programs, checks the program's required files, fetches the update manifest and brings
 * newer files into the program folder; a new front-desk program is staged for the program
 * block to install. In debug mode it only shows a note and closes.
 *
 * Verdicts for the program block: isNeedRestart (end the program), FisNeedInteger (1: install
 * the new program and restart it, ProcessSelfUpgrade).
 */
class TfrmInitDate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInitDate(QWidget *parent = nullptr);

    QLabel *lblIFCap = nullptr;
    QLabel *lblInit = nullptr;
    QLabel *lblUpdate = nullptr;
    QTimer *Timer1 = nullptr;

    QString FDestFileName;
    bool finished = false;
    bool isNeedRestart = false;
    int FisNeedInteger = 0;
    TfrmInitDate *FormInitDate = nullptr;

    void FormShow();
    void Timer1Timer();

    /** True when a required file is missing (after telling the user which). */
    bool TestFile();
    /** True when the update manifest could be fetched and is not empty. */
    bool LinkRemoteServer();
    /** The update pass: every newer file of the manifest into the program folder. */
    void VersionDelections();
    /**
     * Puts the staged program in place of the program file and starts it with the arguments.
     * False when nothing could be installed: the running program then simply carries on.
     */
    bool ProcessSelfUpgrade(const QStringList &arguments,
                            const std::function<void()> &beforeStart = {});

    /** The files the till cannot run without: till.conf Startup/RequiredFiles (comma list). */
    static QStringList requiredFiles();

    /** Tests switch the splash's pauses off. */
    void setPausesEnabled(bool enabled) { m_pauses = enabled; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pause(int milliseconds);
    void closeSplash();

    UpdateFetcher m_fetcher;
    UpdatePassResult m_lastPass;
    bool m_pauses = true;
};
