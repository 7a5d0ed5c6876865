#pragma once

#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <QListWidget>
#include <QListWidgetItem>

#include <memory>

/**
 * The main window on a seeded dining room (tests/fixtures/mainwindow.sql), this till "001",
 * past its first run, every message box scripted and no other form plugged in.
 */
class MainWindowTest : public DbTest
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("mainwindow.sql"));
        m_folder->writeFile(QStringLiteral("sn.ini"), "[Setings]\r\nhtcode=001\r\nfirst=1\r\n");
        mainWindowForms() = MainWindowForms {};
        m_boxes = std::make_unique<ScriptedMessageBoxes>();
    }

    void TearDown() override
    {
        m_form.reset();
        mainWindowForms() = MainWindowForms {};
        m_boxes.reset();
        DbTest::TearDown();
    }

    /** The window, created and shown on first use. */
    Tfrmmain &form()
    {
        if (!m_form) {
            m_form = std::make_unique<Tfrmmain>();
            m_form->show();
        }
        return *m_form;
    }

    /** Selects the desk's tile as a tap would; nullptr when it is not listed. */
    QListWidgetItem *select(const QString &serial)
    {
        QListWidgetItem *item = form().GetLstvItemsfromLstvData(form().GetLstvData(serial));
        if (item)
            form().lstvdesk->setCurrentItem(item);
        return item;
    }

    QStringList captions()
    {
        QStringList texts;
        for (int i = 0; i < form().lstvdesk->count(); ++i)
            texts << form().lstvdesk->item(i)->text();
        return texts;
    }

    /** The desk numbers listed, in order. */
    QStringList listedDesks()
    {
        QStringList desks;
        for (const QString &caption : captions())
            desks << form().GetSerialNumberFromLstv(caption);
        return desks;
    }

    int storedFlag(const QString &serial)
    {
        return db()
            .scalar(QStringLiteral("select Flag from zzgl where SerialNumber=?"), {serial})
            .toInt();
    }

    int storedConflict(const QString &serial)
    {
        return db()
            .scalar(QStringLiteral("select Conflict from zzgl where SerialNumber=?"), {serial})
            .toInt();
    }

    std::unique_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<Tfrmmain> m_form;
};
