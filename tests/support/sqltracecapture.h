/*
 * Captures the SQL trace sent to stderr: construction turns tracing on and starts gtest's stderr
 * capture, and the first of text() or destruction ends both.
 */
#pragma once

#include <platform/db/database.h>

#include <gtest/gtest.h>

#include <QString>

/** Switches the SQL trace on and keeps what reaches stderr until text() is asked. */
class SqlTraceCapture
{
public:
    SqlTraceCapture()
    {
        setSqlTraceEnabled(true);
        testing::internal::CaptureStderr();
    }
    ~SqlTraceCapture() { finish(); }
    SqlTraceCapture(const SqlTraceCapture &) = delete;
    SqlTraceCapture &operator=(const SqlTraceCapture &) = delete;

    QString text()
    {
        finish();
        return m_text;
    }

private:
    void finish()
    {
        /* Ends the capture only once, so any later text() call returns the text kept by the first. */
        if (!m_running)
            return;
        m_running = false;
        m_text = QString::fromStdString(testing::internal::GetCapturedStderr());
        setSqlTraceEnabled(false);
    }

    bool m_running = true;
    QString m_text;
};
