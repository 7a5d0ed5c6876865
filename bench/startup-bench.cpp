// The front desk's start on the sample store of the cloud double, up to the moment the login
// window shows: the splash with its file check and update check against a local update
// server, the store settings, the data module and the desk locks, in a program folder set up
// as scripts/run sets one up. The splash runs as it does for the cashier, waits included.
// On a display (DISPLAY, with xdotool installed) the real Tillora program is timed as well,
// from its exec to its login window shown on the display.
#include "realtill.h"

#include <frontdesk/app/startupsequence.h>

#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untSnIni.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untDataModule.h>
#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <benchmark/benchmark.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

namespace {

void startToTheLogin(benchmark::State &state)
{
    ensureTestApplication();
    CloudSimServer cloud;
    LocalHttpServer http;
    if (!cloud.start() || !http.isListening()) {
        state.SkipWithError("the cloud double did not start");
        return;
    }
    TempProgramFolder folder;
    for (const char *file : {"data/kzqddbe.mdb", "cashml/cashdb", "cashml/cashdbnew.db",
                             "cashml/migration.sqlite3", "Tillora"})
        folder.writeFile(QString::fromLatin1(file), QByteArray());
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), cloud.baseUrl());
    TillSettings::setOverride(QStringLiteral("Update/ServerAddress"), http.url(QString()));
    TillSettings::setOverride(QStringLiteral("Startup/RequiredFiles"),
                              QStringLiteral("data/kzqddbe.mdb,Tillora"));
    http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"), "[202001010000]\r\n");
    SnIni ini;
    ini.setStoreAccount({QStringLiteral("jvx"), QStringLiteral("jvx"), QStringLiteral("E0001"),
                         QStringLiteral("0001"), QStringLiteral("示例餐厅"),
                         QStringLiteral("示例")});
    ini.setHtcode(QStringLiteral("001"));
    ini.save();
    ScriptedMessageBoxes boxes;
    QTemporaryDir lockDir;

    QElapsedTimer clock;
    qint64 untilLogin = 0;
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (qobject_cast<TfrmLogin *>(dialog)) {
            dialog->show();
            untilLogin = clock.nsecsElapsed();
            return 0; // closed: the start ends here
        }
        return dialog->exec();
    });
    const auto start = [&] {
        InstanceLock lock(lockDir.filePath(QStringLiteral("front.lock")));
        StartupSequence startup({QStringLiteral("--home"), folder.path()}, &lock);
        clock.start();
        const bool reached
            = startup.run() == StartupSequence::Outcome::LoginEnded && untilLogin > 0;
        delete std::exchange(dbm, nullptr);
        Database::closeAllConnections();
        return reached;
    };
    // The first start of a fresh folder also builds the database and downloads the store.
    if (!start()) {
        state.SkipWithError("the start did not reach the login");
        return;
    }
    state.counters["first_start_ms"] = untilLogin / 1e6;
    for (auto _ : state) {
        untilLogin = 0;
        if (!start()) {
            state.SkipWithError("the start did not reach the login");
            break;
        }
        state.SetIterationTime(untilLogin / 1e9);
    }
}

void execToTheLogin(benchmark::State &state)
{
    ensureTestApplication();
    if (!RealTill::displayAvailable()) {
        state.SkipWithError("no display to show Tillora on (DISPLAY and xdotool)");
        return;
    }
    CloudSimServer cloud;
    LocalHttpServer http;
    if (!cloud.start() || !http.isListening()) {
        state.SkipWithError("the cloud double did not start");
        return;
    }
    http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"), "[000000000000]\r\n");
    QTemporaryDir home;
    if (!RealTill::initFolder(QStringLiteral(TILLORA_INIT), home.path(), cloud.baseUrl(),
                              http.url(QString()))) {
        state.SkipWithError("tillora-init failed");
        return;
    }
    const auto start = [&] {
        RealTill till;
        if (!till.start(QStringLiteral(TILLORA), home.path()))
            return qint64(-1);
        return till.waitForWindow(QStringLiteral("^Zuvi餐饮管理-登录$"), 120000);
    };
    // The first start of a fresh folder also builds the database and downloads the store.
    const qint64 first = start();
    if (first < 0) {
        state.SkipWithError("Tillora did not show its login window");
        return;
    }
    state.counters["first_start_ms"] = first / 1e6;
    for (auto _ : state) {
        const qint64 untilLogin = start();
        if (untilLogin < 0) {
            state.SkipWithError("Tillora did not show its login window");
            break;
        }
        state.SetIterationTime(untilLogin / 1e9);
    }
}

} // namespace

BENCHMARK(startToTheLogin)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(execToTheLogin)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
