// Durable appending: ordinary writes, failures of several kinds, recovery, and a new flight while lines wait.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "codec/CommonUtilities.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileWriter.h"
#include "tests/datafile/TempFolder.h"

namespace {

const char* const Config = "4BR:TPUVNNNF";

// Records numbered from first on, each with its number in the frame text.
TUlvaneResultList Frames(int first, int count) {
    TUlvaneResult config;
    config.SetConfigString(Config);
    TUlvaneResultList records;
    // The number n sets time, T, P and frame text alike: n = 2 gives two seconds past noon, 8.0,
    // 998.0 and FRAME2. Lines therefore differ from each other, and a lost, repeated or misplaced
    // one changes the file's bytes.
    for (int n = first; n < first + count; ++n) {
        auto record = std::make_unique<TUlvaneResult>();
        record->Assign(config);
        record->Time = 46000.5 + n / 86400.0;
        record->Values[1] = 10.0 - n;
        record->Values[2] = 1000.0 - n;
        record->RawData = "FRAME" + std::to_string(n);
        records.push_back(std::move(record));
    }
    return records;
}

// The text comes from the same numbering as Frames, so Lines(0, 6) equals what three batches of
// two, starting at 0, 2 and 4, must leave in the file.
std::string Lines(int first, int count) {
    std::string text;
    for (const auto& record : Frames(first, count))
        text += record->GetDataLine() + "\r\n";
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A data file with its header and a writer whose writes can be made to fail.
class WriterTest : public testing::Test {
protected:
    // The header goes to disk first because the writer only adds lines to an existing file. Its
    // bytes are kept so that tests can compare whole files.
    void SetUp() override {
        WriteDataFileHeader(Path, ConfigRecord(), 100.0);
        Header = ReadBytes(Path);
    }
    static TUlvaneResult ConfigRecord() {
        TUlvaneResult config;
        config.SetConfigString(Config);
        return config;
    }
    // This stands in for the system's write and keeps its contract: a byte count, or -1 with errno
    // set. While FailWith is 0 it passes straight through.
    ssize_t Write(int fd, const char* data, std::size_t size) {
        if (FailWith == 0)
            return ::write(fd, data, size);
        // Half the bytes land before the failure, as on a disk that fills up mid-write.
        const ssize_t written = ::write(fd, data, size / 2);
        // If the real write fails as well, its own errno is left in place and the injected one is
        // not used.
        if (written < 0)
            return written;
        // errno is set after the real write, which could otherwise overwrite it.
        errno = FailWith;
        return -1;
    }

    ScopedFormatSettings Settings{TFormatSettings{}};
    TTempFolder Folder;
    std::string Path = Folder.File("flight.txt");
    std::string Header;
    int FailWith = 0;
    // The lambda keeps a pointer to the fixture and looks at FailWith at each write, so a test can
    // switch failures on and off after the writer is built. Being declared last, Writer is
    // destroyed first, while the members it reaches through the lambda still exist.
    TDataFileWriter Writer{
        [this](int fd, const char* data, std::size_t size) { return Write(fd, data, size); }};
};

TEST_F(WriterTest, AppendsCompleteLinesOnEveryCall) {
    EXPECT_EQ(Writer.Path(), "");
    // Start returns a notice only when an earlier flight's frames are affected, so the first start
    // gives an empty text.
    EXPECT_EQ(Writer.Start(Path), "");
    EXPECT_EQ(Writer.Path(), Path);
    for (int call = 0; call < 3; ++call) {
        const TAppendReport report = Writer.Append(Frames(call * 2, 2));
        EXPECT_EQ(report.Status, TAppendStatus::Written);
        EXPECT_EQ(report.Message, "");
    }
    // An append with no records is allowed and, with nothing waiting, counts as written.
    EXPECT_EQ(Writer.Append({}).Status, TAppendStatus::Written);
    EXPECT_EQ(ReadBytes(Path), Header + Lines(0, 6));
    EXPECT_EQ(Writer.WaitingCount(), 0u);
}

TEST_F(WriterTest, AppendBeforeStartIsAProgrammingError) {
    // A missing Start is thrown as a logic error, while trouble with the file is reported through
    // the status and message of the append.
    EXPECT_THROW(Writer.Append(Frames(0, 1)), std::logic_error);
}

// One way of making the file unwritable and of mending it again.
struct TFailureKind {
    std::string Name;
    std::function<std::string(WriterTest&, const std::string& path)> Break; // returns the expected reason
    std::function<void(WriterTest&, const std::string& path, const std::string& bytes)> Mend;
};

void PrintTo(const TFailureKind& c, std::ostream* out) {
    *out << c.Name;
}

class WriterFailure : public WriterTest, public testing::WithParamInterface<TFailureKind> {
public:
    using WriterTest::FailWith;
    ~WriterFailure() override {
        if (Limit.rlim_cur != RLIM_INFINITY || Limit.rlim_max != RLIM_INFINITY)
            ::setrlimit(RLIMIT_FSIZE, &Limit);
    }
    rlimit Limit{RLIM_INFINITY, RLIM_INFINITY};
    void (*OldHandler)(int) = SIG_DFL;
};

// The effective user id is asked for, since that is the one file permissions are normally checked
// against.
bool IsRoot() {
    return ::geteuid() == 0;
}

const TFailureKind RemovedFile{
    "RemovedFile",
    [](WriterTest&, const std::string& path) {
        // The append must fail here and not create the file anew, because a new file would start
        // without its header. Mending puts back the header and the two frames already written.
        std::filesystem::remove(path);
        return std::string("No such file or directory");
    },
    [](WriterTest&, const std::string& path, const std::string& bytes) { WriteBytes(path, bytes); }};

// Permissions do not stop root, so there the write itself reports the read-only medium.
const TFailureKind ReadOnly{"ReadOnlyFileAndFolder",
                            [](WriterTest& test, const std::string& path) {
                                if (IsRoot()) {
                                    static_cast<WriterFailure&>(test).FailWith = EROFS;
                                    return std::string("Read-only file system");
                                }
                                // The file loses its write permission but stays readable, so the
                                // test can still compare its bytes during the failure.
                                std::filesystem::permissions(path, std::filesystem::perms::owner_read);
                                // Without write permission on the folder no file can be created or
                                // replaced in it either. The execute permission stays, because
                                // paths inside the folder cannot be resolved without it.
                                std::filesystem::permissions(std::filesystem::path(path).parent_path(),
                                                             std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_exec);
                                return std::string("Permission denied");
                            },
                            [](WriterTest& test, const std::string& path, const std::string&) {
                                static_cast<WriterFailure&>(test).FailWith = 0;
                                // The folder gets its full permissions back too, as files in it
                                // could not be deleted otherwise.
                                std::filesystem::permissions(std::filesystem::path(path).parent_path(),
                                                             std::filesystem::perms::owner_all);
                                std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write);
                            }};

// The file size limit lets part of the lines through and then refuses the rest.
const TFailureKind FileSizeLimit{"FullDiskBySizeLimit",
                                 [](WriterTest& test, const std::string& path) {
                                     auto& failure = static_cast<WriterFailure&>(test);
                                     ::getrlimit(RLIMIT_FSIZE, &failure.Limit);
                                     // By default SIGXFSZ ends the process. With the signal
                                     // ignored, the write over the limit fails with EFBIG instead,
                                     // and the test can go on.
                                     failure.OldHandler = std::signal(SIGXFSZ, SIG_IGN);
                                     // The limit lies 20 bytes past the current size, so the three
                                     // new lines cannot fit and the write stops within them. Only
                                     // the soft limit is lowered: an ordinary process could not
                                     // raise the hard one again.
                                     const rlimit tight{
                                         static_cast<rlim_t>(std::filesystem::file_size(path) + 20),
                                         failure.Limit.rlim_max};
                                     ::setrlimit(RLIMIT_FSIZE, &tight);
                                     return std::string("File too large");
                                 },
                                 [](WriterTest& test, const std::string&, const std::string&) {
                                     auto& failure = static_cast<WriterFailure&>(test);
                                     ::setrlimit(RLIMIT_FSIZE, &failure.Limit);
                                     failure.Limit = {RLIM_INFINITY, RLIM_INFINITY};
                                     // The signal's earlier handling returns only after the limit
                                     // is lifted, so no write meets the tight limit with the
                                     // default action in force.
                                     std::signal(SIGXFSZ, failure.OldHandler);
                                 }};

const TFailureKind InjectedFullDisk{"FullDiskHalfWritten",
                                    [](WriterTest& test, const std::string&) {
                                        // Through the fixture's Write, half of the bytes reach the
                                        // file before this error, so the writer has a partial line
                                        // to take away again.
                                        static_cast<WriterFailure&>(test).FailWith = ENOSPC;
                                        return std::string("No space left on device");
                                    },
                                    [](WriterTest& test, const std::string&, const std::string&) {
                                        static_cast<WriterFailure&>(test).FailWith = 0;
                                    }};

// Frames 0 and 1 are written, 2 to 4 begin the failure, and 5 joins them, so four wait. After
// mending, the append of 6 and 7 first writes the four and then its own two. Frame 8 goes out
// normally, and the file holds 0 to 8 in order.
TEST_P(WriterFailure, KeepsEveryFrameAndWritesThemInOrderOnRecovery) {
    const TFailureKind& kind = GetParam();
    Writer.Start(Path);
    ASSERT_EQ(Writer.Append(Frames(0, 2)).Status, TAppendStatus::Written);
    const std::string before = ReadBytes(Path);

    const std::string reason = kind.Break(*this, Path);
    const TAppendReport began = Writer.Append(Frames(2, 3));
    EXPECT_EQ(began.Status, TAppendStatus::FailureBegan);
    EXPECT_TRUE(Contains(began.Message, "\"" + Path + "\"")) << began.Message;
    EXPECT_TRUE(Contains(began.Message, reason)) << began.Message;
    EXPECT_TRUE(Contains(began.Message, "3 data frames are kept")) << began.Message;
    // The removed file has no bytes to compare, so the check applies to the kinds that leave the
    // file in place.
    if (std::filesystem::exists(Path)) {
        EXPECT_EQ(ReadBytes(Path), before) << "a failed append must leave no partial line";
    }

    const TAppendReport silent = Writer.Append(Frames(5, 1));
    EXPECT_EQ(silent.Status, TAppendStatus::StillFailing);
    // A failure is announced once, when it begins. Later appends keep their frames and report only
    // the status, so the user is not told again at each batch.
    EXPECT_EQ(silent.Message, "");
    // An empty append also tries the waiting frames again, and here it fails again without
    // changing their number.
    EXPECT_EQ(Writer.Append({}).Status, TAppendStatus::StillFailing);
    EXPECT_EQ(Writer.WaitingCount(), 4u);
    EXPECT_TRUE(Contains(Writer.WaitingSummary(), "4 data frames could not be written to \"" + Path + "\""));

    kind.Mend(*this, Path, before);
    const TAppendReport recovered = Writer.Append(Frames(6, 2));
    EXPECT_EQ(recovered.Status, TAppendStatus::Recovered);
    // The message counts the four frames that had waited, not the two that arrived with this call.
    EXPECT_TRUE(Contains(recovered.Message, "\"" + Path + "\" can be written again: the 4 data frames kept"))
        << recovered.Message;
    EXPECT_EQ(Writer.WaitingCount(), 0u);
    EXPECT_EQ(Writer.WaitingSummary(), "");
    EXPECT_EQ(Writer.Append(Frames(8, 1)).Status, TAppendStatus::Written);
    EXPECT_EQ(ReadBytes(Path), Header + Lines(0, 9));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterFailure,
                         testing::Values(RemovedFile, ReadOnly, FileSizeLimit, InjectedFullDisk),
                         [](const testing::TestParamInfo<TFailureKind>& test) { return test.param.Name; });

TEST_F(WriterTest, NewFlightKeepsTheOldFilesFramesForTheOldFile) {
    Writer.Start(Path);
    Writer.Append(Frames(0, 1));
    const std::string oldBytes = ReadBytes(Path);
    std::filesystem::remove(Path);
    ASSERT_EQ(Writer.Append(Frames(1, 2)).Status, TAppendStatus::FailureBegan);

    const std::string newPath = Folder.File("next-flight.txt");
    WriteDataFileHeader(newPath, ConfigRecord(), 100.0);
    // The notice goes out at the change of flight, since from here on Path names the new file and
    // the waiting frames belong to another.
    const std::string notice = Writer.Start(newPath);
    EXPECT_TRUE(
        Contains(notice, "2 data frames of the earlier flight could not be written to \"" + Path + "\""))
        << notice;
    EXPECT_EQ(Writer.Path(), newPath);

    // The new file is written at once; the old file's frames go on waiting without a new message.
    const TAppendReport report = Writer.Append(Frames(100, 2));
    // One status covers both files: it is StillFailing because of the old one, although both new
    // frames reached the new file.
    EXPECT_EQ(report.Status, TAppendStatus::StillFailing);
    EXPECT_EQ(report.Message, "");
    EXPECT_EQ(ReadBytes(newPath), Header + Lines(100, 2));
    EXPECT_EQ(Writer.WaitingCount(), 2u);

    // Each file has its own failure streak, told once when it begins and once when it ends.
    const std::string newBytes = ReadBytes(newPath);
    std::filesystem::remove(newPath);
    const TAppendReport newFails = Writer.Append(Frames(102, 1));
    // A failure that begins takes precedence over the old file's continuing one, so the user
    // learns of it.
    EXPECT_EQ(newFails.Status, TAppendStatus::FailureBegan);
    EXPECT_TRUE(Contains(newFails.Message, "Cannot write to the data file \"" + newPath + "\""))
        << newFails.Message;
    // The old path is looked for with its closing quote, as the message puts it, to prove that
    // only the new file is named.
    EXPECT_FALSE(Contains(newFails.Message, Path + "\"")) << newFails.Message;
    WriteBytes(newPath, newBytes);
    // No new records are needed to recover: the empty append writes frame 102 to the new file,
    // while the two old frames go on waiting.
    const TAppendReport newRecovers = Writer.Append({});
    EXPECT_EQ(newRecovers.Status, TAppendStatus::Recovered);
    EXPECT_TRUE(Contains(newRecovers.Message, "The data file \"" + newPath + "\" can be written again"))
        << newRecovers.Message;
    EXPECT_EQ(Writer.WaitingCount(), 2u);

    WriteBytes(Path, oldBytes);
    const TAppendReport recovered = Writer.Append({});
    EXPECT_EQ(recovered.Status, TAppendStatus::Recovered);
    EXPECT_TRUE(
        Contains(recovered.Message, "The earlier flight's data file \"" + Path + "\" can be written again"))
        << recovered.Message;
    // Each file ends with its own frames only: 0 to 2 in the old one, 100 to 102 in the new one.
    EXPECT_EQ(ReadBytes(Path), Header + Lines(0, 3));
    EXPECT_EQ(ReadBytes(newPath), Header + Lines(100, 3));
    EXPECT_EQ(Writer.WaitingCount(), 0u);
}

TEST_F(WriterTest, NewFlightReplacingTheWaitingFileSaysItsFramesAreDropped) {
    Writer.Start(Path);
    FailWith = EIO;
    ASSERT_EQ(Writer.Append(Frames(0, 2)).Status, TAppendStatus::FailureBegan);
    FailWith = 0;

    // Writing the header replaces the file that the two frames were waiting for. Start on the same
    // path must then drop them, or lines of the earlier flight would land under the new header.
    WriteDataFileHeader(Path, ConfigRecord(), 200.0);
    const std::string notice = Writer.Start(Path);
    EXPECT_TRUE(Contains(notice, "2 data frames of the earlier flight")) << notice;
    EXPECT_TRUE(Contains(notice, "dropped")) << notice;
    EXPECT_EQ(Writer.WaitingCount(), 0u);
    EXPECT_EQ(Writer.Append(Frames(5, 1)).Status, TAppendStatus::Written);
    // FRAME0 would appear if half-written bytes or a dropped frame had survived. The new flight's
    // only frame is number 5, so the two cannot be confused.
    EXPECT_FALSE(Contains(ReadBytes(Path), "FRAME0"));
}

} // namespace
