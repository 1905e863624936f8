// celestrova-dome as a sky maker runs it: each shape it writes is read back by the stand-in game's
// RenderWare reader and measured there; whatever the game could not take is refused with one
// line and exit status 2, and nothing is written.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dome_checks.h"
#include "game/engine.h"
#include "program_run.h"
#include "refusals.h"
#include "rw_chunks.h"
#include "standin/gtasa.h"

namespace {

using namespace programs;  // running the tree's programs as a user does

// The tool runs with cwd as its working folder, so a bare name such as "skybox.dff" among the
// arguments lands in the test's own temporary folder and the later folder listings see all that a
// run left there.
Result RunDome(const std::vector<std::string>& args, const std::string& cwd) { return Exec(DOME_PROGRAM, args, cwd); }

// The first atomic of a model file as the game reads the dome: open, find the clump, read, close.
const RpAtomic* ReadDome(const std::string& folder, const std::string& name) {
    // The game opens streams by names relative to its files folder, so the folder has to be set
    // before the open. The setting stays in force after the return, until the next call changes
    // it.
    gtasa_set_files_folder(folder.c_str());
    RwStream* stream = RwStreamOpen(rwSTREAMFILENAME, rwSTREAMREAD, name.c_str());
    if (!stream) return nullptr;
    // RpClumpStreamRead expects the stream just past the clump's chunk header, which is where a
    // successful RwStreamFindChunk leaves it, so the read is tried only then.
    RpClump* clump =
        RwStreamFindChunk(stream, rwchunks::kClump, nullptr, nullptr) ? RpClumpStreamRead(stream) : nullptr;
    // Closing comes before the clump is looked at, so a file without a readable clump still has
    // its stream closed.
    RwStreamClose(stream, nullptr);
    // The atomic belongs to the clump, which therefore stays loaded after the return. A null
    // result covers a missing file, a missing clump chunk, a failed read and a clump without
    // atomics.
    return clump ? GetFirstAtomic(clump) : nullptr;
}

TEST(DomeTool, DefaultsWriteTheSampleDome) {
    TempDir dir;
    Result r = RunDome({"skybox.dff"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The two files are compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary
    // models when they differ.
    EXPECT_TRUE(Slurp(dir / "skybox.dff") ==
                Slurp(std::string(CELESTROVA_SOURCE_DIR) + "/assets/files/texdb/celestrova/skybox.dff"))
        << "the sample dome is the tool's default";
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"skybox.dff"}) << "no temporary file is left";
    // 48 segments, 24 rings: 25 rings of 49 vertices; 47 triangles a segment (one at the top).
    EXPECT_NE(r.out.find("wrote skybox.dff"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1225 vertices, 2256 triangles"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("centre (0, 0, 0), radius 1\n"), std::string::npos) << r.out;
}

// A case names what it sets; the rest is the unit hemisphere's, textured "skybox" once round.
struct Shape {
    // The cases use designated initialisers, which must follow the order of declaration: a new
    // field's place here decides where the cases may name it.
    const char* what;
    std::vector<std::string> args = {};  // none: the tool's defaults
    // These have no default, so a case that leaves them out expects 0 and fails. For the whole
    // sphere of 16 segments and 8 rings, vertices are 9 x 17 = 153. Both end rings are poles, so a
    // segment has 2 x 8 - 2 = 14 triangles, 224 in all.
    int vertices, triangles;
    // The top is radius times ratio: 0.5 for the flattened dome, 10 x 2 = 20 for the tall one.
    float lowest = 0.0f, highest = 1.0f;  // the vertices' z range
    // The larger of the radius and the height: the flattened dome keeps 1 although its top is at
    // 0.5, while the tall one needs 20.
    float radius = 1.0f;                  // of the bounding sphere
    float uMax = 1.0f;                    // the seam's u: the texture's turns round
    const char* texture = "skybox";
};
// GoogleTest finds this by argument-dependent lookup and prints the case's description in a
// failure instead of the bytes of the struct.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }

class DomeShapes : public testing::TestWithParam<Shape> {};

// Checks each shape twice, first in the tool's printed report and then in what the game reads from
// the file, so a report that disagrees with the model fails.
TEST_P(DomeShapes, ReadBackAsChosen) {
    const Shape& s = GetParam();
    TempDir dir;
    // The parameter is const and shared, so the arguments are copied before the output name is
    // added after the options.
    std::vector<std::string> args = s.args;
    args.push_back("dome.dff");
    Result r = RunDome(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(s.vertices) + " vertices, " + std::to_string(s.triangles) + " triangles"),
              std::string::npos)
        << r.out;
    char radius[64];
    // %g writes 20 without decimals, as the report does. The newline closes the number, so that an
    // expected "radius 1" is not found inside "radius 10".
    snprintf(radius, sizeof radius, "radius %g\n", s.radius);
    EXPECT_NE(r.out.find(radius), std::string::npos) << r.out;

    const RpAtomic* atomic = ReadDome(dir.path(), "dome.dff");
    ASSERT_NE(atomic, nullptr) << "the game reads it";
    GtasaGeometryInfo info;
    ASSERT_TRUE(gtasa_atomic_geometry(atomic, &info));
    EXPECT_EQ(info.vertices, s.vertices);
    EXPECT_EQ(info.triangles, s.triangles);
    EXPECT_EQ(info.materials, 1);
    EXPECT_EQ(info.texCoordSets, 1);
    EXPECT_EQ(info.meshes, 1);
    EXPECT_STREQ(atomic->geometry->materials[0]->textureName, s.texture);
    float sphere[4];
    ASSERT_TRUE(gtasa_atomic_sphere(atomic, sphere));
    // A sum of squares is zero when all three coordinates are, so one comparison checks that the
    // centre is the origin, whatever the sign of a zero.
    EXPECT_EQ(sphere[0] * sphere[0] + sphere[1] * sphere[1] + sphere[2] * sphere[2], 0.0f);
    EXPECT_EQ(sphere[3], s.radius);

    const float *v = nullptr, *uv = nullptr;
    const uint16_t* tri = nullptr;
    int vertexCount = 0, triangleCount = 0;
    ASSERT_TRUE(gtasa_atomic_mesh(atomic, &v, &vertexCount, &uv, &tri, &triangleCount));
    // The infinities make the first vertex set both ends of the range, so a dome lying wholly
    // above or below zero is measured correctly too.
    float lowest = INFINITY, highest = -INFINITY, uMax = 0.0f;
    for (int i = 0; i < vertexCount; i++) {
        const float* p = v + 3 * i;
        // The length is worked out in double and compared without tolerance: a vertex whose
        // rounded coordinates reach even slightly past the radius fails, and rounding in the test
        // itself hardly counts.
        EXPECT_LE(sqrt((double)p[0] * p[0] + (double)p[1] * p[1] + (double)p[2] * p[2]), (double)sphere[3])
            << "vertex " << i << " inside the bounding sphere";
        lowest = std::min(lowest, p[2]);
        highest = std::max(highest, p[2]);
        // Each vertex has two floats in uv, u at 2i and v at 2i + 1.
        uMax = std::max(uMax, uv[2 * i]);
        EXPECT_TRUE(uv[2 * i + 1] >= 0.0f && uv[2 * i + 1] <= 1.0f) << "v of vertex " << i;
    }
    // The tolerance grows with the dome, as float rounding does: 1e-6 for a radius of 1, 2e-5 for
    // 20.
    EXPECT_NEAR(lowest, s.lowest, 1e-6 * s.radius);
    EXPECT_NEAR(highest, s.highest, 1e-6 * s.radius);
    // Compared exactly, because the texture meets itself at the seam only after a whole number of
    // turns.
    EXPECT_EQ(uMax, s.uMax);
    ExpectTrianglesFaceTheCentre(v, tri, triangleCount);
}

// Vertices (rings + 1) x (segments + 1); triangles two a quad, one where a ring is a pole.
INSTANTIATE_TEST_SUITE_P(
    DomeTool, DomeShapes,
    testing::Values(Shape{.what = "the default hemisphere", .vertices = 25 * 49, .triangles = 48 * 47},
                    // The lower edge 30 degrees down: z = -sin 30.
                    Shape{.what = "down to 30 below",
                          .args = {"--segments", "12", "--rings", "6", "--below", "30"},
                          .vertices = 7 * 13,
                          .triangles = 12 * 11,
                          .lowest = -0.5f},
                    Shape{.what = "a whole sphere",
                          .args = {"--segments", "16", "--rings", "8", "--below", "90"},
                          .vertices = 9 * 17,
                          .triangles = 16 * 14,
                          .lowest = -1.0f},
                    Shape{.what = "flattened",
                          .args = {"--segments", "8", "--rings", "4", "--ratio", "0.5"},
                          .vertices = 5 * 9,
                          .triangles = 8 * 7,
                          .highest = 0.5f},
                    // Twice as tall as wide, ten across: the top at 20 decides the sphere.
                    Shape{.what = "tall and large",
                          .args = {"--segments", "8", "--rings", "4", "--ratio", "2", "--radius", "10"},
                          .vertices = 5 * 9,
                          .triangles = 8 * 7,
                          .highest = 20.0f,
                          .radius = 20.0f},
                    Shape{.what = "three turns of its own texture",
                          .args = {"--segments", "8", "--rings", "4", "--wraps", "3", "--texture", "clouds_1"},
                          .vertices = 5 * 9,
                          .triangles = 8 * 7,
                          .uMax = 3.0f,
                          .texture = "clouds_1"}),
    CaseName<Shape>);

// Three runs on one name: the default dome, a smaller one over it, then a refused one. The order
// matters, since the last step needs a finished model to preserve.
TEST(DomeTool, ReplacesAModelWholeAndKeepsItWhenRefused) {
    TempDir dir;
    ASSERT_EQ(RunDome({"skybox.dff"}, dir.path()).status, 0);
    const std::string first = Slurp(dir / "skybox.dff");
    ASSERT_EQ(RunDome({"--segments", "8", "--rings", "4", "skybox.dff"}, dir.path()).status, 0);
    const std::string second = Slurp(dir / "skybox.dff");
    // The replacement is the smaller file, so leftover bytes of the first model at its end would
    // show in the size.
    EXPECT_LT(second.size(), first.size());
    const RpAtomic* atomic = ReadDome(dir.path(), "skybox.dff");
    ASSERT_NE(atomic, nullptr);
    // Eight segments and four rings give 5 x 9 = 45 vertices, against 1225 in the model replaced.
    EXPECT_EQ(atomic->geometry->numVertices, 45);
    EXPECT_EQ(RunDome({"--segments", "3", "skybox.dff"}, dir.path()).status, 2);
    EXPECT_TRUE(Slurp(dir / "skybox.dff") == second) << "a refused run leaves the model as it was";
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"skybox.dff"});
}

class DomeRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(DomeRefusals, IsOneLineAndNothingWritten) {
    const Refusal& b = GetParam();
    TempDir dir;
    // The folder with a file in it is the target of the case that names "sub" as output. In the
    // other cases it shows that a refusal leaves existing entries alone.
    dir.Write("sub/keep", "");
    Result r = RunDome(b.args, dir.path());
    ExpectRefused(r, b);
    EXPECT_EQ(r.out, "");
    // The exact listing also rules out a leftover temporary file and a newly made "nowhere"
    // folder.
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(Entries(dir / "sub"), std::vector<std::string>{"keep"});
}

// Each case gives its description, the arguments and a piece of the expected message. Cases about
// an option's value end in a usable output name, so that the value alone is at fault. Many values
// sit just outside a limit: 3 segments where 4 are needed, 91 degrees of 90, 49 wraps on the
// default 48 segments. The largest int as rings gives 2147483648 x 49 = 105226698752 vertices, so
// neither adding one to the rings nor the product may be done in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    DomeTool, DomeRefusals,
    testing::Values(Refusal{"no output name", {}, "OUT is required"},
                    Refusal{"two output names", {"a.dff", "b.dff"}, "b.dff"},
                    Refusal{"unknown option", {"--colour", "d.dff"}, "--colour"},
                    Refusal{"segments not a number", {"--segments", "many", "d.dff"}, "--segments"},
                    Refusal{"too few segments", {"--segments", "3", "d.dff"}, "at least 4 segments"},
                    Refusal{"no rings", {"--rings", "0", "d.dff"}, "at least 1 ring"},
                    Refusal{"above the horizon", {"--below", "-1", "d.dff"}, "0 to 90 degrees below"},
                    Refusal{"below the bottom", {"--below", "91", "d.dff"}, "0 to 90 degrees below"},
                    Refusal{"below not a number", {"--below", "nan", "d.dff"}, "0 to 90 degrees below"},
                    Refusal{"a sphere of one ring", {"--below", "90", "--rings", "1", "d.dff"}, "at least 2 rings"},
                    Refusal{"no wrap", {"--wraps", "0", "d.dff"}, "1 to 48 times"},
                    Refusal{"more wraps than segments", {"--wraps", "49", "d.dff"}, "1 to 48 times"},
                    Refusal{"flat", {"--ratio", "0", "d.dff"}, "above 0 and at most 10"},
                    Refusal{"a tower", {"--ratio", "11", "d.dff"}, "above 0 and at most 10"},
                    Refusal{"ratio infinite", {"--ratio", "inf", "d.dff"}, "above 0 and at most 10"},
                    Refusal{"radius zero", {"--radius", "0", "d.dff"}, "radius must be"},
                    Refusal{"radius negative", {"--radius", "-2", "d.dff"}, "radius must be"},
                    Refusal{"radius not a number", {"--radius", "nan", "d.dff"}, "radius must be"},
                    Refusal{"radius too large", {"--radius", "1e7", "d.dff"}, "radius must be"},
                    Refusal{"empty texture name", {"--texture", "", "d.dff"}, "1 to 31 characters, not 0"},
                    Refusal{"texture name of 32", {"--texture", "abcdefghijklmnopqrstuvwxyz012345", "d.dff"}, "not 32"},
                    Refusal{"texture name with a blank", {"--texture", "sky blue", "d.dff"}, "without blanks"},
                    // 301 x 301 = 90601 vertices: more than 16-bit indices reach.
                    Refusal{"too many vertices", {"--segments", "300", "--rings", "300", "d.dff"}, "90601 vertices"},
                    Refusal{"rings past counting", {"--rings", "2147483647", "d.dff"}, "105226698752 vertices"},
                    Refusal{"folder missing", {"nowhere/d.dff"}, "cannot write into nowhere/"},
                    Refusal{"target a folder", {"sub"}, "sub is a folder"}),
    CaseName<Refusal>);

}  // namespace
