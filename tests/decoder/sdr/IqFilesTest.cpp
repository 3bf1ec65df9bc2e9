// The IQ recordings: each sample format, SigMF's description, 2-channel WAV, and what is wrong with a bad or
// cut-short file said in words.
#include "decoder/sdr/IqFiles.h"
#include "tests/decoder/TestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// The stream is closed on return, so the bytes are on file before a test opens the path.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends just the first n entries of the block, as the others are left from an earlier read, and
// stops at the first read that returns 0.
std::vector<IqSample> ReadAll(IqSource& source) {
    std::vector<IqSample> all, block(3); // a small block: samples span reads
    for (std::size_t n; (n = source.Read(block)) > 0;)
        all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    return all;
}

// Returns an empty string when the file opens, so a search for the expected reason then fails as
// it should. The default rate keeps raw files from being refused for lacking one.
std::string ErrorOf(const std::string& path,
                    const IqFileOptions& options = {.Format = {}, .SampleRate = 1e6}) {
    try {
        OpenIqFile(path, options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Name is used twice: as the format's name on the command line and as the name of the test's file.
struct FormatCase {
    const char* Name;
    IqFormat Format;
    std::vector<std::uint8_t> Bytes;
    std::vector<IqSample> Samples;
};

TEST(IqFilesTest, ReadsEverySampleFormatOfRawFiles) {
    const float half = 0.5f;
    // Four floats of 4 bytes make two samples; memcpy lays them down in the machine's own byte
    // order.
    std::vector<std::uint8_t> f32(16);
    const float values[] = {half, -half, 1.0f, 0.0f};
    std::memcpy(f32.data(), values, sizeof(values));
    // u8 is (byte - 127.5) / 127.5, so 128 gives 0.5 / 127.5. The signed formats divide by 128 and
    // 32768: 0x80 is -128, exactly -1, and 0x40 is 64, thus 0.5. In s16 the low byte comes first:
    // 00 C0 is -16384, thus -0.5.
    const std::vector<FormatCase> cases{
        {"u8", IqFormat::U8, {0, 255, 128, 127}, {{-1.0f, 1.0f}, {0.5f / 127.5f, -0.5f / 127.5f}}},
        {"s8", IqFormat::S8, {0x80, 0x40, 0x00, 0xC0}, {{-1.0f, 0.5f}, {0.0f, -0.5f}}},
        {"s16",
         IqFormat::S16,
         {0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0},
         {{-1.0f, 0.5f}, {0.0f, -0.5f}}},
        {"f32", IqFormat::F32, f32, {{half, -half}, {1.0f, 0.0f}}},
    };
    TemporaryFolder folder;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IqFormatNamed(c.Name), c.Format);
        WriteBytes(folder.File(c.Name), c.Bytes);
        const auto source = OpenIqFile(folder.File(c.Name), {.Format = c.Format, .SampleRate = 250000});
        EXPECT_EQ(source->SampleRate(), 250000);
        const std::vector<IqSample> samples = ReadAll(*source);
        // Stops the test on a wrong count, since the loop below indexes both vectors by it.
        ASSERT_EQ(samples.size(), c.Samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].real(), c.Samples[i].real(), 1e-6);
            EXPECT_NEAR(samples[i].imag(), c.Samples[i].imag(), 1e-6);
        }
        // Asked after ReadAll, so the verdict covers the whole file, as does the progress.
        EXPECT_EQ(source->Damage(), "");
        EXPECT_DOUBLE_EQ(source->Progress(), 1.0);
    }
}

TEST(IqFilesTest, ReadsSigmfByEitherNameAndTellsACutShortRecording) {
    TemporaryFolder folder;
    folder.Write("rec.sigmf-meta", R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 2048000},
        "captures": [{"core:sample_start": 0, "core:frequency": 403.5e6}], "annotations": []})");
    WriteBytes(folder.File("rec.sigmf-data"), {0x00, 0x40, 0x00, 0xC0, 0x01}); // one sample and a byte
    // The description, the data file and the bare name must all lead to the same recording.
    for (const std::string name : {"rec.sigmf-meta", "rec.sigmf-data", "rec"}) {
        SCOPED_TRACE(name);
        // Empty options: format, rate and centre have to come from the description.
        const auto source = OpenIqFile(folder.File(name), {});
        EXPECT_EQ(source->SampleRate(), 2048000);
        EXPECT_EQ(source->CenterHz(), 403.5e6);
        // A ci16 sample takes 4 bytes, so five bytes give one sample, 0x4000 / 32768 = 0.5 for its
        // real part. The byte left over is no error on opening or reading; it shows in Damage.
        const std::vector<IqSample> samples = ReadAll(*source);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_NEAR(samples[0].real(), 0.5f, 1e-6);
        EXPECT_NE(source->Damage().find("ends inside a sample"), std::string::npos) << source->Damage();
    }
}

TEST(IqFilesTest, SaysWhatIsWrongWithABadSigmfDescription) {
    // Each description has one fault and is paired with words the message must contain. "[1, 2]"
    // is valid JSON but not an object, and is refused in the same words as text that is not JSON.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{not json", "not a SigMF description"},
        {"[1, 2]", "not a SigMF description"},
        {R"({"captures": []})", "no \"global\""},
        {R"({"global": {"core:sample_rate": 1e6}})", "core:datatype"},
        {R"({"global": {"core:datatype": "ru8", "core:sample_rate": 1e6}})", "real"},
        {R"({"global": {"core:datatype": "ci16_be", "core:sample_rate": 1e6}})", "not supported"},
        {R"({"global": {"core:datatype": "cu8"}})", "core:sample_rate"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": -5}})", "positive"},
        {R"({"global": {"core:datatype": "cu8", "core:sample_rate": "fast"}})", "core:sample_rate"},
    };
    TemporaryFolder folder;
    // The data file exists and holds a whole cu8 sample, so a refusal can be put down to the
    // description alone.
    WriteBytes(folder.File("bad.sigmf-data"), {1, 2});
    for (const auto& [meta, why] : cases) {
        SCOPED_TRACE(meta);
        // Overwrites the description of the round before; the data file stays.
        folder.Write("bad.sigmf-meta", meta);
        const std::string error = ErrorOf(folder.File("bad.sigmf-meta"));
        // The message must name the file as well as the reason.
        EXPECT_NE(error.find(folder.File("bad.sigmf-meta")), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

TEST(IqFilesTest, SaysWhatIsMissing) {
    TemporaryFolder folder;
    // This description is complete, so what remains to complain of is the absent data file, which
    // the message must name.
    folder.Write("alone.sigmf-meta", R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}})");
    folder.Write("empty.cu8", "");
    folder.Write("one-byte.cu8", "x");
    // One byte is half a u8 sample and counts as no samples, like an empty file. The empty file
    // without a rate must ask for --rate instead, so the rate is looked at first. The empty name
    // stands for the folder.
    const std::vector<std::tuple<std::string, IqFileOptions, std::string>> cases{
        {"alone.sigmf-meta", {}, "alone.sigmf-data: no such file"},
        {"nothing.sigmf-meta", {}, "no such file"},
        {"nothing.cu8", {.Format = {}, .SampleRate = 1e6}, "no such file"},
        {"empty.cu8", {.Format = {}, .SampleRate = 1e6}, "holds no samples"},
        {"one-byte.cu8", {.Format = {}, .SampleRate = 1e6}, "holds no samples"},
        {"empty.cu8", {}, "give --rate"},
        {"", {.Format = {}, .SampleRate = 1e6}, "it is a folder"},
    };
    for (const auto& [name, options, why] : cases) {
        SCOPED_TRACE(name);
        const std::string error = ErrorOf(folder.File(name), options);
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

TEST(IqFilesTest, ReadsStereoWavAsIqAndRefusesMono) {
    TemporaryFolder folder;
    // Both rounds write the same path; the second replaces the mono file with a stereo one.
    for (const int channels : {1, 2}) {
        SF_INFO info{};
        info.samplerate = 96000;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(folder.File("iq.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        const float frames[] = {0.25f, -0.5f, 0.75f, 0.0f};
        // The same four floats make four mono frames or two stereo ones.
        sf_writef_float(file, frames, 4 / channels);
        sf_close(file);
        if (channels == 1) {
            EXPECT_NE(ErrorOf(folder.File("iq.wav")).find("an IQ recording has two"), std::string::npos);
            continue;
        }
        const auto source = OpenIqFile(folder.File("iq.wav"), {});
        EXPECT_EQ(source->SampleRate(), 96000);
        const std::vector<IqSample> samples = ReadAll(*source);
        ASSERT_EQ(samples.size(), 2u);
        // Compared exactly: a float WAV keeps the values bit for bit, with the first channel as
        // the real part and the second as the imaginary.
        EXPECT_EQ(samples[0], IqSample(0.25f, -0.5f));
        EXPECT_EQ(samples[1], IqSample(0.75f, 0.0f));
    }
    // Begins like a WAV file, so looking at the first four bytes is not enough to accept it.
    folder.Write("junk.wav", "RIFF but not really");
    EXPECT_NE(ErrorOf(folder.File("junk.wav")).find("not a WAV recording"), std::string::npos);
}

} // namespace
