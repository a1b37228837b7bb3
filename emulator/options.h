#pragma once

// The emulator's command line, parsed and checked before anything is opened.

#include "emulator/emulator.h"

#include <QStringList>
#include <optional>

namespace kelvara::emulator {

struct Options
{
    QString statePath;             // empty: in memory
    EmulatorConfig network;
    std::optional<qint32> password;
    std::optional<qint32> deviceId;
    std::optional<QString> serial;
    std::optional<QString> product;
    QString importPath;
    bool demo = false;
    qint32 generate = 0;

    // punch mode
    bool punch = false;
    qint32 punchEnroll = 0;
    qint32 punchVerifyMode = 1;
    QString connectHost;
    quint16 connectPort = 0;
};

enum class ParseOutcome { Run, Help, Error };

// On Help, `message` is the help text; on Error, it says what is wrong.
ParseOutcome parseOptions(const QStringList &arguments, Options &options, QString &message);

} // namespace kelvara::emulator
