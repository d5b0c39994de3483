/*
 * Checks the pixel format catalogue and the format chooser built on it. The first three tests use
 * the table alone: lookup returns the row itself or a shared fallback row, private formats map to
 * standard storage formats, and FormatConversionCost scores a candidate row against a wanted one.
 * The PickDeviceFormat tests build test devices that offer chosen formats for chosen usages and
 * resource types. They check that the cheapest offered candidate wins, that a full tie goes to the
 * earlier catalogue row, and that the debug runtime is muted for the probes and unmuted
 * afterwards, whether or not a format is found.
 */
#include "texture/pixel_format.h"

#include <gtest/gtest.h>

#include "codecs/private_formats.h"
#include "platform/test_seams.h"
#include "tests/support/test_device.h"
#include "texture_test_support.h"

namespace {

using test_support::TestDevice;

// Listing a format with all four of these usage bits lets it pass a probe for any of them, so only
// the format list decides the result.
constexpr DWORD ANY_USAGE = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

// Builds a profile whose device offers exactly the given formats, each for every usage in
// ANY_USAGE and every texture type.
MachineProfile ProfileWith(std::initializer_list<D3DFORMAT> formats) {
    MachineProfile profile = DefaultMachineProfile();
    // Clearing first keeps the default profile's formats out of the candidates, which would
    // otherwise change which format is nearest.
    profile.formats.clear();
    for (D3DFORMAT format : formats) profile.formats.push_back({format, ANY_USAGE, ALL_TEXTURE_TYPES});
    return profile;
}

// Lookup must return the address of the catalogue row itself, so a pointer comparison is the
// check.
TEST(PixelFormatCatalogue, EveryRowIsFoundAndUnknownFormatsFallBack) {
    for (const PixelFormatDesc& row : PIXEL_FORMATS) {
        EXPECT_EQ(FindPixelFormatDesc(static_cast<D3DFORMAT>(row.format)), &row) << row.format;
    }
    // The catalogue order is pinned because PickDeviceFormat breaks full ties by taking the
    // earlier row.
    EXPECT_EQ(PIXEL_FORMATS[0].format, D3DFMT_R8G8B8);
    EXPECT_EQ(PIXEL_FORMATS[PIXEL_FORMAT_COUNT - 1].format, D3DFMT_AR16_PRIVATE);
    // None of these three is a catalogue row: UNKNOWN, an index format and a made-up
    // four-character code.
    for (D3DFORMAT unknown : {D3DFMT_UNKNOWN, D3DFMT_INDEX16, static_cast<D3DFORMAT>(MAKEFOURCC('A', 'B', 'C', 'D'))}) {
        const PixelFormatDesc* row = FindPixelFormatDesc(unknown);
        EXPECT_EQ(row, &FALLBACK_PIXEL_FORMAT);
        EXPECT_EQ(row->format, 0u);
        EXPECT_EQ(row->kind, PIXEL_KIND_RGB);
        // The fallback row describes 32 bits of colour over the four channels and is not
        // selectable, which is why format 0 asks for 8:8:8:8 colour in the chooser tests.
        EXPECT_EQ(row->alphaBits + row->redBits + row->greenBits + row->blueBits, 32u);
        EXPECT_EQ(row->selectable, 0u);
    }
}

// Each private format maps to a standard 8-bit-per-channel format; every other format, including
// UNKNOWN, comes back unchanged.
TEST(PixelFormatCatalogue, StorageFormatsReplaceOnlyThePrivateFormats) {
    EXPECT_EQ(PickStorageFormat(D3DFMT_L16_PRIVATE), D3DFMT_L8);
    EXPECT_EQ(PickStorageFormat(D3DFMT_AL16_PRIVATE), D3DFMT_A8L8);
    EXPECT_EQ(PickStorageFormat(D3DFMT_R16_PRIVATE), D3DFMT_R8G8B8);
    EXPECT_EQ(PickStorageFormat(D3DFMT_AR16_PRIVATE), D3DFMT_A8R8G8B8);
    for (D3DFORMAT kept : {D3DFMT_UNKNOWN, D3DFMT_R8G8B8, D3DFMT_P8, D3DFMT_DXT1, D3DFMT_V8U8}) {
        EXPECT_EQ(PickStorageFormat(kept), kept);
    }
}

TEST(PixelFormatCatalogue, ConversionCosts) {
    struct Case {
        D3DFORMAT wanted;
        D3DFORMAT candidate;
        std::uint32_t cost;
    };
    // By these values a lost bit weighs 0x10000, a gained bit 1, an added channel 0x100 and a
    // wholly lost channel 0x1000000; e.g. A1R5G5B5 loses 7 alpha and 3 + 3 + 3 colour bits, and 16
    // << 16 = 0x100000.
    const Case cases[] = {
        {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, 0},
        {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, 0x100},            // adds a channel
        {D3DFMT_A8R8G8B8, D3DFMT_A2B10G10R10, 0x60006},      // alpha precision lost, colour gained
        {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, 0x100000},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R3G3B2, 0x100000},
        {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, 0x1000000},       // alpha lost entirely
        {D3DFMT_P8, D3DFMT_A8R8G8B8, 0},
        {D3DFMT_P8, D3DFMT_A8P8, 0},
        {D3DFMT_L8, D3DFMT_X8R8G8B8, 0},
        {D3DFMT_A8, D3DFMT_A8R8G8B8, 0x300},
        {D3DFMT_A8, D3DFMT_X8R8G8B8, FORMAT_COST_IMPOSSIBLE},   // its only channel lost
        {D3DFMT_X8R8G8B8, D3DFMT_L8, FORMAT_COST_IMPOSSIBLE},   // colour never becomes luminance
        {D3DFMT_X8R8G8B8, D3DFMT_P8, FORMAT_COST_IMPOSSIBLE},
        {D3DFMT_V8U8, D3DFMT_X8R8G8B8, FORMAT_COST_IMPOSSIBLE},
        {D3DFMT_D16, D3DFMT_R5G6B5, FORMAT_COST_IMPOSSIBLE},
        {D3DFMT_V8U8, D3DFMT_V16U16, 16},
        {D3DFMT_D24S8, D3DFMT_D16, (8u << 16) + 0x1000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatConversionCost(FindPixelFormatDesc(c.wanted), FindPixelFormatDesc(c.candidate)), c.cost)
            << std::hex << c.wanted << " -> " << c.candidate;
    }
    // The fallback row as the wanted format costs nothing against A8R8G8B8.
    EXPECT_EQ(FormatConversionCost(&FALLBACK_PIXEL_FORMAT, FindPixelFormatDesc(D3DFMT_A8R8G8B8)), 0u);
}

class PickDeviceFormatTest : public texture_test::RuntimeObjectsTest {};

TEST_F(PickDeviceFormatTest, ChoosesTheNearestFormatTheDeviceOffers) {
    struct Case {
        const char* what;
        std::initializer_list<D3DFORMAT> offered;
        D3DFORMAT wanted;
        D3DFORMAT expected;
    };
    const Case cases[] = {
        {"R8G8B8 missing: X8R8G8B8 costs nothing", {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
         D3DFMT_R8G8B8, D3DFMT_X8R8G8B8},
        {"exact match wins even when not selectable", {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8}, D3DFMT_R8G8B8,
         D3DFMT_R8G8B8},
        {"A8R8G8B8 missing: A2B10G10R10",
         {D3DFMT_X8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A2B10G10R10},
         D3DFMT_A8R8G8B8, D3DFMT_A2B10G10R10},
        {"full tie: the earlier catalogue row", {D3DFMT_X8R8G8B8, D3DFMT_A8R3G3B2, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5},
         D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5},
        {"P8 missing: A8P8 has fewer bits than A8R8G8B8", {D3DFMT_A8R8G8B8, D3DFMT_A8P8}, D3DFMT_P8, D3DFMT_A8P8},
        {"A8P8 missing: P8", {D3DFMT_A8R8G8B8, D3DFMT_P8}, D3DFMT_A8P8, D3DFMT_P8},
        {"format 0 asks for 8:8:8:8 colour", {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_UNKNOWN,
         D3DFMT_A8R8G8B8},
        {"DXT on an exact match", {D3DFMT_A8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT5}, D3DFMT_DXT1, D3DFMT_DXT1},
        {"DXT never approximates DXT", {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_A4R4G4B4}, D3DFMT_DXT5,
         D3DFMT_A4R4G4B4},
        {"DXT never approximates colour", {D3DFMT_DXT5, D3DFMT_DXT4}, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
        {"signed never becomes colour", {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, D3DFMT_V8U8, D3DFMT_UNKNOWN},
        {"signed to signed", {D3DFMT_A8R8G8B8, D3DFMT_V16U16}, D3DFMT_V8U8, D3DFMT_V16U16},
        {"depth never becomes colour", {D3DFMT_A8R8G8B8, D3DFMT_L8}, D3DFMT_D16, D3DFMT_UNKNOWN},
        {"L8 without luminance formats", {D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, D3DFMT_L8,
         D3DFMT_X8R8G8B8},
        {"luminance prefers luminance", {D3DFMT_A8R8G8B8, D3DFMT_A8L8}, D3DFMT_L8, D3DFMT_A8L8},
        {"nothing offered", {}, D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        // A fresh device per case, so each case sees only its own offered list.
        TestDevice device(ProfileWith(c.offered));
        ASSERT_NE(device.get(), nullptr);
        EXPECT_EQ(PickDeviceFormat(device.get(), 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(c.wanted)), c.expected)
            << c.what;
    }
}

// A8R8G8B8 is offered only for cubes, A4R4G4B4 only for usage 0 and X8R8G8B8 for all, so each call
// can pass a different probe. A4R4G4B4 costs 0x100000 against 0x1000000 for X8R8G8B8's lost alpha,
// so it wins whenever it passes.
TEST_F(PickDeviceFormatTest, ProbesForTheGivenUsageAndResourceType) {
    MachineProfile profile = DefaultMachineProfile();
    profile.formats = {{D3DFMT_A8R8G8B8, ANY_USAGE, RESOURCE_BIT(D3DRTYPE_CUBETEXTURE)},
                       {D3DFMT_A4R4G4B4, 0, RESOURCE_BIT(D3DRTYPE_TEXTURE)},
                       {D3DFMT_X8R8G8B8, ANY_USAGE, RESOURCE_BIT(D3DRTYPE_TEXTURE)}};
    TestDevice device(profile);
    ASSERT_NE(device.get(), nullptr);
    const PixelFormatDesc* wanted = FindPixelFormatDesc(D3DFMT_A8R8G8B8);
    EXPECT_EQ(PickDeviceFormat(device.get(), 0, D3DRTYPE_CUBETEXTURE, wanted), D3DFMT_A8R8G8B8);
    EXPECT_EQ(PickDeviceFormat(device.get(), 0, D3DRTYPE_TEXTURE, wanted), D3DFMT_A4R4G4B4);
    EXPECT_EQ(PickDeviceFormat(device.get(), D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, wanted), D3DFMT_X8R8G8B8);
}

// With no device nothing is probed, so the wanted format comes back as is, and UNKNOWN resolves
// through the fallback row to A8R8G8B8.
TEST_F(PickDeviceFormatTest, WithoutADeviceEveryFormatCounts) {
    EXPECT_EQ(PickDeviceFormat(nullptr, 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(D3DFMT_R8G8B8)), D3DFMT_R8G8B8);
    EXPECT_EQ(PickDeviceFormat(nullptr, 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(D3DFMT_A8R8G8B8)),
              D3DFMT_A8R8G8B8);
    EXPECT_EQ(PickDeviceFormat(nullptr, 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(D3DFMT_UNKNOWN)), D3DFMT_A8R8G8B8);
}

TEST_F(PickDeviceFormatTest, ProbesWithTheDebugRuntimeMutedAndUnmutesAfterwards) {
    TestDevice device(ProfileWith({D3DFMT_X8R8G8B8}));
    ASSERT_NE(device.get(), nullptr);
    // The counter is reset so the checks below count only this call's mute and unmute.
    platform_test::ResetMuteCalls();
    EXPECT_EQ(PickDeviceFormat(device.get(), 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(D3DFMT_A8R8G8B8)),
              D3DFMT_X8R8G8B8);
    const platform_test::MuteCalls calls = platform_test::RetailMuteCalls();
    // One call mutes and one unmutes; the last one passes 0.
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(calls.lastValue, 0u);

    // A miss probes every row and still unmutes.
    platform_test::ResetMuteCalls();
    EXPECT_EQ(PickDeviceFormat(device.get(), 0, D3DRTYPE_TEXTURE, FindPixelFormatDesc(D3DFMT_V8U8)), D3DFMT_UNKNOWN);
    EXPECT_EQ(platform_test::RetailMuteCalls().count, 2);
    EXPECT_EQ(platform_test::RetailMuteCalls().lastValue, 0u);
}

}  // namespace
