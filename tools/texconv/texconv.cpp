// orbique-texconv: turns any image the library reads into a DDS texture, with the format,
// size, level count, filters and colour key chosen on the command line, and tells what the
// decoder sees in a file. Several files are converted by one worker process each, as many
// at once as there are cores: a conversion holds process-wide state (the math dispatch, the
// rounding mode, the runtime's machine profile), so workers are processes, not threads.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/machine_profile.h"
#include "platform/runtime/offscreen_device.h"
#include "texture/dds_writer.h"
#include "texture/decoded_image.h"
#include "codecs/format_traits.h"
#include "texture/mapped_file.h"
#include "texture/result_text.h"
#include "texture/texture_loader.h"
#include "transfer/filters.h"

namespace {

// Returned for any failed conversion, info lookup or folder creation.
constexpr int EXIT_CONVERSION_FAILED = 1;
// Returned only through UsageError, for bad command lines.
constexpr int EXIT_USAGE = 2;

// Printed with -h to stdout and after every usage error to stderr.
const char* const USAGE =
    "Usage:\n"
    "  orbique-texconv [options] INPUT [-o OUTPUT]   convert one image (OUTPUT: INPUT with .dds)\n"
    "  orbique-texconv [options] INPUT... -d DIR     convert several images into DIR\n"
    "  orbique-texconv --info FILE...                tell what the decoder sees in each file\n"
    "\n"
    "Options:\n"
    "  -f, --format NAME      texture format: A8R8G8B8, R5G6B5, DXT1, ... (default: the file's,\n"
    "                         or the closest one the device supports)\n"
    "  -s, --size WxH[xD]     top level size (default: the file's, rounded as the device needs)\n"
    "  -m, --mips N           number of levels, 0 for the whole chain (default 0)\n"
    "      --filter NAME      filter of the top level: none, point, linear, triangle or box,\n"
    "                         with +dither and +mirror (default triangle+dither)\n"
    "      --mip-filter NAME  filter of the other levels (default box)\n"
    "  -k, --color-key HEX    AARRGGBB colour that becomes transparent black (default none)\n"
    "      --profile NAME     the emulated machine (default: \"default\")\n"
    "  -j, --jobs N           conversions at once with -d (default: one per core)\n"
    "  -q, --quiet            no progress line\n"
    "  -h, --help             this text\n";

// Filled only by ParseArguments and read, never changed, afterwards.
struct Options {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Zero means "as the file is"; ParseSize never stores 0 except for a missing depth.
    UINT width = 0, height = 0, depth = 0;
    // Zero asks LoadTextureCore for the whole chain.
    UINT mipLevels = 0;
    // FILTER_DEFAULT is replaced by the library's own defaults in LoadTextureCore.
    std::uint32_t filter = FILTER_DEFAULT;
    std::uint32_t mipFilter = FILTER_DEFAULT;
    // Zero means no key; the library treats a zero key as none, so transparent black itself cannot
    // be keyed.
    D3DCOLOR colorKey = 0;
    std::string profile = "default";
    std::string output;
    std::string outputDir;
    // Zero asks ConvertMany for one job per core.
    unsigned jobs = 0;
    bool quiet = false;
    // With --info every other option except the inputs is ignored.
    bool info = false;
    std::vector<std::string> inputs;
};

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "orbique-texconv: %s\n\n%s", message.c_str(), USAGE);
    std::exit(EXIT_USAGE);
}

// Digits only, at most 9, so the value always fits in 32 bits (999999999 is the largest); signs,
// spaces and empty text are rejected.
bool ParseUnsigned(const std::string& text, UINT* value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    *value = static_cast<UINT>(std::stoul(text));
    return true;
}

// "256x128" gives width 256, height 128 and depth 0; "4x4x4" sets depth too. An empty part, as in
// "256x" or "x256", or a 0 fails.
bool ParseSize(const std::string& text, Options* options) {
    std::vector<UINT> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t x = text.find('x', start);
        UINT value;
        if (!ParseUnsigned(text.substr(start, x == std::string::npos ? std::string::npos : x - start), &value) ||
            value == 0)
            return false;
        parts.push_back(value);
        if (x == std::string::npos) break;
        start = x + 1;
    }
    // One number alone, or four parts, is rejected.
    if (parts.size() < 2 || parts.size() > 3) return false;
    options->width = parts[0];
    options->height = parts[1];
    // A missing depth is stored as 0, which the loader reads as the file's depth.
    options->depth = parts.size() == 3 ? parts[2] : 0;
    return true;
}

// The first word must name a filter kind and later words after '+' can only add flags:
// "box+mirror" works, "dither" alone and "box+box" fail.
bool ParseFilter(const std::string& text, std::uint32_t* filter) {
    static const std::map<std::string, std::uint32_t> selectors = {
        {"none", FILTER_NONE}, {"point", FILTER_POINT}, {"linear", FILTER_LINEAR},
        {"triangle", FILTER_TRIANGLE}, {"box", FILTER_BOX}};
    std::uint32_t value = 0;
    std::size_t start = 0;
    bool first = true;
    // An empty string reaches the lookup as an empty word and fails there.
    while (start <= text.size()) {
        const std::size_t plus = text.find('+', start);
        const std::string word = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (first) {
            const auto selector = selectors.find(word);
            if (selector == selectors.end()) return false;
            value = selector->second;
            first = false;
        } else if (word == "dither") {
            value |= FILTER_DITHER;
        } else if (word == "mirror") {
            value |= FILTER_MIRROR;
        } else {
            return false;
        }
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    *filter = value;
    return true;
}

// With a folder, the input's directories are dropped: "in/a.png" into "out" gives "out/a.dds";
// without one, "in/a.png" gives "in/a.dds".
std::string DefaultOutput(const std::string& input, const std::string& folder) {
    std::string name = input;
    if (!folder.empty()) {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    // Only a dot after the last slash is an extension: "dir.v2/file" becomes "dir.v2/file.dds".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name = name.substr(0, dot);
    return (folder.empty() ? "" : folder + "/") + name + ".dds";
}

// Any error ends the process through UsageError, so the returned options are always complete and
// consistent.
Options ParseArguments(int argc, char** argv) {
    Options options;
    // Consumes the next argument as the option's value and advances the caller's index past it.
    auto value = [&](int* i, const char* name) -> std::string {
        if (*i + 1 >= argc) UsageError(std::string(name) + " needs a value");
        return argv[++*i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        } else if (arg == "--info") {
            options.info = true;
        } else if (arg == "-f" || arg == "--format") {
            const std::string name = value(&i, "--format");
            options.format = PixelFormatFromName(name.c_str());
            if (options.format == D3DFMT_UNKNOWN) UsageError("unknown format \"" + name + "\"");
        } else if (arg == "-s" || arg == "--size") {
            const std::string size = value(&i, "--size");
            if (!ParseSize(size, &options)) UsageError("--size takes WxH or WxHxD, not \"" + size + "\"");
        } else if (arg == "-m" || arg == "--mips") {
            const std::string levels = value(&i, "--mips");
            if (!ParseUnsigned(levels, &options.mipLevels)) UsageError("--mips takes a number, not \"" + levels + "\"");
        } else if (arg == "--filter" || arg == "--mip-filter") {
            const std::string name = value(&i, arg.c_str());
            if (!ParseFilter(name, arg == "--filter" ? &options.filter : &options.mipFilter))
                UsageError("unknown filter \"" + name + "\"");
        } else if (arg == "-k" || arg == "--color-key") {
            const std::string key = value(&i, "--color-key");
            char* end = nullptr;
            const unsigned long parsed = std::strtoul(key.c_str(), &end, 16);
            // strtoul must consume the whole text; more than 8 hex digits or a trailing character
            // is rejected.
            if (key.empty() || key.size() > 8 || *end != '\0') UsageError("--color-key takes AARRGGBB in hexadecimal");
            options.colorKey = static_cast<D3DCOLOR>(parsed);
        } else if (arg == "--profile") {
            options.profile = value(&i, "--profile");
            MachineProfile profile;
            // Checked here, so an unknown profile stops the program before any worker starts.
            if (!FindMachineProfile(options.profile, &profile))
                UsageError("unknown machine profile \"" + options.profile + "\"");
        } else if (arg == "-o" || arg == "--output") {
            options.output = value(&i, "--output");
        } else if (arg == "-d" || arg == "--output-dir") {
            options.outputDir = value(&i, "--output-dir");
        } else if (arg == "-j" || arg == "--jobs") {
            const std::string jobs = value(&i, "--jobs");
            UINT parsed;
            if (!ParseUnsigned(jobs, &parsed) || parsed == 0) UsageError("--jobs takes a number above 0");
            options.jobs = parsed;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            UsageError("unknown option " + arg);
        } else {
            options.inputs.push_back(arg);
        }
    }
    // Checked after the loop, so options may come before or after the inputs.
    if (options.inputs.empty()) UsageError("no input file");
    if (!options.info) {
        if (options.inputs.size() > 1 && options.outputDir.empty())
            UsageError("several inputs need an output folder (-d DIR)");
        if (!options.output.empty() && !options.outputDir.empty()) UsageError("-o and -d exclude each other");
        // Two inputs must not write one file: "a.png" and "a.jpg" would both become a.dds.
        std::map<std::string, std::string> outputs;
        for (const std::string& input : options.inputs) {
            // Collision is judged by DefaultOutput, not by -o; with -d the folder prefix is the
            // same for all, so only base names collide.
            const auto [existing, added] = outputs.emplace(DefaultOutput(input, options.outputDir), input);
            if (!added) UsageError(input + " and " + existing->second + " would both write " + existing->first);
        }
    }
    return options;
}

std::string FailureText(HRESULT result) {
    char text[256];
    // FormatResult writes into the local buffer and returns it; the std::string copy is made
    // before the buffer goes out of scope.
    return FormatResult(result, text, sizeof(text));
}

const char* KindName(std::uint32_t kind) {
    static const char* const names[] = {"BMP", "JPEG", "Targa", "PNG", "DDS", "PPM", "DIB"};
    // A kind past the end of the table prints "unknown" instead of reading outside it.
    return kind < sizeof(names) / sizeof(names[0]) ? names[kind] : "unknown";
}

// What the decoder sees, without decoding pixels.
HRESULT DescribeFile(const std::string& path, ImageInfo* info) {
    MappedFile file;
    // A file that cannot be opened is reported as invalid data, whatever the reason.
    if (FAILED(file.Open(path.c_str(), FALSE))) return ERR_INVALID_DATA;
    DecodedImage image;
    // FALSE asks for information only; info is filled by the decoder.
    return image.DecodeImageFile(file.View(), file.Size(), info, FALSE);
}

// Each file is reported independently; one failure sets the exit status but does not stop the
// rest.
int PrintInfo(const Options& options) {
    int status = 0;
    for (const std::string& path : options.inputs) {
        ImageInfo info{};
        const HRESULT hr = DescribeFile(path, &info);
        if (FAILED(hr)) {
            std::fprintf(stderr, "orbique-texconv: %s: %s\n", path.c_str(), FailureText(hr).c_str());
            status = EXIT_CONVERSION_FAILED;
            continue;
        }
        // PixelFormatName may return null, which prints as "unknown format".
        const char* format = PixelFormatName(static_cast<D3DFORMAT>(info.format));
        const char* shape = info.resourceType == D3DRTYPE_CUBETEXTURE     ? "cube map, 6 faces"
                            : info.resourceType == D3DRTYPE_VOLUMETEXTURE ? "volume"
                                                                          : "texture";
        // Depth is printed only for volumes, as a third "x" part.
        std::printf("%s: %s, %ux%u", path.c_str(), KindName(info.fileKind), info.width, info.height);
        if (info.resourceType == D3DRTYPE_VOLUMETEXTURE) std::printf("x%u", info.depth);
        std::printf(", %s, %u level%s, %s\n", format ? format : "unknown format", info.mipLevels,
                    info.mipLevels == 1 ? "" : "s", shape);
    }
    return status;
}

// One conversion in this process: decode, create the texture the file describes (plain,
// cube or volume) as the options ask, and write it. Failures are reported here, with the
// file they concern.
HRESULT ConvertFile(const Options& options, const std::string& input, const std::string& output) {
    // The info pass is needed first to learn whether the file holds a plain, cube or volume
    // texture.
    ImageInfo info{};
    HRESULT hr = DescribeFile(input, &info);
    MappedFile file;
    // The file is mapped again for the full decode and stays mapped until LoadTextureCore has
    // filled the texture.
    if (SUCCEEDED(hr) && FAILED(file.Open(input.c_str(), FALSE))) hr = ERR_INVALID_DATA;
    if (FAILED(hr)) {
        std::fprintf(stderr, "orbique-texconv: %s: %s\n", input.c_str(), FailureText(hr).c_str());
        return hr;
    }

    // Each conversion makes its own device with the chosen machine profile.
    OffscreenDeviceOptions deviceOptions;
    deviceOptions.profile = options.profile.c_str();
    IDirect3DDevice8* device = nullptr;
    hr = CreateOffscreenDevice(&deviceOptions, &device);
    if (FAILED(hr)) {
        std::fprintf(stderr, "orbique-texconv: no device: %s\n", FailureText(hr).c_str());
        return hr;
    }
    // Zeroed so entries the loader leaves unset are defined; the loader fills it and the DDS
    // writer receives it.
    PALETTEENTRY palette[256] = {};
    IDirect3DBaseTexture8* texture = nullptr;
    // Usage 0 and the managed pool, so the loader fills the texture directly without a staging
    // copy.
    hr = LoadTextureCore(device, file.View(), file.Size(), options.width, options.height, options.depth,
                         options.mipLevels, 0, options.format, D3DPOOL_MANAGED, options.filter, options.mipFilter,
                         options.colorKey, nullptr, palette, static_cast<D3DRESOURCETYPE>(info.resourceType),
                         &texture);
    if (FAILED(hr)) {
        std::fprintf(stderr, "orbique-texconv: %s: %s\n", input.c_str(), FailureText(hr).c_str());
    } else {
        hr = SaveTextureToDdsFile(output.c_str(), texture, palette);
        // E_FAIL from the writer is reported as a write failure instead of through FormatResult.
        if (hr == E_FAIL) {
            std::fprintf(stderr, "orbique-texconv: %s: cannot write the file\n", output.c_str());
        } else if (FAILED(hr)) {
            std::fprintf(stderr, "orbique-texconv: %s: %s\n", output.c_str(), FailureText(hr).c_str());
        }
        // The texture is released before the device that created it.
        texture->Release();
    }
    device->Release();
    return hr;
}

// The progress line appears only on a terminal and only without --quiet.
bool ProgressWanted(const Options& options) { return !options.quiet && isatty(STDERR_FILENO); }

// Converts one file in this process; on a terminal, a progress line appears once the job
// has taken a second.
int ConvertOne(const Options& options) {
    const std::string& input = options.inputs[0];
    const std::string output = options.output.empty() ? DefaultOutput(input, "") : options.output;
    std::atomic<bool> done{false};
    std::thread ticker;
    if (ProgressWanted(options)) {
        // The ticker shares done and input with this thread by reference; it must be joined before
        // ConvertOne returns.
        ticker = std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            bool shown = false;
            // Polls every 100 ms, so the line first appears about one second in and then updates
            // in place with a carriage return.
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // Rechecks done so no line is drawn after the conversion has ended.
                if (seconds >= 1.0 && !done) {
                    std::fprintf(stderr, "\rconverting %s ... %.0f s", input.c_str(), seconds);
                    shown = true;
                }
            }
            // Carriage return plus the ANSI erase-to-end-of-line sequence wipes the progress line
            // before the process writes anything else.
            if (shown) std::fputs("\r\033[K", stderr);
        });
    }
    const HRESULT hr = ConvertFile(options, input, output);
    // Set only after ConvertFile has returned, so the ticker can never outlive the references it
    // reads.
    done = true;
    if (ticker.joinable()) ticker.join();
    return FAILED(hr) ? EXIT_CONVERSION_FAILED : 0;
}

// Several files, each converted by a worker process of its own, as many at once as asked.
int ConvertMany(const Options& options) {
    // hardware_concurrency may return 0, so at least one job always runs.
    const unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    // 0777 is still reduced by the process umask; an existing folder is accepted.
    if (mkdir(options.outputDir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "orbique-texconv: %s: cannot make the folder: %s\n", options.outputDir.c_str(),
                     std::strerror(errno));
        return EXIT_CONVERSION_FAILED;
    }
    const bool progress = ProgressWanted(options);
    const auto start = std::chrono::steady_clock::now();
    // Maps each live worker's process id to its input, for the signal message and for counting.
    std::map<pid_t, std::string> running;
    std::size_t next = 0, finished = 0, failed = 0;
    while (next < options.inputs.size() || !running.empty()) {
        while (next < options.inputs.size() && running.size() < jobs) {
            const std::string& input = options.inputs[next++];
            // Flushing before fork keeps buffered output from being written twice, once by each
            // process.
            std::fflush(nullptr);
            const pid_t pid = fork();
            // The child does one conversion and ends with _exit, skipping the parent's atexit
            // handlers and static destructors; it flushes its own output first.
            if (pid == 0) {
                const HRESULT hr = ConvertFile(options, input, DefaultOutput(input, options.outputDir));
                std::fflush(nullptr);
                _exit(FAILED(hr) ? EXIT_CONVERSION_FAILED : 0);
            }
            // A failed fork counts the file as both finished and failed without starting anything.
            if (pid < 0) {
                std::fprintf(stderr, "orbique-texconv: %s: cannot start a worker\n", input.c_str());
                ++failed, ++finished;
                continue;
            }
            running[pid] = input;
        }
        // Reached when every remaining fork failed; the outer loop then ends because nothing is
        // left to start or wait for.
        if (running.empty()) continue;
        int status = 0;
        // Waits for any child, so workers are collected in the order they end, not the order they
        // started.
        const pid_t pid = wait(&status);
        // wait fails when no children remain, ending the loop.
        if (pid < 0) break;
        const auto worker = running.find(pid);
        // A process id that is not in the table is ignored.
        if (worker == running.end()) continue;
        // A non-zero exit or a signal counts as failure; only the signal case gets its own
        // message, since a failing worker reports its error itself.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "orbique-texconv: %s: the worker died (signal %d)\n", worker->second.c_str(),
                             WTERMSIG(status));
            ++failed;
        }
        running.erase(worker);
        ++finished;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Progress shows finished against total and updates in place, but only once a second has
        // passed.
        if (progress && seconds >= 1.0)
            std::fprintf(stderr, "\r[%zu/%zu] %.0f s", finished, options.inputs.size(), seconds);
    }
    // Ends the progress line with a newline so later output starts on a fresh line.
    if (progress && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) std::fputs("\n", stderr);
    // The summary names how many conversions failed; the exit status does not say which.
    if (failed) {
        std::fprintf(stderr, "orbique-texconv: %zu of %zu conversions failed\n", failed, options.inputs.size());
        return EXIT_CONVERSION_FAILED;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);
    // --info wins over every conversion option.
    if (options.info) return PrintInfo(options);
    // Without -d one input is converted in this process; -d always uses workers, even for a single
    // input.
    if (options.outputDir.empty()) return ConvertOne(options);
    return ConvertMany(options);
}
