// The converter command, run as a user runs it: every image kind through it into every
// texture format the device offers and back through the DDS reader, its description of
// files, and its failures.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/runtime/machine_profile.h"
#include "platform/runtime/offscreen_device.h"
#include "texture/decoded_image.h"
#include "codecs/format_traits.h"
#include "texture/texture_loader.h"
#include "transfer/filters.h"

namespace {

namespace fs = std::filesystem;

// Path of the built converter, which every test runs as a separate process.
const std::string CONVERTER = std::string(ORBIQUE_BINARY_DIR) + "/tools/texconv/orbique-texconv";

// Targa names resolve to the texture fixtures and every other name to the decoder fixtures. The
// check needs a name longer than ".tga" alone.
std::string Fixture(const std::string& name) {
    const bool targa = name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0;
    return std::string(ORBIQUE_SOURCE_DIR) + (targa ? "/tests/texture/fixtures/" : "/tests/texture/decoders/fixtures/") +
           name;
}

// A missing or unreadable file gives an empty vector rather than an error, so callers notice only
// through what they do with the bytes.
std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CommandResult {
    int status;
    std::string output;  // standard output and standard error together
};

// The command goes through the shell, with 2>&1 so that error messages land in the captured
// output.
CommandResult RunConverter(const std::string& arguments) {
    const std::string command = CONVERTER + " " + arguments + " 2>&1";
    CommandResult run{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, got);
    const int status = pclose(pipe);
    // Status is -1 when popen failed or the process did not exit normally, for example on a
    // signal. Otherwise it is the exit code.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each test gets a folder named after the process id under the test temp directory. The folder is
// cleared before use and removed afterwards, so runs do not see each other's files.
class Converter : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / ("texconv_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_TRUE(fs::exists(CONVERTER)) << CONVERTER;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// One file of each kind the decoders read. The bare DIB is a bitmap without its 14-byte
// file header.
const char* const KIND_FIXTURES[] = {"bmp_rgb32.bmp", "jpeg_colour.jpg", "rgba32_top.tga", "png_rgba8.png",
                                     "ppm_rgb_p6.ppm"};

// Must run after SetUp, because the bare DIB is written into the test folder.
std::vector<std::string> KindFiles(const fs::path& folder) {
    std::vector<std::string> files;
    for (const char* name : KIND_FIXTURES) files.push_back(Fixture(name));
    const std::vector<BYTE> bitmap = ReadFile(Fixture("bmp_rgb32.bmp"));
    const fs::path dib = folder / "bare.dib";
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // handed on.
    std::ofstream(dib, std::ios::binary).write(reinterpret_cast<const char*>(bitmap.data() + 14), bitmap.size() - 14);
    files.push_back(dib.string());
    return files;
}

// Output names are the input stem plus ".dds", so two inputs with the same stem map to one output
// file.
std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

// The texture the library makes of `file` in `format` on the default machine, level by
// level as locked bytes (rows without padding), for comparison with what the converter wrote.
std::vector<std::vector<BYTE>> LibraryLevels(const std::vector<BYTE>& file, D3DFORMAT format, PALETTEENTRY* palette) {
    std::vector<std::vector<BYTE>> levels;
    IDirect3DDevice8* device = nullptr;
    OffscreenDeviceOptions options;
    options.profile = "default";
    // On failure the empty result trips the caller's ASSERT_FALSE(expected.empty()).
    if (FAILED(CreateOffscreenDevice(&options, &device))) return levels;
    IDirect3DTexture8* texture = nullptr;
    if (SUCCEEDED(LoadTextureMemoryEx(device, file.data(), static_cast<UINT>(file.size()), 0, 0, 0, 0, format,
                                      D3DPOOL_MANAGED, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, palette,
                                      &texture))) {
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
            // Block-compressed levels lock as one row per four pixel rows, rounded up. A height of
            // 3 gives 1 row and a height of 8 gives 2.
            const UINT rows = IsBlockCompressed(format) ? (desc.Height + 3) / 4 : desc.Height;
            std::vector<BYTE> bytes;
            for (UINT row = 0; row < rows; ++row) {
                const BYTE* start = static_cast<const BYTE*>(locked.pBits) + row * locked.Pitch;
                // The whole locked pitch is copied, padding included. The caller divides the size
                // by the row count to recover that pitch.
                bytes.insert(bytes.end(), start, start + locked.Pitch);
            }
            texture->UnlockRect(level);
            levels.push_back(bytes);
        }
        texture->Release();
    }
    device->Release();
    return levels;
}

// Keeps only the default profile's formats that can be used as a texture.
std::vector<D3DFORMAT> OfferedTextureFormats() {
    std::vector<D3DFORMAT> formats;
    for (const FormatSupport& support : DefaultMachineProfile().formats) {
        if (support.resourceTypes & RESOURCE_BIT(D3DRTYPE_TEXTURE)) formats.push_back(support.format);
    }
    return formats;
}

// One converter run per format writes every input into a folder named after the format. Each
// output is read back as DDS, and its levels are compared row by row with what LoadTextureMemoryEx
// makes of the same input in that format.
TEST_F(Converter, EveryImageKindIntoEveryOfferedFormatReadsBackAsTheLibraryMadeIt) {
    const std::vector<std::string> inputs = KindFiles(folder_);
    std::string inputList;
    for (const std::string& input : inputs) inputList += " " + input;
    for (D3DFORMAT format : OfferedTextureFormats()) {
        const char* name = PixelFormatName(format);
        SCOPED_TRACE(name);
        const fs::path out = folder_ / name;
        const CommandResult run = RunConverter(std::string("-q -f ") + name + " -d " + out.string() + inputList);
        ASSERT_EQ(run.status, 0) << run.output;
        for (const std::string& input : inputs) {
            SCOPED_TRACE(input);
            const std::vector<BYTE> written = ReadFile((out / (Stem(input) + ".dds")).string());
            DecodedImage image;
            ImageInfo info{};
            // The last argument loads the pixels, so the mip chain can be compared below.
            ASSERT_EQ(image.DecodeImageFile(written.data(), static_cast<UINT>(written.size()), &info, TRUE), S_OK);
            EXPECT_EQ(info.fileKind, IMAGE_FILE_DDS);
            EXPECT_EQ(info.format, static_cast<std::uint32_t>(format));

            PALETTEENTRY palette[256] = {};
            const std::vector<std::vector<BYTE>> expected = LibraryLevels(ReadFile(input), format, palette);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(info.mipLevels, expected.size());
            const DecodedImage* level = &image;
            // The level chain is followed through nextMip and stops at the library's level count
            // or the end of the chain, whichever comes first.
            for (std::size_t index = 0; index < expected.size() && level != nullptr; ++index, level = level->nextMip) {
                // Stored rows are unpadded; the locked ones may carry padding at their end.
                const std::vector<BYTE>& rows = expected[index];
                // For block formats slicePitch / rowPitch counts block rows, which matches the
                // rows LibraryLevels copied. Only rowPitch bytes of each locked row are compared.
                const UINT storedRows = level->slicePitch / level->rowPitch;
                ASSERT_GT(storedRows, 0u);
                const std::size_t lockedPitch = rows.size() / storedRows;
                for (UINT row = 0; row < storedRows; ++row) {
                    ASSERT_EQ(std::memcmp(level->pixels + row * level->rowPitch, rows.data() + row * lockedPitch,
                                          level->rowPitch),
                              0)
                        << "level " << index << " row " << row;
                }
            }
            // P8 output must carry the same 256-entry palette the library filled in.
            if (format == D3DFMT_P8) {
                ASSERT_NE(image.palette, nullptr);
                EXPECT_EQ(std::memcmp(image.palette, palette, sizeof(palette)), 0);
            }
        }
    }
}

// The converter resizes the Targa to 16 x 8 and writes 2 levels. --info then describes both files
// in one run, one line per file, prefixed by the path as given.
TEST_F(Converter, SizeLevelsAndInfo) {
    const fs::path out = folder_ / "small.dds";
    const CommandResult run = RunConverter("-f R5G6B5 -s 16x8 -m 2 --filter box+dither " + Fixture("rgba32_top.tga") + " -o " +
                                 out.string());
    ASSERT_EQ(run.status, 0) << run.output;
    const CommandResult info = RunConverter("--info " + out.string() + " " + Fixture("png_grey8.png"));
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find(out.string() + ": DDS, 16x8, R5G6B5, 2 levels, texture"), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("png_grey8.png: PNG, 5x3, L8, 1 level, texture"), std::string::npos) << info.output;
}

// Usage errors are expected to exit with 2 and failures while loading or writing with 1. Each must
// print the listed message.
TEST_F(Converter, FailuresSayWhatAndExitNonZero) {
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const std::string image = Fixture("rgba32_top.tga");
    const Case cases[] = {
        {"", 2, "no input file"},
        {"-f NOSUCH " + image, 2, "unknown format \"NOSUCH\""},
        {"--filter cubic " + image, 2, "unknown filter"},
        {"-s 16 " + image, 2, "--size takes WxH"},
        {"--bogus " + image, 2, "unknown option --bogus"},
        {image + " " + image, 2, "several inputs need an output folder"},
        {"-d " + folder_.string() + " " + image + " " + image, 2, "would both write"},
        {(folder_ / "missing.png").string(), 1, "ERR_INVALID_DATA"},
        {image + " -o " + (folder_ / "no" / "such" / "folder.dds").string(), 1, "cannot write the file"},
        {"--profile nonexistent " + image + " -o " + (folder_ / "y.dds").string(), 2, "unknown machine profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult run = RunConverter(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    // A failed write leaves nothing behind.
    EXPECT_FALSE(fs::exists(folder_ / "no"));
    EXPECT_FALSE(fs::exists(folder_ / "y.dds"));
}

}  // namespace
