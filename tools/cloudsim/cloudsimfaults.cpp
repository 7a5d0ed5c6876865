/*
 * Maps fault modes to and from the names a person types, and reads and writes the
 * OPERATION=MODE[:MESSAGE] text of one fault setting. All four functions go through the single
 * ten-entry names table, so a mode missing there can be neither named nor parsed.
 */
#include "cloudsimfaults.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<CloudSimFault, const char *>, 10> names {{
    {CloudSimFault::None, "none"},
    {CloudSimFault::EmptyObject, "empty-object"},
    {CloudSimFault::NotJson, "not-json"},
    {CloudSimFault::ResultError, "result-error"},
    {CloudSimFault::SoapFault, "soap-fault"},
    {CloudSimFault::Slow, "slow"},
    {CloudSimFault::LostReply, "lost-reply"},
    {CloudSimFault::LostRequest, "lost-request"},
    {CloudSimFault::SomeKeys, "some-keys"},
    {CloudSimFault::RefuseBill, "refuse-bill"},
}};

} // namespace

QString cloudSimFaultName(CloudSimFault fault)
{
    // A value missing from the table gives an empty name.
    for (const auto &[value, name] : names)
        if (value == fault)
            return QString::fromLatin1(name);
    return QString();
}

std::optional<CloudSimFault> cloudSimFaultFromName(const QString &name)
{
    // Matching trims and ignores case, so " Slow " reads as slow.
    for (const auto &[value, text] : names)
        if (name.trimmed().compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<CloudSimFaultSetting> parseCloudSimFault(const QString &text, QString *error)
{
    const int equals = text.indexOf(QLatin1Char('='));
    const QString operation = text.left(equals).trimmed();
    // Text without '=' or with nothing but spaces before it is refused with the expected form.
    if (equals < 0 || operation.isEmpty()) {
        *error = QStringLiteral("\"%1\": give OPERATION=MODE or OPERATION=MODE:MESSAGE").arg(text);
        return std::nullopt;
    }
    const QString rest = text.mid(equals + 1);
    const int colon = rest.indexOf(QLatin1Char(':'));
    // Only the first colon splits: storePayData=result-error:bad: x gives mode result-error and
    // message "bad: x", kept untrimmed, while the operation is trimmed.
    const QString mode = colon < 0 ? rest : rest.left(colon);
    const std::optional<CloudSimFault> fault = cloudSimFaultFromName(mode);
    if (!fault) {
        QStringList known;
        for (const auto &entry : names)
            known << QString::fromLatin1(entry.second);
        *error = QStringLiteral("\"%1\" is no fault mode (%2)")
                     .arg(mode.trimmed(), known.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return CloudSimFaultSetting {operation, *fault, colon < 0 ? QString() : rest.mid(colon + 1)};
}

QString cloudSimFaultText(const CloudSimFaultSetting &setting)
{
    QString text = setting.operation + QLatin1Char('=') + cloudSimFaultName(setting.fault);
    // An empty message is left out, so parseCloudSimFault() reads the text back to the same
    // setting.
    if (!setting.message.isEmpty())
        text += QLatin1Char(':') + setting.message;
    return text;
}
