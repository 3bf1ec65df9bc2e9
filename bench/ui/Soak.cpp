// A long run of the whole program on the offscreen platform: several simulated flights at a high
// speed-up, the decoder program restarted between flights and once within one, and a disk that fills
// and frees in the middle of another. Prints, per flight, frames sent against rows shown against
// lines in the file, and for the run the memory at the start and the end, open files and CPU time per
// simulated hour. Settings: SOAK_FLIGHTS (4), SOAK_HOURS (6 simulated hours a flight), SOAK_SPEEDUP (900).
#include "support/ScriptedDialogs.h"

#include "ui/FormAutoConfigure.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/StringGrid.h"

#include <sys/mount.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// An unset or empty variable gives the fallback, but text that is not a number reads as 0.
// SOAK_SPEEDUP is a divisor later, so it has to be a positive number.
double Setting(const char* name, double fallback) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : value.toDouble();
}

// std::stol skips the blanks after the label and stops at the unit, which leaves the plain number
// of kB. Without such a line the result is 0.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The listing holds a descriptor of its own while it runs and counts it too. Both readings include
// it, so comparing them is still fair.
long OpenFiles() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// User and system time of all threads of this process. The decoder is a child process, so its work
// is not in the figure.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts line ends and takes off the four heading lines: 34 line ends are 30 data lines. A last
// line without its line end is not counted, and -1 means that the file could not be opened.
long DataLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long lines = 0;
    for (char c : file.readAll())
        lines += c == '\n' ? 1 : 0;
    return lines - 4;
}

// StartDecoder has to come before Tick and StopDecoder, which both use Decoder. All three append
// the decoder's output to Echo, which is never cleared, so a position in it stays valid when the
// decoder is restarted.
class Soak : public ::testing::Test {
protected:
    void StartDecoder(int seed) {
        // This destroys any earlier process object along with its unread output, so StopDecoder
        // has to collect that first.
        Decoder = std::make_unique<QProcess>();
        Decoder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Decoder->start(QCoreApplication::applicationDirPath() + QStringLiteral("/caldrine-cw"),
                       {QStringLiteral("simulate"), QStringLiteral("--speedup"), QString::number(Speedup),
                        // On the ground long enough for the detection to see repeated broadcasts.
                        QStringLiteral("--ground"), QString::number(Speedup * 30),
                        QStringLiteral("--rebroadcast"), QStringLiteral("60"), QStringLiteral("--seed"),
                        QString::number(seed), QStringLiteral("--socket"), SocketPath,
                        QStringLiteral("--echo")});
        ASSERT_TRUE(Decoder->waitForStarted(10000));
        // The first output is the sign that the program is up. It is part of the echo and is kept
        // like the rest.
        ASSERT_TRUE(Decoder->waitForReadyRead(10000)) << "the decoder program did not start";
        Echo += Decoder->readAllStandardOutput();
    }

    void StopDecoder() {
        Echo += Decoder->readAllStandardOutput();
        // Output can still arrive between the first read and the exit, hence a second read after
        // the wait.
        Decoder->terminate();
        Decoder->waitForFinished(5000);
        Echo += Decoder->readAllStandardOutput();
    }

    // Each round serves events for 100 ms, ticks once and collects the echo. The deadline is
    // checked only between rounds, so a wait can run over by about one round.
    void Tick(TMainForm& main, double seconds) {
        const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
        while (!deadline.hasExpired()) {
            QTest::qWait(100);
            main.TelemetryTimerTimer();
            Echo += Decoder->readAllStandardOutput();
        }
    }

    // Data frames (not blank, no configuration) the decoder sent from the given point of its echo on.
    long FramesSentSince(qsizetype from) const {
        // The first and last pieces are skipped, since the echo may begin or end inside a frame.
        // "/1A23FF1900C81F40/" splits into an empty piece, the frame and an empty piece, which
        // counts as 1. A colon marks a configuration such as 4BR:TPUVNNNF.
        const QList<QByteArray> pieces = Echo.mid(from).split('/');
        long frames = 0;
        for (qsizetype i = 1; i + 1 < pieces.size(); ++i)
            frames += (!pieces[i].trimmed().isEmpty() && !pieces[i].contains(':')) ? 1 : 0;
        return frames;
    }

    // Folder must stay above SocketPath, whose initializer uses it. It is also destroyed after
    // Decoder, so the folder outlives the process object.
    QTemporaryDir Folder;
    QString SocketPath = Folder.filePath(QStringLiteral("decoder.sock"));
    double Speedup = Setting("SOAK_SPEEDUP", 900);
    std::unique_ptr<QProcess> Decoder;
    QByteArray Echo;
    ScriptedDialogs Dialogs;
};

TEST_F(Soak, DayOfFlights) {
    const int flights = static_cast<int>(Setting("SOAK_FLIGHTS", 4));
    const double hours = Setting("SOAK_HOURS", 6);
    // Real seconds per flight: 6 hours at a speed-up of 900 are 21600 / 900 = 24 seconds, run as
    // two halves of 12.
    const double flightSeconds = hours * 3600 / Speedup;
    const QString disk = Folder.filePath(QStringLiteral("disk"));
    QDir().mkpath(disk);
    // Where mounting is refused, the test still runs: flight 2 then writes to the ordinary folder
    // and the filling is skipped.
    const bool smallDisk = mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=8m") == 0;
    // A scope guard: the pointer itself is never used, it only has to be non-null for the deleter
    // to run. Being declared before the forms, it unmounts after they are gone, and before the
    // fixture removes Folder.
    const std::unique_ptr<void, std::function<void(void*)>> unmount(
        smallDisk ? this : nullptr, [&](void*) { umount2(disk.toLocal8Bit().constData(), MNT_DETACH); });
    // The variable is set and the decoder started before the forms are built, so that the window
    // can find the socket.
    qputenv("DXSOFTEX_SOCKET", QFile::encodeName(SocketPath));

    StartDecoder(1);
    TForms forms;
    TMainForm& main = *forms.Main;
    main.show();
    ASSERT_TRUE(main.CwGetAvailable()) << Dialogs.Informations.join(QLatin1Char('\n')).toStdString();
    main.TelemetryTimer->stop();
    // The baselines are taken with the window already up, so the cost of starting is not charged
    // to the flights.
    const long startKb = ResidentKb();
    const long startFiles = OpenFiles();
    const double startCpu = CpuSeconds();
    std::printf("flight  frames-sent  rows-shown  file-lines  errors  rss-MB\n");
    for (int flight = 1; flight <= flights; ++flight) {
        if (flight > 1) {
            StopDecoder();
            StartDecoder(flight);
        }
        main.RunButton->click();
        forms.ConfigureFlight->AutomaticButton->click();
        const QDeadlineTimer detect(60000);
        while (!forms.AutoConfigure->OkButton->isEnabled() && !detect.hasExpired())
            Tick(main, 0.1);
        ASSERT_TRUE(forms.AutoConfigure->OkButton->isEnabled()) << "flight " << flight;
        forms.AutoConfigure->OkButton->click();
        const QString file =
            (smallDisk && flight == 2 ? disk : Folder.path()) + QStringLiteral("/flight%1.txt").arg(flight);
        Dialogs.NewFileAnswers.push_back(file);
        forms.ConfigureFlight->ElevationEdit->setText(QStringLiteral("150"));
        forms.ConfigureFlight->OkButton->click();
        ASSERT_EQ(main.State(), asRunning);
        // Frames sent during the detection belong to no row, so counting starts here.
        const qsizetype echoStart = Echo.size();
        const qsizetype errorsBefore = Dialogs.Errors.size();

        Tick(main, flightSeconds / 2);
        if (flight == 2 && smallDisk) {
            const std::string filler = (disk + QStringLiteral("/filler")).toStdString();
            {
                std::ofstream fill(filler, std::ios::binary);
                const std::string block(64 << 10, 'x');
                // Writes 64 KiB blocks until one fails, at most 128 of them on 8 MiB. The inner
                // scope closes the file before the ticks go on.
                while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
                    ;
            }
            // Rows keep arriving for three seconds while the disk is full. Removing the filler
            // then gives the second half of the flight room again.
            Tick(main, 3);
            std::filesystem::remove(filler);
        }
        if (flight == 3) {
            StopDecoder(); // the decoder program dies and comes back within the flight
            StartDecoder(100 + flight);
        }
        Tick(main, flightSeconds / 2);

        // Assigned rather than appended, so that no answer left from an earlier step is taken for
        // this question.
        Dialogs.ConfirmAnswers = {true};
        main.StopButton->click();
        const long sent = FramesSentSince(echoStart);
        const long rows = main.CurrentDataGrid->RowCount() - 2;
        std::printf("%6d  %11ld  %10ld  %10ld  %6lld  %6.1f\n", flight, sent, rows, DataLines(file),
                    static_cast<long long>(Dialogs.Errors.size() - errorsBefore),
                    static_cast<double>(ResidentKb()) / 1024.0);
        std::fflush(stdout);
        // Only the file is held to the rows shown; the frames sent are printed for comparison.
        // EXPECT lets the remaining flights run after a mismatch.
        EXPECT_EQ(DataLines(file), rows) << "flight " << flight;
        Dialogs.ConfirmAnswers = {true};
        main.ClearButton->click();
    }
    StopDecoder();
    const double simulatedHours = flights * hours;
    std::printf("memory %.1f MB at the start, %.1f MB at the end; open files %ld then %ld; "
                "CPU %.2f s per simulated hour (%.0f simulated hours)%s\n",
                static_cast<double>(startKb) / 1024.0, static_cast<double>(ResidentKb()) / 1024.0, startFiles,
                OpenFiles(), (CpuSeconds() - startCpu) / simulatedHours, simulatedHours,
                smallDisk ? "" : "; no disk filled (mounting a small disk needs root)");
    for (const QString& error : Dialogs.Errors)
        std::printf("error shown: %s\n", error.toLocal8Bit().constData());
    qunsetenv("DXSOFTEX_SOCKET");
}

} // namespace
