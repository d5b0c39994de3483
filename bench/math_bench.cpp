// The math forms against each other and against Eigen 3 and GLM on the same inputs.
//
// Each operation runs once per form this processor can run (the reference form, then each
// family that has a form of its own or inherited for the slot), always called through its
// entry point with that form in the slot, as a program calls it; then Eigen's and GLM's way
// of computing the same thing. The transforms run over 10,000 points; the others over a
// ring of 256 inputs, one call per iteration. Names are "<operation>/<form>"; compare the
// rows of one operation with each other.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>
#include <string>
#include <vector>

#include "math/math_dispatch.h"
#include "math/vector_math.h"

namespace {

// Number of points each transform benchmark covers in one iteration; items per second is counted
// per point.
constexpr int POINTS = 10000;
// The ring index wraps with & (RING - 1), so this must stay a power of two; at i = 255 the
// neighbour (i + 1) & 255 is 0.
constexpr int RING = 256;

// --- Inputs, the same for every form ------------------------------------------------------

struct Inputs {
    // Each form reads these 10,000 points, and every form writes the same transformed and
    // projected buffers, overwriting them on each pass.
    std::vector<Vec3> points = std::vector<Vec3>(POINTS);
    std::vector<Vec4> transformed = std::vector<Vec4>(POINTS);
    std::vector<Vec3> projected = std::vector<Vec3>(POINTS);
    std::array<Mat4, RING> matrices;
    std::array<Vec3, RING> vectors;
    std::array<Quat, RING> quaternions;
    std::array<float, RING> scalars;
    Mat4 affine, perspective;

    // The engine has a fixed seed, so every run and every form sees identical inputs.
    Inputs() {
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> box(-1.0f, 1.0f), unit(0.0f, 1.0f);
        // x and y lie in [-1, 1] and z is shifted into [2, 4], which keeps the points away from z
        // = 0.
        for (Vec3& p : points) p = {box(engine), box(engine), box(engine) + 3.0f};
        for (Mat4& m : matrices)
            for (auto& row : m.m)
                for (float& element : row) element = box(engine);
        // Components lie in [-4, 4], so the lengths NormalizeVec3 divides by vary from call to
        // call.
        for (Vec3& v : vectors) v = {box(engine) * 4, box(engine) * 4, box(engine) * 4};
        for (Quat& q : quaternions) {
            q = {box(engine), box(engine), box(engine), box(engine)};
            // Each quaternion is normalised in place, so products and slerps work on unit
            // rotations.
            NormalizeQuat(&q, &q);
        }
        // Angles lie in [0, 2π). MakeRotationYMat4 uses them directly, and SlerpQuat divides them
        // by 6.3, which gives t in [0, about 0.997].
        for (float& s : scalars) s = unit(engine) * 6.2831853f;
        // A rotation about Y by 0.7 rad, followed by a translation of (1, -2, 0.5) written into
        // the fourth row.
        MakeRotationYMat4(&affine, 0.7f);
        affine.m41 = 1;
        affine.m42 = -2;
        affine.m43 = 0.5f;
        // The matrix starts zeroed, so only the five entries set below are non-zero.
        perspective = {};
        perspective.m11 = 1.2f;
        perspective.m22 = 1.6f;
        perspective.m33 = 1.001f;
        // m34 = 1 copies z into w, so TransformCoordVec3 divides by a w that varies from point to
        // point.
        perspective.m34 = 1;
        perspective.m43 = -0.1001f;
        // The perspective becomes affine × perspective, by the a x b order noted at AsGlm, so the
        // projected case also carries the rotation and translation.
        MultiplyMat4(&perspective, &affine, &perspective);
    }
};

// A function-local static, built on first use by Operations(); the benchmark bodies keep referring
// to it for the rest of the run.
Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

// --- The operations, each in the library's, Eigen's and GLM's terms -------------------------

using RowMajor4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
// Views the sixteen floats from m11 onward as a row-major 4 × 4 without copying them. Because
// Eigen keeps the row-major order, an Eigen product keeps our operand order, while GLM's must be
// swapped.
Eigen::Map<const RowMajor4> AsEigen(const Mat4& m) { return Eigen::Map<const RowMajor4>(&m.m11); }
// Our row-major matrix read as GLM's column-major one is its transpose: GLM's product b * a
// is then our a x b, and GLM's matrix times a column vector is our row vector times m.
glm::mat4 AsGlm(const Mat4& m) { return glm::make_mat4(&m.m11); }
// Fields are passed by name with w first, as both constructors expect, so Quat's member order does
// not matter.
Eigen::Quaternionf AsEigen(const Quat& q) { return Eigen::Quaternionf(q.w, q.x, q.y, q.z); }
glm::quat AsGlm(const Quat& q) { return glm::quat(q.w, q.x, q.y, q.z); }

// One row group: the dispatch slot whose form is swapped, the library body that calls through the
// public entry point, and the Eigen and GLM bodies computing the same result.
struct Operation {
    const char* name;
    int slot;
    std::function<void(benchmark::State&)> library, eigen, glm;
};

// Each iteration makes one call on the next ring index, so consecutive calls see different inputs;
// items processed equals iterations.
void ForEachInRing(benchmark::State& state, const std::function<void(int)>& call) {
    int i = 0;
    for (auto _ : state) {
        call(i);
        i = (i + 1) & (RING - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// One full pass over the points per iteration. ClobberMemory makes the pass's stores count, so the
// compiler cannot drop them.
void ForEachPoint(benchmark::State& state, const std::function<void()>& pass) {
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}

std::vector<Operation> Operations() {
    Inputs& in = TheInputs();
    return {
        {"MultiplyMat4", MATH_SLOT_MultiplyMat4,
         [&](benchmark::State& s) {
             // out lives outside the loop, and DoNotOptimize keeps each result observable.
             Mat4 out;
             ForEachInRing(s, [&](int i) {
                 // Each matrix is paired with its ring neighbour, so 255 pairs with 0.
                 MultiplyMat4(&out, &in.matrices[i], &in.matrices[(i + 1) & (RING - 1)]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             RowMajor4 out;
             ForEachInRing(s, [&](int i) {
                 out.noalias() = AsEigen(in.matrices[i]) * AsEigen(in.matrices[(i + 1) & (RING - 1)]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::mat4 out;
             ForEachInRing(s, [&](int i) {
                 // The operands are swapped here because GLM's b * a equals our a x b.
                 out = AsGlm(in.matrices[(i + 1) & (RING - 1)]) * AsGlm(in.matrices[i]);
                 benchmark::DoNotOptimize(out);
             });
         }},
        {"TransformVec3_10000", MATH_SLOT_TransformVec3,
         [&](benchmark::State& s) {
             ForEachPoint(s, [&] {
                 for (int i = 0; i < POINTS; ++i) TransformVec3(&in.transformed[i], &in.points[i], &in.affine);
             });
         },
         [&](benchmark::State& s) {
             // The transpose turns the row-vector convention into Eigen's column-vector one: the
             // first three columns times a point, plus column 3, gives the same x, y, z, w as row
             // vector times affine with w = 1.
             const Eigen::Matrix4f m = AsEigen(in.affine).transpose();
             // The Vec3 array is viewed as a 3 × 10,000 column-major matrix; this requires Vec3 to
             // be three packed floats.
             Eigen::Map<const Eigen::Matrix<float, 3, Eigen::Dynamic>> points(&in.points[0].x, 3, POINTS);
             Eigen::Map<Eigen::Matrix<float, 4, Eigen::Dynamic>> out(&in.transformed[0].x, 4, POINTS);
             // The whole batch is one matrix product with the translation column broadcast over
             // it. noalias is sound here because points and out never overlap.
             ForEachPoint(s, [&] { out.noalias() = (m.leftCols<3>() * points).colwise() + m.col(3); });
         },
         [&](benchmark::State& s) {
             const glm::mat4 m = AsGlm(in.affine);
             ForEachPoint(s, [&] {
                 for (int i = 0; i < POINTS; ++i) {
                     // w = 1 makes the fourth row's translation apply.
                     const glm::vec4 r = m * glm::vec4(in.points[i].x, in.points[i].y, in.points[i].z, 1.0f);
                     // The bytes are copied into Vec4, which requires glm::vec4 and Vec4 to share
                     // a four-float layout.
                     std::memcpy(&in.transformed[i], &r, sizeof(Vec4));
                 }
             });
         }},
        {"TransformCoordVec3_10000", MATH_SLOT_TransformCoordVec3,
         [&](benchmark::State& s) {
             ForEachPoint(s, [&] {
                 for (int i = 0; i < POINTS; ++i) TransformCoordVec3(&in.projected[i], &in.points[i], &in.perspective);
             });
         },
         [&](benchmark::State& s) {
             const Eigen::Matrix4f m = AsEigen(in.perspective).transpose();
             Eigen::Map<const Eigen::Matrix<float, 3, Eigen::Dynamic>> points(&in.points[0].x, 3, POINTS);
             Eigen::Map<Eigen::Matrix<float, 3, Eigen::Dynamic>> out(&in.projected[0].x, 3, POINTS);
             // hnormalized divides the first three rows by the fourth, which yields the 3 × 10,000
             // projected points.
             ForEachPoint(s, [&] { out.noalias() = ((m.leftCols<3>() * points).colwise() + m.col(3)).colwise().hnormalized(); });
         },
         [&](benchmark::State& s) {
             const glm::mat4 m = AsGlm(in.perspective);
             ForEachPoint(s, [&] {
                 for (int i = 0; i < POINTS; ++i) {
                     const glm::vec4 r = m * glm::vec4(in.points[i].x, in.points[i].y, in.points[i].z, 1.0f);
                     // The divide by w that TransformCoordVec3 performs.
                     const glm::vec3 p = glm::vec3(r) / r.w;
                     std::memcpy(&in.projected[i], &p, sizeof(Vec3));
                 }
             });
         }},
        {"InvertMat4", MATH_SLOT_InvertMat4,
         [&](benchmark::State& s) {
             Mat4 out;
             float determinant;
             ForEachInRing(s, [&](int i) {
                 // The return value is kept observable as well as out, so neither part of the call
                 // can be trimmed away.
                 benchmark::DoNotOptimize(InvertMat4(&out, &determinant, &in.matrices[i]));
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             RowMajor4 out;
             ForEachInRing(s, [&](int i) {
                 // Eigen's fixed-size inverse computes no determinant for the caller, whereas the
                 // library form also writes one.
                 out = AsEigen(in.matrices[i]).inverse();
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::mat4 out;
             ForEachInRing(s, [&](int i) {
                 out = glm::inverse(AsGlm(in.matrices[i]));
                 benchmark::DoNotOptimize(out);
             });
         }},
        {"NormalizeVec3", MATH_SLOT_NormalizeVec3,
         [&](benchmark::State& s) {
             Vec3 out;
             ForEachInRing(s, [&](int i) {
                 NormalizeVec3(&out, &in.vectors[i]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             Eigen::Vector3f out;
             ForEachInRing(s, [&](int i) {
                 out = Eigen::Map<const Eigen::Vector3f>(&in.vectors[i].x).normalized();
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::vec3 out;
             ForEachInRing(s, [&](int i) {
                 out = glm::normalize(glm::make_vec3(&in.vectors[i].x));
                 benchmark::DoNotOptimize(out);
             });
         }},
        {"MultiplyQuat", MATH_SLOT_MultiplyQuat,
         [&](benchmark::State& s) {
             Quat out;
             ForEachInRing(s, [&](int i) {
                 MultiplyQuat(&out, &in.quaternions[i], &in.quaternions[(i + 1) & (RING - 1)]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             Eigen::Quaternionf out;
             ForEachInRing(s, [&](int i) {
                 // Both libraries multiply the neighbour by the current quaternion, the same
                 // swapped order used for the matrices.
                 out = AsEigen(in.quaternions[(i + 1) & (RING - 1)]) * AsEigen(in.quaternions[i]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::quat out;
             ForEachInRing(s, [&](int i) {
                 out = AsGlm(in.quaternions[(i + 1) & (RING - 1)]) * AsGlm(in.quaternions[i]);
                 benchmark::DoNotOptimize(out);
             });
         }},
        {"SlerpQuat", MATH_SLOT_SlerpQuat,
         [&](benchmark::State& s) {
             Quat out;
             ForEachInRing(s, [&](int i) {
                 // t = angle / 6.3 keeps t in [0, 1), so no call extrapolates.
                 SlerpQuat(&out, &in.quaternions[i], &in.quaternions[(i + 1) & (RING - 1)], in.scalars[i] / 6.3f);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             Eigen::Quaternionf out;
             ForEachInRing(s, [&](int i) {
                 out = AsEigen(in.quaternions[i]).slerp(in.scalars[i] / 6.3f, AsEigen(in.quaternions[(i + 1) & (RING - 1)]));
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::quat out;
             ForEachInRing(s, [&](int i) {
                 out = glm::slerp(AsGlm(in.quaternions[i]), AsGlm(in.quaternions[(i + 1) & (RING - 1)]),
                                  in.scalars[i] / 6.3f);
                 benchmark::DoNotOptimize(out);
             });
         }},
        {"MakeRotationYMat4", MATH_SLOT_MakeRotationYMat4,
         [&](benchmark::State& s) {
             Mat4 out;
             ForEachInRing(s, [&](int i) {
                 MakeRotationYMat4(&out, in.scalars[i]);
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             Eigen::Matrix4f out;
             ForEachInRing(s, [&](int i) {
                 // AngleAxis yields only the 3 × 3 rotation, so the identity supplies the fourth
                 // row and column, matching a full 4 × 4 output.
                 out.setIdentity();
                 out.topLeftCorner<3, 3>() = Eigen::AngleAxisf(in.scalars[i], Eigen::Vector3f::UnitY()).toRotationMatrix();
                 benchmark::DoNotOptimize(out);
             });
         },
         [&](benchmark::State& s) {
             glm::mat4 out;
             ForEachInRing(s, [&](int i) {
                 out = glm::rotate(glm::mat4(1.0f), in.scalars[i], glm::vec3(0.0f, 1.0f, 0.0f));
                 benchmark::DoNotOptimize(out);
             });
         }},
    };
}

// --- Registration: the library's rows per form, then Eigen and GLM --------------------------

void InstallForm(int slot, MathRoutine form) {
    // A single relaxed atomic store of the routine pointer; the benchmark reads it back on the
    // same thread, so no ordering is needed.
    std::atomic_ref<MathRoutine>(MathDispatchTable[slot]).store(form, std::memory_order_relaxed);
}

void RegisterAll() {
    // The static keeps each Operation alive after RegisterAll returns, because the registered
    // lambdas capture it by reference and run later.
    static const std::vector<Operation> operations = Operations();
    // Names are looked up by family index, so their order must follow MathFamily's values.
    static const char* const FAMILY_NAMES[MATH_FAMILY_COUNT] = {"X86", "ThreeDNow", "ThreeDNowAmd", "Sse", "Sse2"};
    for (const Operation& operation : operations) {
        const std::string name = operation.name;
        // Every selection starts from the reference forms; the other slots keep them.
        benchmark::RegisterBenchmark((name + "/Reference").c_str(), [&operation](benchmark::State& state) {
            // Resetting first means no form installed by an earlier row leaks into the reference
            // row.
            SelectMathVariants(0);
            operation.library(state);
        });
        for (int family = 0; family < MATH_FAMILY_COUNT; ++family) {
            const MathRoutine* forms = MathFamilyForms(static_cast<MathFamily>(family));
            // A row is registered only for a family that has a table, has a form in this slot, and
            // runs on this processor.
            if (!forms || !forms[operation.slot] || !ProcessorRunsMathFamily(static_cast<MathFamily>(family))) continue;
            const MathRoutine form = forms[operation.slot];
            benchmark::RegisterBenchmark((name + "/" + FAMILY_NAMES[family]).c_str(),
                                         [&operation, form](benchmark::State& state) {
                                             SelectMathVariants(0);
                                             // Only this slot is changed; the others keep their
                                             // reference forms. The reset afterwards leaves the
                                             // next row starting from the reference state.
                                             InstallForm(operation.slot, form);
                                             operation.library(state);
                                             SelectMathVariants(0);
                                         });
        }
        benchmark::RegisterBenchmark((name + "/Eigen").c_str(), operation.eigen);
        benchmark::RegisterBenchmark((name + "/Glm").c_str(), operation.glm);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every slot is set to its reference form before anything reads the dispatch table.
    SelectMathVariants(0);
    RegisterAll();
    // Initialize consumes the benchmark flags; any argument left over is reported, and the program
    // exits with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
