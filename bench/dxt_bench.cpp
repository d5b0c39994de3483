// DXT encoding and decoding on real photographs, beside two widely used encoders run on
// the same blocks in the same program: stb_dxt (its normal mode) and libsquish (its
// default cluster fit). Encoders report megapixels per second ("MP/s") on one thread and
// the PSNR of their decoded output against the source ("PSNR", in dB; RGB for DXT1, RGBA
// for DXT5). Decoding through the codec is compared with memcpy of the decoded bytes.
//
// The photos are astronaut, chelsea and coffee, found as bench_photos.h says. They are
// opaque, so the DXT5 cases take each pixel's luminance as its alpha.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
#pragma GCC diagnostic pop
#include <squish.h>

#include "bench/bench_photos.h"
#include "codecs/dxt_blocks.h"
#include "codecs/pixel_codec.h"

namespace {

const char* const PHOTO_NAMES[] = {"astronaut.png", "chelsea.png", "coffee.png"};

// Every photo cut into whole 4 x 4 blocks, as bytes (RGBA) and as colours, block by block.
struct Photos {
    std::vector<unsigned char> bytes;  // 64 per block
    std::vector<ColorF> colors;        // 16 per block
    std::vector<ColorF> withAlpha;     // the same with alpha = luminance
    std::vector<unsigned char> bytesWithAlpha;
    std::size_t blocks = 0;
    std::string missing;  // what could not be read

    Photos() {
        for (const char* name : PHOTO_NAMES) {
            const std::string path = PhotoPath(name);
            int width = 0, height = 0, channels = 0;
            unsigned char* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
            if (!rgba) {
                missing = path;
                return;
            }
            for (int by = 0; by + 4 <= height; by += 4) {
                for (int bx = 0; bx + 4 <= width; bx += 4) {
                    for (int p = 0; p < 16; ++p) {
                        const unsigned char* px = rgba + 4 * (std::size_t(by + p / 4) * width + bx + p % 4);
                        const int luminance = (px[0] * 54 + px[1] * 183 + px[2] * 19) >> 8;
                        bytes.insert(bytes.end(), px, px + 4);
                        bytesWithAlpha.insert(bytesWithAlpha.end(), {px[0], px[1], px[2], BYTE(luminance)});
                        const ColorF c{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1.0f};
                        colors.push_back(c);
                        withAlpha.push_back(ColorF{c.r, c.g, c.b, luminance / 255.0f});
                    }
                    ++blocks;
                }
            }
            stbi_image_free(rgba);
        }
    }
};

const Photos& ThePhotos() {
    static const Photos photos;
    return photos;
}

bool Ready(benchmark::State& state) {
    const Photos& photos = ThePhotos();
    if (photos.missing.empty()) return true;
    state.SkipWithError(MissingPhotoMessage(photos.missing).c_str());
    return false;
}

// PSNR of the decoded blocks against the source bytes, over RGB or RGBA.
double Psnr(const std::vector<BYTE>& blocks, std::size_t blockBytes, const std::vector<unsigned char>& source,
            bool withAlpha) {
    const Photos& photos = ThePhotos();
    double sum = 0;
    ColorF out[16];
    for (std::size_t k = 0; k < photos.blocks; ++k) {
        if (blockBytes == 8) {
            UnpackDxt1Block(out, &blocks[8 * k]);
        } else {
            UnpackDxt5Block(out, &blocks[16 * k]);
        }
        for (int p = 0; p < 16; ++p) {
            const unsigned char* s = &source[64 * k + 4 * p];
            const double d[4] = {out[p].r * 255.0 - s[0], out[p].g * 255.0 - s[1], out[p].b * 255.0 - s[2],
                                 withAlpha ? out[p].a * 255.0 - s[3] : 0.0};
            for (double v : d) sum += v * v;
        }
    }
    const double mse = sum / (photos.blocks * 16.0 * (withAlpha ? 4 : 3));
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

enum class Encoder { ORBIQUE, STB, SQUISH };

void EncodeAll(Encoder encoder, bool dxt5, std::vector<BYTE>& out) {
    const Photos& photos = ThePhotos();
    const std::size_t blockBytes = dxt5 ? 16 : 8;
    const std::vector<unsigned char>& bytes = dxt5 ? photos.bytesWithAlpha : photos.bytes;
    switch (encoder) {
    case Encoder::ORBIQUE:
        if (dxt5) {
            for (std::size_t k = 0; k < photos.blocks; ++k) PackDxt5Block(&out[16 * k], &photos.withAlpha[16 * k]);
        } else {
            PackDxt1Blocks(out.data(), photos.colors.data(), static_cast<std::uint32_t>(photos.blocks));
        }
        break;
    case Encoder::STB:
        for (std::size_t k = 0; k < photos.blocks; ++k) {
            stb_compress_dxt_block(&out[blockBytes * k], &bytes[64 * k], dxt5 ? 1 : 0, STB_DXT_NORMAL);
        }
        break;
    case Encoder::SQUISH:
        for (std::size_t k = 0; k < photos.blocks; ++k) {
            squish::Compress(&bytes[64 * k], &out[blockBytes * k], dxt5 ? squish::kDxt5 : squish::kDxt1);
        }
        break;
    }
}

void BM_Encode(benchmark::State& state, Encoder encoder, bool dxt5) {
    if (!Ready(state)) return;
    const Photos& photos = ThePhotos();
    std::vector<BYTE> out(photos.blocks * (dxt5 ? 16 : 8));
    for (auto _ : state) {
        EncodeAll(encoder, dxt5, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(photos.blocks * 16.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR"] = Psnr(out, dxt5 ? 16 : 8, dxt5 ? photos.bytesWithAlpha : photos.bytes, dxt5);
    if (encoder == Encoder::ORBIQUE && !dxt5) {
        // The blocks that several-at-once encoding wrote must be the one-block form's.
        std::vector<BYTE> scalar(out.size());
        for (std::size_t k = 0; k < photos.blocks; ++k) PackDxt1Block(&scalar[8 * k], &photos.colors[16 * k]);
        if (scalar != out) state.SkipWithError("DXT1 blocks differ from PackDxt1Block's");
    }
}

// The photos as one DXT image, 64 blocks across, for decoding through the codec.
struct DxtImage {
    std::vector<BYTE> blocks;
    UINT width = 0, height = 0, rowPitch = 0;
};

DxtImage EncodedImage(bool dxt5) {
    const Photos& photos = ThePhotos();
    DxtImage image;
    const std::size_t columns = 64;
    const std::size_t rows = photos.blocks / columns;
    image.blocks.resize(photos.blocks * (dxt5 ? 16 : 8));
    EncodeAll(Encoder::STB, dxt5, image.blocks);  // any encoder serves: decoding is measured
    image.width = static_cast<UINT>(columns * 4);
    image.height = static_cast<UINT>(rows * 4);
    image.rowPitch = static_cast<UINT>(columns * (dxt5 ? 16 : 8));
    return image;
}

void BM_Decode(benchmark::State& state, bool dxt5) {
    if (!Ready(state)) return;
    DxtImage image = EncodedImage(dxt5);
    PixelRegion region;
    region.pixels = image.blocks.data();
    region.format = dxt5 ? D3DFMT_DXT5 : D3DFMT_DXT1;
    region.rowPitch = image.rowPitch;
    region.extent = D3DBOX{0, 0, image.width, image.height, 0, 1};
    region.box = region.extent;
    std::vector<ColorF> rows(std::size_t(image.width) * image.height);
    for (auto _ : state) {
        PixelCodec* codec = MakePixelCodec(region);
        for (UINT y = 0; y < image.height; ++y) codec->DecodeRow(y, 0, rows.data() + std::size_t(y) * image.width);
        delete codec;
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(image.width) * image.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// memcpy of as many bytes as decoding writes: the decoded rows of the whole image.
void BM_CopyDecodedBytes(benchmark::State& state) {
    if (!Ready(state)) return;
    const DxtImage image = EncodedImage(false);
    const std::size_t pixels = std::size_t(image.width) * image.height;
    std::vector<ColorF> from(pixels, ColorF{0.5f, 0.5f, 0.5f, 1.0f});
    std::vector<ColorF> to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(ColorF));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterAll() {
    struct Case {
        const char* name;
        Encoder encoder;
    };
    const Case encoders[] = {{"orbique", Encoder::ORBIQUE}, {"stb_dxt", Encoder::STB}, {"squish", Encoder::SQUISH}};
    for (bool dxt5 : {false, true}) {
        for (const Case& c : encoders) {
            const std::string name = std::string(dxt5 ? "EncodeDxt5/" : "EncodeDxt1/") + c.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Encode, c.encoder, dxt5)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("DecodeDxt1/codec", BM_Decode, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DecodeDxt5/codec", BM_Decode, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DecodeDxt1/memcpy", BM_CopyDecodedBytes)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
