// The comparison of math forms with the reference forms: argument shapes derived from each
// slot's type, the per-operation input domains and tolerances, the edge and random cases,
// the guarded arguments and the comparison itself. See math_harness.h.
#include "tests/math/math_harness.h"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "math/math_forms.h"
#include "math/processor_features.h"
#include "platform/test_seams.h"

namespace math_harness {
namespace {

constexpr double UNIT_ROUNDOFF = 0x1p-24;
constexpr double SMALLEST_NORMAL = 0x1p-126;
constexpr double PERTURBATION = 0x1p-18;
constexpr int SENSITIVITY_TRIALS = 8;
constexpr int FAILURES_SHOWN = 3;
constexpr int MAX_PARAMETERS = 8;

// ---------------------------------------------------------------------------------------
// What each parameter of a slot is, derived from the slot's type.

enum class Kind { Output, Input, Scalar };

struct Parameter {
    Kind kind;
    int floats;                  // size of the pointed-to record (or 1 for a scalar) in floats
    const std::type_info* type;  // the record's type, to find outputs that may alias inputs
};

template <typename P>
Parameter Describe() {
    if constexpr (std::is_pointer_v<P>) {
        using Record = std::remove_pointer_t<P>;
        constexpr Kind kind = std::is_const_v<Record> ? Kind::Input : Kind::Output;
        return {kind, static_cast<int>(sizeof(Record) / sizeof(float)), &typeid(std::remove_cv_t<Record>)};
    } else {
        static_assert(std::is_same_v<P, float>);
        return {Kind::Scalar, 1, &typeid(float)};
    }
}

struct CallArguments {
    void* pointers[MAX_PARAMETERS] = {};
    float scalars[MAX_PARAMETERS] = {};
};

struct CallResult {
    bool returnsPointer = false, returnsFloat = false;
    void* pointer = nullptr;
    float value = 0.0f;
};

template <typename P>
P ArgumentAt(const CallArguments& arguments, std::size_t index) {
    if constexpr (std::is_pointer_v<P>)
        return static_cast<P>(arguments.pointers[index]);
    else
        return arguments.scalars[index];
}

template <typename Result, typename... P, std::size_t... I>
CallResult CallWith(Result (*routine)(P...), const CallArguments& arguments, std::index_sequence<I...>) {
    CallResult result;
    if constexpr (std::is_void_v<Result>) {
        routine(ArgumentAt<P>(arguments, I)...);
    } else if constexpr (std::is_pointer_v<Result>) {
        result.returnsPointer = true;
        result.pointer = routine(ArgumentAt<P>(arguments, I)...);
    } else {
        result.returnsFloat = true;
        result.value = routine(ArgumentAt<P>(arguments, I)...);
    }
    return result;
}

struct SlotDriver {
    std::vector<Parameter> parameters;
    CallResult (*call)(MathRoutine routine, const CallArguments& arguments);
};

template <typename Result, typename... P>
SlotDriver MakeDriver(Result (*)(P...)) {
    static_assert(sizeof...(P) <= MAX_PARAMETERS);
    return {{Describe<P>()...}, [](MathRoutine routine, const CallArguments& arguments) {
                return CallWith(reinterpret_cast<Result (*)(P...)>(routine), arguments,
                                std::index_sequence_for<P...>{});
            }};
}

const std::vector<SlotDriver>& Drivers() {
#define ORBIQUE_HARNESS_DRIVER(slot, op, result, params, args, x86, threeDNow, sse, sse2) \
    MakeDriver(static_cast<MathSlotType_##op>(nullptr)),
    static const std::vector<SlotDriver> drivers = {ORBIQUE_MATH_SLOTS(ORBIQUE_HARNESS_DRIVER)};
#undef ORBIQUE_HARNESS_DRIVER
    return drivers;
}

// ---------------------------------------------------------------------------------------
// Input domains, edge kinds and the per-operation rules.

enum class Domain : unsigned char {
    Box,          // every component in [-2, 2]
    UnitQuat,     // a random unit quaternion
    Rotation,     // the matrix of a random rotation
    Angle,        // radians in [-4pi, 4pi]
    Parameter,    // a spline parameter in [-0.25, 1.25]
    Weight,       // a barycentric weight in [-0.5, 1]
    Viewport,     // a D3DVIEWPORT8 of up to 2048 x 2048 pixels
    Projection,   // a left-handed perspective projection
    Camera,       // a rigid view: rotation and translation
    Placement,    // a world matrix: rotation, scaling 0.5 to 2 and translation
    ScenePoint,   // a point in [-1, 1]^3
    ScreenPoint,  // a pixel position with a depth in [0, 1]
};

enum Edge { EDGE_ZERO, EDGE_UNIT, EDGE_ALREADY_UNIT, EDGE_HUGE, EDGE_TINY, EDGE_DENORMAL, EDGE_NOT_A_NUMBER, EDGE_COUNT };
constexpr const char* EDGE_NAMES[EDGE_COUNT] = {"zero", "unit", "already unit", "huge", "tiny", "denormal",
                                                "not a number"};
constexpr double HUGE_SCALE = 1e8;  // degree-4 results (determinants) stay below the float range
constexpr double TINY_SCALE = 1e-8;
constexpr double DENORMAL_SCALE = 1e-39;

constexpr unsigned Bit(Edge edge) { return 1u << edge; }
// Not-a-number inputs give whatever each family's instructions make of them.
constexpr unsigned ALWAYS_OWN = Bit(EDGE_NOT_A_NUMBER);
// Operations that divide by a length or a determinant, or decide by a threshold: what a
// family does with zero, tiny and denormal inputs is its own choice.
constexpr unsigned THRESHOLDS = Bit(EDGE_ZERO) | Bit(EDGE_TINY) | Bit(EDGE_DENORMAL) | Bit(EDGE_NOT_A_NUMBER);

constexpr unsigned Nullable(std::initializer_list<int> parameters) {
    unsigned bits = 0;
    for (int parameter : parameters) bits |= 1u << parameter;
    return bits;
}

struct SlotRule {
    // The tolerance in units of 2^-24 of (|reference| + sensitivity): a bound on the roundings
    // a single-precision form makes, with a margin of two for the sensitivity estimate.
    double ulps;
    // Edge kinds whose results are each family's own (only safety is checked).
    unsigned ownResults;
    // By parameter index; outputs' entries are unused.
    std::array<Domain, MAX_PARAMETERS> domains;
    // Parameters that may be null (bit per parameter index).
    unsigned nullable = 0;
    // The operation may return null instead of its output.
    bool mayReturnNull = false;
};

using D = Domain;
constexpr std::array<Domain, MAX_PARAMETERS> BOX = {};

// Why these numbers: a product or transform element is a sum of up to four products, at
// most five roundings in single precision, hence 16. The cross product, the interpolations
// and the plane and quaternion builders add a level of products or coefficients: 16 as
// well, their extra roundings being part of the sensitivity. Normalisations may use an
// approximate reciprocal square root refined once or a table (relative error 1.5e-6, 25
// units), hence 32. Sines and cosines from polynomials with their own range reduction are
// good to a few units of 1 plus the angle's rounding (the sensitivity), and inversion and
// determinants round minors and cofactors before combining them: 32 and 64. Composite
// operations (projections, slerp and squad, the transformation builders) chain several of
// these: 64.
const SlotRule RULES[MATH_SLOT_COUNT] = {
    /* 0 TransformVec2 */ {16, ALWAYS_OWN, BOX},
    /* 1 TransformVec3 */ {16, ALWAYS_OWN, BOX},
    /* 2 TransformVec4 */ {16, ALWAYS_OWN, BOX},
    /* 3 MultiplyMat4 */ {16, ALWAYS_OWN, BOX},
    /* 4 MultiplyTransposeMat4 */ {16, ALWAYS_OWN, BOX},
    /* 5 TransformNormalVec2 */ {16, ALWAYS_OWN, BOX},
    /* 6 TransformNormalVec3 */ {16, ALWAYS_OWN, BOX},
    /* 7 NormalizeVec3 */ {32, THRESHOLDS, BOX},
    /* 8 NormalizeVec4 */ {32, THRESHOLDS, BOX},
    /* 9 TransformCoordVec2 (divides by w') */ {32, THRESHOLDS, BOX},
    /* 10 TransformCoordVec3 */ {32, THRESHOLDS, BOX},
    /* 11 DeterminantMat4 */ {64, ALWAYS_OWN, BOX},
    /* 12 PlaneFromPointNormal */ {16, ALWAYS_OWN, BOX},
    /* 13 PlaneFromPoints (normalises a cross product) */ {32, THRESHOLDS, BOX},
    /* 14 ProjectVec3 */
    {64, THRESHOLDS, {D::Box, D::ScenePoint, D::Viewport, D::Projection, D::Camera, D::Placement},
     Nullable({2, 3, 4, 5})},
    /* 15 UnprojectVec3 (inverts the product) */
    {64, THRESHOLDS, {D::Box, D::ScreenPoint, D::Viewport, D::Projection, D::Camera, D::Placement},
     Nullable({2, 3, 4, 5})},
    /* 16 CrossVec4 */ {16, ALWAYS_OWN, BOX},
    /* 17 HermiteVec2 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 18 InvertMat4 */ {64, THRESHOLDS, BOX, Nullable({1}), true},
    /* 19 MultiplyQuat */ {16, ALWAYS_OWN, BOX},
    /* 20 NormalizeQuat */ {32, THRESHOLDS, BOX},
    /* 21 NormalizePlane */ {32, THRESHOLDS, BOX},
    /* 22 IntersectPlaneLine (divides by the dot difference) */ {32, THRESHOLDS, BOX, 0, true},
    /* 23 QuatToAxisAngle (arccos, length threshold) */ {32, THRESHOLDS, {D::UnitQuat}, Nullable({1, 2})},
    /* 24 QuatFromMat4 */ {32, THRESHOLDS, {D::Box, D::Rotation}},
    /* 25 QuatFromYawPitchRoll */ {32, ALWAYS_OWN, {D::Box, D::Angle, D::Angle, D::Angle}},
    /* 26 MakeTranslationMat4 */ {16, ALWAYS_OWN, BOX},
    /* 27 MakeShadowMat4 (normalises the plane) */ {32, THRESHOLDS, BOX},
    /* 28 MakeReflectionMat4 (normalises the plane) */ {32, THRESHOLDS, BOX},
    /* 29 QuatFromAxisAngle (normalises the axis) */ {32, THRESHOLDS, {D::Box, D::Box, D::Angle}},
    /* 30 MakeRotationXMat4 */ {32, ALWAYS_OWN, {D::Box, D::Angle}},
    /* 31 MakeRotationYMat4 */ {32, ALWAYS_OWN, {D::Box, D::Angle}},
    /* 32 MakeRotationZMat4 */ {32, ALWAYS_OWN, {D::Box, D::Angle}},
    /* 33 MakeScalingMat4 */ {16, ALWAYS_OWN, BOX},
    /* 34 TransformPlane */ {16, ALWAYS_OWN, BOX},
    /* 35 SlerpQuat */ {64, THRESHOLDS, {D::Box, D::UnitQuat, D::UnitQuat, D::Parameter}},
    /* 36 BarycentricQuat */
    {64, THRESHOLDS, {D::Box, D::UnitQuat, D::UnitQuat, D::UnitQuat, D::Weight, D::Weight}},
    /* 37 TransposeMat4 */ {16, ALWAYS_OWN, BOX},
    /* 38 MakeQuatRotationMat4 */ {16, ALWAYS_OWN, BOX},
    /* 39 MakeTransformationMat4 */
    {64, ALWAYS_OWN, {D::Box, D::Box, D::UnitQuat, D::Box, D::Box, D::UnitQuat, D::Box},
     Nullable({1, 2, 3, 4, 5, 6})},
    /* 40 MakeYawPitchRollMat4 */ {32, ALWAYS_OWN, {D::Box, D::Angle, D::Angle, D::Angle}},
    /* 41 MakeAffineTransformationMat4 */
    {64, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::UnitQuat, D::Box}, Nullable({2, 3, 4})},
    /* 42 MakeAxisRotationMat4 (normalises the axis) */ {32, THRESHOLDS, {D::Box, D::Box, D::Angle}},
    /* 43 SquadQuat */
    {64, THRESHOLDS, {D::Box, D::UnitQuat, D::UnitQuat, D::UnitQuat, D::UnitQuat, D::Parameter}},
    /* 44 InvertQuat */ {32, THRESHOLDS, BOX},
    /* 45 SquadSetupQuat */
    {64, THRESHOLDS, {D::Box, D::Box, D::Box, D::UnitQuat, D::UnitQuat, D::UnitQuat, D::UnitQuat}},
    /* 46 NormalizeVec2 */ {32, THRESHOLDS, BOX},
    /* 47 CatmullRomVec2 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 48 BarycentricVec2 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Weight, D::Weight}},
    /* 49 HermiteVec3 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 50 CatmullRomVec3 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 51 BarycentricVec3 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Weight, D::Weight}},
    /* 52 HermiteVec4 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 53 CatmullRomVec4 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Box, D::Parameter}},
    /* 54 BarycentricVec4 */ {16, ALWAYS_OWN, {D::Box, D::Box, D::Box, D::Box, D::Weight, D::Weight}},
    /* 55 LnQuat (arccos, threshold on its sine) */ {32, THRESHOLDS, {D::Box, D::UnitQuat}},
    /* 56 ExpQuat (threshold on the sine) */ {32, THRESHOLDS, BOX},
};

// A family's departures from the table, where its own rules or its algorithm call for them.
//
// 3DNow!: the hardware has no infinities and no not-a-number (it saturates at the largest
// float), so where the reference overflows or leaves an operation's domain (arccos of a
// w beyond 1) the 3DNow! result is its own (OwnsNonFiniteResults). Its sine and cosine do
// not reduce angles of 8192 pi or more: ExpQuat of a huge vector is its own. UnprojectVec3
// chains the single-precision product of three matrices (5 roundings an element), the
// cofactor inversion (2 for a minor, 5 more for a cofactor, 6 for the determinant, about 4
// for the refined reciprocal of 2^-22), the transform (5) and the refined reciprocal of w'
// (4): some 30 roundings, each amplified by the conditioning of the inverse, which the
// random-sign sensitivity estimate can underrate several times over: 256.
struct FamilyException {
    MathFamily family;
    int slot;
    double ulps;              // replaces the table's tolerance
    unsigned moreOwnResults;  // added to the table's own edge kinds
};

const FamilyException FAMILY_EXCEPTIONS[] = {
    {MATH_FAMILY_3DNOW, MATH_SLOT_UnprojectVec3, 256, 0},
    {MATH_FAMILY_3DNOW_AMD, MATH_SLOT_UnprojectVec3, 256, 0},
    {MATH_FAMILY_3DNOW, MATH_SLOT_ExpQuat, 32, Bit(EDGE_HUGE)},
};

SlotRule RuleOf(MathFamily family, int slot) {
    SlotRule rule = RULES[slot];
    for (const FamilyException& exception : FAMILY_EXCEPTIONS) {
        if (exception.family != family || exception.slot != slot) continue;
        rule.ulps = exception.ulps;
        rule.ownResults |= exception.moreOwnResults;
    }
    return rule;
}

constexpr bool OwnsNonFiniteResults(MathFamily family) {
    return family == MATH_FAMILY_3DNOW || family == MATH_FAMILY_3DNOW_AMD;
}

// ---------------------------------------------------------------------------------------
// Drawing values.

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double Uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
    double Normal() { return std::normal_distribution<double>()(engine_); }
    int Below(int count) { return std::uniform_int_distribution<int>(0, count - 1)(engine_); }
    bool Chance(double probability) { return Uniform(0.0, 1.0) < probability; }

private:
    std::mt19937 engine_;
};

std::array<double, 4> UnitQuaternion(Random& random) {
    std::array<double, 4> q;
    double length = 0.0;
    do {
        length = 0.0;
        for (double& component : q) {
            component = random.Normal();
            length += component * component;
        }
    } while (length < 1e-6);
    for (double& component : q) component /= std::sqrt(length);
    return q;
}

// The 3 x 3 rotation of a unit quaternion into the upper part of a matrix of floats.
void RotationInto(const std::array<double, 4>& q, float* m) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                         2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                         2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m[row * 4 + column] = static_cast<float>(r[row * 3 + column]);
}

void Viewport(Random& random, float* values) {
    D3DVIEWPORT8 viewport;
    viewport.X = static_cast<DWORD>(random.Below(100));
    viewport.Y = static_cast<DWORD>(random.Below(100));
    viewport.Width = static_cast<DWORD>(1 + random.Below(2048));
    viewport.Height = static_cast<DWORD>(1 + random.Below(2048));
    viewport.MinZ = static_cast<float>(random.Uniform(0.0, 0.5));
    viewport.MaxZ = viewport.MinZ + static_cast<float>(random.Uniform(0.1, 0.5));
    std::memcpy(values, &viewport, sizeof(viewport));
}

// A value of the domain, `floats` long.
void Draw(Domain domain, int floats, Random& random, float* values) {
    auto fill = [&](double low, double high) {
        for (int i = 0; i < floats; ++i) values[i] = static_cast<float>(random.Uniform(low, high));
    };
    switch (domain) {
    case Domain::Box: fill(-2.0, 2.0); return;
    case Domain::UnitQuat: {
        const std::array<double, 4> q = UnitQuaternion(random);
        for (int i = 0; i < floats; ++i) values[i] = static_cast<float>(q[i]);
        return;
    }
    case Domain::Rotation: RotationInto(UnitQuaternion(random), values); return;
    case Domain::Angle: fill(-4.0 * M_PI, 4.0 * M_PI); return;
    case Domain::Parameter: fill(-0.25, 1.25); return;
    case Domain::Weight: fill(-0.5, 1.0); return;
    case Domain::Viewport: Viewport(random, values); return;
    case Domain::Projection: {
        const double yScale = 1.0 / std::tan(random.Uniform(0.2, 1.4) / 2.0);
        const double xScale = yScale / random.Uniform(0.5, 2.0);
        const double zn = random.Uniform(0.05, 2.0), zf = zn + random.Uniform(1.0, 100.0);
        std::fill(values, values + 16, 0.0f);
        values[0] = static_cast<float>(xScale);
        values[5] = static_cast<float>(yScale);
        values[10] = static_cast<float>(zf / (zf - zn));
        values[11] = 1.0f;
        values[14] = static_cast<float>(-zn * zf / (zf - zn));
        return;
    }
    case Domain::Camera:
    case Domain::Placement: {
        RotationInto(UnitQuaternion(random), values);
        if (domain == Domain::Placement) {
            const double scale = random.Uniform(0.5, 2.0);
            for (int i = 0; i < 12; ++i) values[i] = static_cast<float>(values[i] * scale);
        }
        // A camera 8 to 10 units from the points it looks at keeps them in front of it.
        for (int i = 12; i < 15; ++i) values[i] = static_cast<float>(random.Uniform(-1.0, 1.0));
        if (domain == Domain::Camera) values[14] = static_cast<float>(random.Uniform(8.0, 10.0));
        return;
    }
    case Domain::ScenePoint: fill(-1.0, 1.0); return;
    case Domain::ScreenPoint:
        values[0] = static_cast<float>(random.Uniform(0.0, 2048.0));
        values[1] = static_cast<float>(random.Uniform(0.0, 2048.0));
        values[2] = static_cast<float>(random.Uniform(0.0, 1.0));
        return;
    }
}

// The edge value of the domain for an edge kind (not-a-number inputs are drawn, then one
// component of one of them is replaced).
void DrawEdge(Edge edge, Domain domain, const Parameter& parameter, Random& random, float* values) {
    const int floats = parameter.floats;
    if (domain == Domain::Viewport) return Viewport(random, values);
    const bool scalar = floats == 1;
    switch (edge) {
    case EDGE_ZERO: std::fill(values, values + floats, 0.0f); return;
    case EDGE_UNIT:
        // The identity matrix or quaternion, the last axis for vectors, 1 for scalars.
        std::fill(values, values + floats, 0.0f);
        if (floats == 16) {
            for (int i = 0; i < 16; i += 5) values[i] = 1.0f;
        } else if (floats == 4 && domain != Domain::UnitQuat) {
            values[2] = 1.0f;  // a unit plane normal, a quaternion of a half turn
        } else {
            values[floats - 1] = 1.0f;
        }
        return;
    case EDGE_ALREADY_UNIT: {
        if (floats == 16 || scalar) return Draw(floats == 16 ? Domain::Rotation : domain, floats, random, values);
        double length = 0.0;
        std::array<double, 4> v{};
        for (int i = 0; i < floats; ++i) length += (v[i] = random.Normal()) * v[i];
        for (int i = 0; i < floats; ++i) values[i] = static_cast<float>(v[i] / std::sqrt(length));
        if (*parameter.type == typeid(Plane)) {  // a unit normal at any distance
            const double normal = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int i = 0; i < 3; ++i) values[i] = static_cast<float>(v[i] / normal);
            values[3] = static_cast<float>(random.Uniform(-2.0, 2.0));
        }
        return;
    }
    case EDGE_HUGE:
        Draw(domain, floats, random, values);
        if (domain == Domain::Angle) {
            values[0] = static_cast<float>(random.Uniform(1e3, 2e4) * (random.Chance(0.5) ? 1 : -1));
        } else {
            const double scale = domain == Domain::Parameter || domain == Domain::Weight ? 1e3 : HUGE_SCALE;
            for (int i = 0; i < floats; ++i) values[i] = static_cast<float>(values[i] * scale);
        }
        return;
    case EDGE_TINY:
    case EDGE_DENORMAL: {
        Draw(domain, floats, random, values);
        const double scale = edge == EDGE_TINY ? TINY_SCALE : DENORMAL_SCALE;
        for (int i = 0; i < floats; ++i) values[i] = static_cast<float>(values[i] * scale);
        return;
    }
    case EDGE_NOT_A_NUMBER:
    case EDGE_COUNT: Draw(domain, floats, random, values); return;
    }
}

// ---------------------------------------------------------------------------------------
// Cases and guarded calls.

struct Case {
    std::vector<std::vector<float>> values;  // by parameter; outputs are empty
    std::array<bool, MAX_PARAMETERS> null{};
    std::array<int, MAX_PARAMETERS> offset{};  // bytes past a 16-byte boundary
    int aliasOf = -1;                          // the input the first output shares storage with
    bool ownResult = false;                    // the family decides: safety checks only
    std::string label;
};

constexpr std::uint32_t GUARD_WORD = 0x7FE5A5A5u;  // a quiet not-a-number
constexpr int REGION_BYTES = 128;
constexpr int OBJECT_START = 32;

struct Run {
    CallResult result;
    std::vector<std::vector<float>> outputs;  // by parameter; inputs and null outputs are empty
    bool guardsIntact = true;
    bool registersFree = true;  // the x87 and MMX registers all empty after the call
    std::string inputChanged;  // the first input found changed, if any
    enum Returned { NOTHING, OUTPUT, NONE, ELSEWHERE } returned = NOTHING;
};

// Whether every x87 register is tagged empty. MMX instructions mark them all in use until
// EMMS or FEMMS, and x87 code must leave its stack empty when it returns a pointer or float.
bool X87RegistersFree() {
#if defined(__i386__) || defined(__x86_64__)
    std::uint16_t environment[14];
    __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    return environment[4] == 0xFFFF;  // the tag word
#else
    return true;
#endif
}

int FirstOutput(const SlotDriver& driver) {
    for (std::size_t i = 0; i < driver.parameters.size(); ++i)
        if (driver.parameters[i].kind == Kind::Output) return static_cast<int>(i);
    return -1;
}

Run Execute(const SlotDriver& driver, MathRoutine routine, const Case& c) {
    alignas(64) static unsigned char arena[MAX_PARAMETERS][REGION_BYTES];
    for (auto& region : arena)
        for (int i = 0; i < REGION_BYTES; i += 4) std::memcpy(region + i, &GUARD_WORD, 4);

    const int count = static_cast<int>(driver.parameters.size());
    CallArguments arguments;
    for (int i = 0; i < count; ++i) {
        const Parameter& p = driver.parameters[i];
        if (p.kind == Kind::Scalar) {
            arguments.scalars[i] = c.values[i][0];
        } else if (!c.null[i]) {
            unsigned char* place = arena[i] + OBJECT_START + c.offset[i];
            if (p.kind == Kind::Input) std::memcpy(place, c.values[i].data(), p.floats * sizeof(float));
            arguments.pointers[i] = place;
        }
    }
    const int output = FirstOutput(driver);
    if (c.aliasOf >= 0) arguments.pointers[output] = arguments.pointers[c.aliasOf];

    Run run;
    run.result = driver.call(routine, arguments);
    run.registersFree = X87RegistersFree();
    if (run.result.returnsPointer) {
        run.returned = run.result.pointer == nullptr                       ? Run::NONE
                       : run.result.pointer == arguments.pointers[output] ? Run::OUTPUT
                                                                           : Run::ELSEWHERE;
    }
    run.outputs.resize(count);
    for (int i = 0; i < count; ++i) {
        const Parameter& p = driver.parameters[i];
        if (p.kind == Kind::Scalar) continue;
        const unsigned char* place = static_cast<const unsigned char*>(arguments.pointers[i]);
        if (p.kind == Kind::Output && place) {
            run.outputs[i].resize(p.floats);
            std::memcpy(run.outputs[i].data(), place, p.floats * sizeof(float));
        }
        if (p.kind == Kind::Input && place && i != c.aliasOf &&
            std::memcmp(place, c.values[i].data(), p.floats * sizeof(float)) != 0 && run.inputChanged.empty())
            run.inputChanged = "parameter " + std::to_string(i);
        // Everything in the region outside the object must still be the guard pattern.
        const int start = OBJECT_START + c.offset[i], end = start + p.floats * static_cast<int>(sizeof(float));
        for (int b = 0; b < REGION_BYTES; ++b) {
            if (b >= start && b < end && !c.null[i]) continue;
            if (arena[i][b] != reinterpret_cast<const unsigned char*>(&GUARD_WORD)[b % 4]) run.guardsIntact = false;
        }
    }
    return run;
}

// The flattened floats a run produced: every output, then the returned float.
std::vector<float> Produced(const Run& run) {
    std::vector<float> values;
    for (const auto& output : run.outputs) values.insert(values.end(), output.begin(), output.end());
    if (run.result.returnsFloat) values.push_back(run.result.value);
    return values;
}

// How far each produced float of the reference moves per unit of relative input change:
// the largest of several random-sign perturbations of every input float by 2^-18. Infinite
// where a perturbation changes whether the reference returns null or gives a non-finite
// value (the case then sits on a boundary the forms may decide differently).
std::vector<double> Sensitivity(const SlotDriver& driver, int slot, const Case& c, const std::vector<float>& base,
                                Random& random) {
    std::vector<double> sensitivity(base.size(), 0.0);
    const Run reference = Execute(driver, MathReferenceTable[slot], c);
    for (int trial = 0; trial < SENSITIVITY_TRIALS; ++trial) {
        Case perturbed = c;
        for (std::size_t i = 0; i < driver.parameters.size(); ++i) {
            if (driver.parameters[i].kind == Kind::Output || *driver.parameters[i].type == typeid(D3DVIEWPORT8))
                continue;
            for (float& value : perturbed.values[i])
                value = static_cast<float>(value * (1.0 + (random.Chance(0.5) ? PERTURBATION : -PERTURBATION)));
        }
        const Run run = Execute(driver, MathReferenceTable[slot], perturbed);
        const std::vector<float> moved = Produced(run);
        const bool boundary = run.returned != reference.returned;
        for (std::size_t i = 0; i < base.size(); ++i) {
            const double change = std::fabs(static_cast<double>(moved[i]) - base[i]) / PERTURBATION;
            if (boundary || (std::isfinite(base[i]) && !std::isfinite(change)))
                sensitivity[i] = INFINITY;
            else if (std::isfinite(change))
                sensitivity[i] = std::max(sensitivity[i], change);
        }
    }
    return sensitivity;
}

std::string DescribeCase(const SlotDriver& driver, const Case& c) {
    std::ostringstream text;
    text.precision(9);
    for (std::size_t i = 0; i < driver.parameters.size(); ++i) {
        const Parameter& p = driver.parameters[i];
        text << "\n  parameter " << i << (p.kind == Kind::Output ? " (output)" : "");
        if (c.null[i]) {
            text << ": null";
            continue;
        }
        if (p.kind != Kind::Scalar) text << " at +" << c.offset[i];
        if (static_cast<int>(i) == FirstOutput(driver) && c.aliasOf >= 0) text << ", the same as parameter " << c.aliasOf;
        if (p.kind == Kind::Output) continue;
        text << ":";
        for (float value : c.values[i]) text << " " << value;
    }
    return text.str();
}

std::string Floats(const std::vector<float>& values) {
    std::ostringstream text;
    text.precision(9);
    for (float value : values) text << " " << value;
    return text.str();
}

// ---------------------------------------------------------------------------------------
// NormalizeVec3: each family's own zero and copy rules, exactly.

struct NormalizeRules {
    const char* zeroRule;
    bool (*isZero)(float s);
    bool (*isCopied)(float s);
};

NormalizeRules RulesOf(MathFamily family) {
    switch (family) {
    case MATH_FAMILY_X86:
        return {"s == +0", [](float s) { return s == 0.0f; }, [](float s) { return std::fabs(s - 1.0f) <= 1.0e-5f; }};
    case MATH_FAMILY_SSE:
    case MATH_FAMILY_SSE2:
        return {"s < 2^-46", [](float s) { return s < 0x1p-46f; }, [](float) { return false; }};
    default:  // 3DNow!
        return {"s <= 2^-126", [](float s) { return s <= 0x1p-126f; }, [](float) { return false; }};
    }
}

void CheckNormalizeRules(MathFamily family, MathRoutine form) {
    const NormalizeRules rules = RulesOf(family);
    // Vectors whose squared length s is the same in every precision (powers of two along
    // one axis), around each family's thresholds, and lengths near 1.
    const Vec3 vectors[] = {
        {0, 0, 0},          {0x1p-80f, 0, 0},  {0, -0x1p-70f, 0}, {0, 0, 0x1p-63f}, {0x1p-62f, 0, 0},
        {0, 0x1p-40f, 0},   {0, 0, -0x1p-24f}, {0x1p-23f, 0, 0},  {0, 0x1p-20f, 0},  {0, 0, 1},
        {0.6f, 0.8f, 0},    {0, 0, 1.000002f}, {0, -0.999996f, 0}, {0, 0, 1.00001f}, {3, 4, 12},
    };
    auto normalize = reinterpret_cast<MathSlotType_NormalizeVec3>(form);
    for (const Vec3& v : vectors) {
        const double exact = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                             static_cast<double>(v.z) * v.z;
        const float s = static_cast<float>(exact);
        Vec3 out{9, 9, 9};
        normalize(&out, &v);
        SCOPED_TRACE(testing::Message() << "NormalizeVec3 of (" << v.x << ", " << v.y << ", " << v.z << "), s = " << s);
        if (rules.isZero(s)) {
            EXPECT_TRUE(out.x == 0 && out.y == 0 && out.z == 0) << "zero when " << rules.zeroRule << ", got ("
                                                                << out.x << ", " << out.y << ", " << out.z << ")";
        } else if (rules.isCopied(s)) {
            EXPECT_EQ(std::memcmp(&out, &v, sizeof(Vec3)), 0) << "copied unchanged, got (" << out.x << ", " << out.y
                                                              << ", " << out.z << ")";
        } else {
            const double inverse = 1.0 / std::sqrt(exact);
            const double expected[3] = {v.x * inverse, v.y * inverse, v.z * inverse};
            const float got[3] = {out.x, out.y, out.z};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], expected[i], 1.5e-6 * std::fabs(expected[i]) + 0x1p-24 * std::fabs(expected[i]))
                    << "component " << i << " scaled by 1/sqrt(s)";
        }
    }
}

// ---------------------------------------------------------------------------------------
// The comparison.

class Comparison {
public:
    Comparison(MathFamily family, int slot, MathRoutine form, int randomCases)
        : family_(family), slot_(slot), form_(form), randomCases_(randomCases), driver_(Drivers()[slot]),
          rule_(RuleOf(family, slot)),
          random_(0x5EED0000u + static_cast<std::uint32_t>(slot)) {}

    void RunAll() {
        for (int edge = 0; edge < EDGE_COUNT; ++edge)
            for (int layout = 0; layout < 2; ++layout)
                for (int alias = -1; alias < static_cast<int>(AliasCandidates().size()); ++alias)
                    Check(EdgeCase(static_cast<Edge>(edge), layout == 1, alias));
        for (int n = 0; n < randomCases_; ++n) Check(RandomCase(n));
        if (failures_ > FAILURES_SHOWN)
            ADD_FAILURE() << Name() << ": " << failures_ << " failing cases in all, the first " << FAILURES_SHOWN
                          << " shown";
    }

private:
    std::string Name() const {
        static const char* const FAMILY_NAMES[MATH_FAMILY_COUNT] = {"x86", "3DNow!", "3DNow! AMD", "SSE", "SSE2"};
        return std::string(MATH_SLOT_NAMES[slot_]) + " (" + FAMILY_NAMES[family_] + ")";
    }

    // Inputs of the first output's type: the output may be any of them.
    std::vector<int> AliasCandidates() const {
        std::vector<int> candidates;
        const int output = FirstOutput(driver_);
        if (output < 0) return candidates;
        for (std::size_t i = 0; i < driver_.parameters.size(); ++i)
            if (driver_.parameters[i].kind == Kind::Input && *driver_.parameters[i].type == *driver_.parameters[output].type)
                candidates.push_back(static_cast<int>(i));
        return candidates;
    }

    Case NewCase(std::string label) {
        Case c;
        c.values.resize(driver_.parameters.size());
        c.label = std::move(label);
        return c;
    }

    void Misalign(Case& c) {
        for (int& offset : c.offset) offset = 4 * (1 + random_.Below(3));
    }

    Case EdgeCase(Edge edge, bool misaligned, int aliasIndex) {
        Case c = NewCase(std::string(EDGE_NAMES[edge]) + (misaligned ? ", misaligned" : "") +
                         (aliasIndex >= 0 ? ", output on an input" : ""));
        for (std::size_t i = 0; i < driver_.parameters.size(); ++i) {
            const Parameter& p = driver_.parameters[i];
            if (p.kind == Kind::Output) continue;
            c.values[i].resize(p.floats);
            DrawEdge(edge, rule_.domains[i], p, random_, c.values[i].data());
        }
        if (edge == EDGE_NOT_A_NUMBER) SpoilOneInput(c);
        if (misaligned) Misalign(c);
        if (aliasIndex >= 0) c.aliasOf = AliasCandidates()[aliasIndex];
        c.ownResult = (rule_.ownResults & Bit(edge)) != 0;
        return c;
    }

    void SpoilOneInput(Case& c) {
        std::vector<std::pair<int, int>> places;
        for (std::size_t i = 0; i < driver_.parameters.size(); ++i)
            if (driver_.parameters[i].kind != Kind::Output && rule_.domains[i] != Domain::Viewport)
                for (int j = 0; j < driver_.parameters[i].floats; ++j) places.emplace_back(static_cast<int>(i), j);
        const auto [parameter, component] = places[random_.Below(static_cast<int>(places.size()))];
        c.values[parameter][component] = NAN;
    }

    Case RandomCase(int n) {
        Case c = NewCase("random case " + std::to_string(n));
        for (std::size_t i = 0; i < driver_.parameters.size(); ++i) {
            const Parameter& p = driver_.parameters[i];
            c.null[i] = (rule_.nullable >> i & 1) && random_.Chance(0.25);
            if (p.kind == Kind::Output) continue;
            c.values[i].resize(p.floats);
            Draw(rule_.domains[i], p.floats, random_, c.values[i].data());
        }
        if (random_.Chance(0.5)) Misalign(c);
        const std::vector<int> candidates = AliasCandidates();
        if (!candidates.empty() && random_.Chance(0.25)) {
            c.aliasOf = candidates[random_.Below(static_cast<int>(candidates.size()))];
            c.null[c.aliasOf] = false;
        }
        return c;
    }

    void Fail(const Case& c, const std::string& what) {
        if (++failures_ > FAILURES_SHOWN) return;
        ADD_FAILURE() << Name() << ", " << c.label << ": " << what << DescribeCase(driver_, c);
    }

    void Check(const Case& c) {
        const Run reference = Execute(driver_, MathReferenceTable[slot_], c);
        const Run form = Execute(driver_, form_, c);
        if (!form.guardsIntact) return Fail(c, "wrote outside its output");
        if (!form.registersFree) return Fail(c, "left the MMX or x87 registers in use (no EMMS or FEMMS on this path)");
        if (!form.inputChanged.empty()) return Fail(c, "changed its input, " + form.inputChanged);
        if (form.returned == Run::ELSEWHERE) return Fail(c, "returned a pointer other than its output");
        if (form.returned == Run::NONE && !rule_.mayReturnNull) return Fail(c, "returned null");
        if (c.ownResult) return;
        if (form.returned != reference.returned)
            return Fail(c, form.returned == Run::NONE ? "returned null where the reference returns its output"
                                                      : "returned its output where the reference returns null");

        const std::vector<float> expected = Produced(reference), got = Produced(form);
        if (OwnsNonFiniteResults(family_))
            for (float value : expected)
                if (!std::isfinite(value)) return;
        const std::vector<double> sensitivity = Sensitivity(driver_, slot_, c, expected, random_);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const double want = expected[i], have = got[i];
            if (std::memcmp(&expected[i], &got[i], sizeof(float)) == 0) continue;
            if (std::isnan(want) && std::isnan(have)) continue;
            const double tolerance =
                rule_.ulps * (UNIT_ROUNDOFF * (std::fabs(want) + sensitivity[i]) + SMALLEST_NORMAL);
            if (std::fabs(have - want) <= tolerance) continue;  // false for a not-a-number
            std::ostringstream what;
            what.precision(9);
            what << "value " << i << " is " << have << ", the reference's " << want << " (tolerance " << tolerance
                 << ")\n  reference:" << Floats(expected) << "\n  form:     " << Floats(got);
            return Fail(c, what.str());
        }
    }

    MathFamily family_;
    int slot_;
    MathRoutine form_;
    int randomCases_;
    const SlotDriver& driver_;
    const SlotRule rule_;
    Random random_;
    int failures_ = 0;
};

void ResetSeams() {
    platform_test::SetRegistryFile("");
    platform_test::HideProcessorFeatures(0);
    platform_test::SetReportedVersion(nullptr);
    platform_test::FailGetVersion(false);
}

}  // namespace

void CompareWithReference(MathFamily family, int slot, MathRoutine form, int randomCases) {
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, MATH_SLOT_COUNT);
    ASSERT_NE(form, nullptr) << MATH_SLOT_NAMES[slot] << " has no form to compare";
    Comparison(family, slot, form, randomCases).RunAll();
    if (slot == MATH_SLOT_NormalizeVec3) CheckNormalizeRules(family, form);
}

void CompareFamilyWithReference(MathFamily family) {
    const MathRoutine* forms = MathFamilyForms(family);
    if (!forms) return;
    for (int slot = 0; slot < MATH_SLOT_COUNT; ++slot)
        if (MATH_FAMILY_OWNS_SLOT[slot][family]) CompareWithReference(family, slot, forms[slot]);
}

bool FamilyRunsHere(MathFamily family) {
    ResetSeams();
    return ProcessorRunsMathFamily(family);
}

std::string UseSwitches(const std::string& values) {
    const std::string path = testing::TempDir() + "orbique_" + std::to_string(getpid()) + "_switches.reg";
    std::ofstream file(path, std::ios::trunc);
    file << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velquist\\Direct3D]\n" << values;
    file.close();
    platform_test::SetRegistryFile(path);
    return path;
}

void MathFormTest::SetUp() {
    ResetSeams();
    SelectMathVariants(0);
}

void MathFormTest::TearDown() {
    ResetSeams();
    SelectMathVariants(0);
}

}  // namespace math_harness
