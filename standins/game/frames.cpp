// Frames: real matrices with RenderWare's combine semantics.
//
// Row vectors: a point p maps to p * M = p.x*right + p.y*up + p.z*at + pos. Replace makes the
// transform the matrix; preconcat puts the transform before the matrix (M = T * M, so a point is
// transformed by T first); postconcat after it (M = M * T). There is no hierarchy: updating a
// frame copies its modelling matrix into its world matrix, which is what draws use.
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine.h"

namespace {

// Affine 4x4 in row-vector form: rows right, up, at, pos; the fourth column is (0, 0, 0, 1).
struct Affine {
    double m[4][3];
};

Affine from_matrix(const RwMatrix& r) {
    const RwV3d* rows[4] = {&r.right, &r.up, &r.at, &r.pos};
    Affine a;
    for (int i = 0; i < 4; i++) {
        a.m[i][0] = rows[i]->x;
        a.m[i][1] = rows[i]->y;
        a.m[i][2] = rows[i]->z;
    }
    return a;
}

void to_matrix(const Affine& a, RwMatrix* r) {
    RwV3d* rows[4] = {&r->right, &r->up, &r->at, &r->pos};
    for (int i = 0; i < 4; i++) *rows[i] = RwV3d{(float)a.m[i][0], (float)a.m[i][1], (float)a.m[i][2]};
}

Affine identity() {
    Affine a;
    memset(&a, 0, sizeof a);
    a.m[0][0] = a.m[1][1] = a.m[2][2] = 1.0;
    return a;
}

// a * b in row-vector terms: a point goes through a, then through b.
Affine multiply(const Affine& a, const Affine& b) {
    Affine r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            double v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            if (i == 3) v += b.m[3][j];
            r.m[i][j] = v;
        }
    }
    return r;
}

void combine(RwFrame* frame, const Affine& t, RwOpCombineType type) {
    Affine old = from_matrix(frame->modelling);
    switch (type) {
    case rwCOMBINEREPLACE: to_matrix(t, &frame->modelling); break;
    case rwCOMBINEPRECONCAT: to_matrix(multiply(t, old), &frame->modelling); break;
    case rwCOMBINEPOSTCONCAT: to_matrix(multiply(old, t), &frame->modelling); break;
    default: break;  // not a combine type: the frame stays as it was
    }
}

// Cosine and sine of an angle in degrees, exact at multiples of 90 so that quarter turns give
// exact matrices on every target.
void cos_sin_degrees(double degrees, double* c, double* s) {
    double turn = fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    if (fmod(turn, 90.0) == 0.0) {
        static const double cq[4] = {1, 0, -1, 0}, sq[4] = {0, 1, 0, -1};
        int q = (int)(turn / 90.0) & 3;
        *c = cq[q];
        *s = sq[q];
        return;
    }
    double r = turn * (3.14159265358979323846 / 180.0);
    *c = cos(r);
    *s = sin(r);
}

GtasaEvent* record_transform(const char* name, RwFrame* frame, const RwV3d* v, RwOpCombineType type) {
    GtasaEvent* e = game_record(GE_FRAME, name);
    e->a = (intptr_t)frame;
    e->b = (intptr_t)type;
    if (v) {
        e->colour[0] = v->x;
        e->colour[1] = v->y;
        e->colour[2] = v->z;
    }
    return e;
}

}  // namespace

RwFrame* game_frame_create() {
    // Frames live as long as the game; the game keeps hold of every one, as the engine does.
    static std::vector<std::unique_ptr<RwFrame>> frames;
    frames.emplace_back(new RwFrame);
    RwFrame* f = frames.back().get();
    memset(f, 0, sizeof *f);
    to_matrix(identity(), &f->modelling);
    to_matrix(identity(), &f->ltm);
    return f;
}

RwFrame* RwFrameCreate() {
    RwFrame* f = game_frame_create();
    game_record(GE_FRAME, "create")->a = (intptr_t)f;
    return f;
}

RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* v, RwOpCombineType combineType) {
    record_transform("translate", frame, v, combineType);
    Affine t = identity();
    t.m[3][0] = v->x;
    t.m[3][1] = v->y;
    t.m[3][2] = v->z;
    combine(frame, t, combineType);
    return frame;
}

RwFrame* RwFrameScale(RwFrame* frame, const RwV3d* v, RwOpCombineType combineType) {
    record_transform("scale", frame, v, combineType);
    Affine t = identity();
    t.m[0][0] = v->x;
    t.m[1][1] = v->y;
    t.m[2][2] = v->z;
    combine(frame, t, combineType);
    return frame;
}

RwFrame* RwFrameRotate(RwFrame* frame, const RwV3d* axis, float angle, RwOpCombineType combineType) {
    record_transform("rotate", frame, axis, combineType)->f = angle;
    // A zero axis has no direction; its NaNs are left to show in the matrix, as RenderWare's would.
    double ax = axis->x, ay = axis->y, az = axis->z;
    double len = sqrt(ax * ax + ay * ay + az * az);
    double x = ax / len, y = ay / len, z = az / len;
    double c, s;
    cos_sin_degrees(angle, &c, &s);
    double t = 1.0 - c;
    // Row i is the image of the i-th unit vector: right-handed, so +90 about Z takes X to Y.
    Affine r = identity();
    r.m[0][0] = c + x * x * t;
    r.m[0][1] = x * y * t + z * s;
    r.m[0][2] = x * z * t - y * s;
    r.m[1][0] = x * y * t - z * s;
    r.m[1][1] = c + y * y * t;
    r.m[1][2] = y * z * t + x * s;
    r.m[2][0] = x * z * t + y * s;
    r.m[2][1] = y * z * t - x * s;
    r.m[2][2] = c + z * z * t;
    combine(frame, r, combineType);
    return frame;
}

RwFrame* RwFrameUpdateObjects(RwFrame* frame) {
    game_record(GE_FRAME, "update")->a = (intptr_t)frame;
    frame->ltm = frame->modelling;
    frame->updated = 1;
    return frame;
}

RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame) {
    GtasaEvent* e = game_record(GE_FRAME, "setframe");
    e->a = (intptr_t)frame;
    e->b = (intptr_t)atomic;
    atomic->frame = frame;
    return atomic;
}

extern "C" int gtasa_atomic_matrix(const void* atomic, float matrix[4][3]) {
    const RpAtomic* a = (const RpAtomic*)atomic;
    if (!a || !a->frame) return 0;
    const RwMatrix& m = a->frame->ltm;
    const RwV3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int i = 0; i < 4; i++) {
        matrix[i][0] = rows[i]->x;
        matrix[i][1] = rows[i]->y;
        matrix[i][2] = rows[i]->z;
    }
    return 1;
}
