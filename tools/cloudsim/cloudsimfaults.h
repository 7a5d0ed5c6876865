#pragma once

#include "cloudsimserver.h"

#include <QString>

#include <optional>

/**
 * The fault modes by the names a person gives them, on the command line of cloudsim-server
 * and in its control requests: "none", "empty-object", "not-json", "result-error",
 * "soap-fault", "slow", "lost-reply", "lost-request", "some-keys", "refuse-bill".
 */
QString cloudSimFaultName(CloudSimFault fault);
std::optional<CloudSimFault> cloudSimFaultFromName(const QString &name);

/** A fault for one operation ("*": every operation without a fault of its own). */
struct CloudSimFaultSetting
{
    QString operation;
    CloudSimFault fault = CloudSimFault::None;
    QString message; // the refusal or fault text of result-error and soap-fault
};

/**
 * Reads "OPERATION=MODE" or "OPERATION=MODE:MESSAGE" (the message is everything after the
 * first colon). Nothing, with the reason in error, for any other text.
 */
std::optional<CloudSimFaultSetting> parseCloudSimFault(const QString &text, QString *error);

/** The setting as parseCloudSimFault() reads it back. */
QString cloudSimFaultText(const CloudSimFaultSetting &setting);
