// The program's five windows around a fake decoder, with scripted boxes and a data-file folder.
#pragma once

#include "FakeDecoder.h"
#include "ScriptedDialogs.h"
#include "ui/FormConfigureFlight.h"
#include "ui/FormMain.h"
#include "ui/Forms.h"
#include "ui/StringGrid.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The texts of one grid row, from column 0.
std::vector<std::string> RowTexts(const TStringGrid& grid, int row);
// The lines of a data file without their CR LF; a last line without one fails the test.
std::vector<std::string> FileLines(const QString& path);

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Configures a flight through the flight dialog and chooses file as its data file.
    void StartFlight(const std::string& config, const QString& elevation, const QString& file);
    // The decoder delivers text, then one telemetry tick runs.
    void Tick(const std::string& text);
    // Runs what was posted (queued calls, deferred layouts) through the application object.
    static void ProcessEvents();
    // Runs call as an event handler, so that what it raises reaches the application-wide error report.
    static void RunAsEvent(QObject* context, std::function<void()> call);

    QString PathInFolder(const QString& name) const { return Folder.filePath(name); }

    ScriptedDialogs Dialogs;
    TFakeDecoder Decoder;
    TScopedReceiverFactory Factory{TScopedReceiverFactory::Library(Decoder.LibraryPath())};
    QTemporaryDir Folder;
    std::unique_ptr<TForms> Forms;
    TMainForm* Main = nullptr;
};

// Under 4BR:TPUVNNNF: a valid raw data frame, a second one with a lower pressure, and a rejected one.
inline const std::string DataFrame = "1A23FF1900C81F40";
inline const std::string LowerPressureFrame = "1A23E01900C81F40";
inline const std::string InvalidFrame = "1A23FF1900C8-F40";
inline const std::string FlightConfigString = "4BR:TPUVNNNF";
