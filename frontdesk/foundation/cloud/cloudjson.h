#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstring>

/*
 * The JSON texts of the cloud platform. Its replies are JSON, but not always strict JSON: member
 * names may be unquoted, texts single-quoted or bare words ("{message:查询成功,result:0,...}"),
 * which is also the form the till sends its bill data in.
 */

/**
 * Strict JSON for a loosely written text: unquoted member names and bare words that are no JSON
 * number or literal become double-quoted texts, single-quoted texts become double-quoted, raw
 * control characters inside texts are escaped. Bare numbers with leading zeros or more than 15
 * digits stay texts, so codes like "001" keep their digits. Strict JSON comes out unchanged.
 */
QString normalizeLooseJson(const QString &text);

/** Parses a cloud text, strictly first and then in its loose form. */
bool parseCloudJson(const QString &text, QJsonDocument *document, QString *error = nullptr);

/**
 * A value read as text, the way the cloud's readers take it: a text as it is, a number in its
 * shortest form without a needless fraction (0, 12.5), true/false, "null", an array or object
 * as compact JSON.
 */
QString cloudJsonText(const QJsonValue &value);

/** The common reading of a cloud reply: "result" and "message" as texts, "data" the payload. */
struct CloudReply
{
    bool readable = false; // a JSON object (strict or loose)
    bool hasResult = false;
    QString result;
    QString message;
    bool hasData = false;
    QJsonValue data;
    QString error; // why it was not readable

    /** The call succeeded: the reply was readable and "result" read as text is exactly "0". */
    bool succeeded() const { return readable && hasResult && result == QLatin1String("0"); }
    /** "data" as an array (rows of configuration values or member records); empty otherwise. */
    QJsonArray rows() const { return data.toArray(); }
};

/** Reads a reply; an empty text or one that is no JSON object is not readable. */
CloudReply readCloudReply(const QString &reply);

/** One value of a row of a cloud reply: a text, a number, null, or anything else as its text. */
struct CloudValue
{
    enum class Type { Null, Text, Number, Other };
    Type type = Type::Null;
    QString text; // a text as it is; true, false, an array or object as cloudJsonText() gives it
    double number = 0;

    bool operator==(const CloudValue &o) const
    {
        return type == o.type && text == o.text
            && (type != Type::Number || std::memcmp(&number, &o.number, sizeof number) == 0);
    }
};

/** A value as cloudJsonText() reads it. */
QString cloudJsonText(const CloudValue &value);

/** A reply whose "data" is rows of values: its reading, with every row's values. */
struct CloudRowsReply
{
    bool readable = false;
    bool hasResult = false;
    QString result;
    QString message;
    bool dataIsArray = false;
    struct Row
    {
        bool isArray = false;
        QVector<CloudValue> values;
        bool operator==(const Row &o) const { return isArray == o.isArray && values == o.values; }
    };
    QVector<Row> rows; // each item of "data"; values only for an item that is an array

    bool succeeded() const { return readable && hasResult && result == QLatin1String("0"); }
};

/**
 * Reads a reply as readCloudReply() does, with the items of "data" as rows of values. A
 * megabyte of rows in plain strict JSON is read straight into them; any other text goes
 * through readCloudReply().
 */
CloudRowsReply readCloudRowsReply(const QString &reply);
/** The rows of a reply readCloudReply() read, as readCloudRowsReply() gives them. */
CloudRowsReply cloudRowsOf(const CloudReply &read);

/**
 * The data text the till sends (bills, payments, withdrawals):
 * "{message:查询成功,result:0,data:[['a','b'],['c']]}". A backslash or single quote inside a
 * value is escaped with a backslash, so a value can never end its quotes early.
 */
QString cloudDataText(const QList<QStringList> &rows);
