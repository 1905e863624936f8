// celestrova-make-assets DIR: writes the simulator's sample data into DIR (the project keeps it in
// assets/): procedural sky textures for the weathers and a star field, the texture manifest for all
// 21 slots, the dome model, and a settings file with the module's defaults.
//
// The output is the same on every machine: the noise is integer-hashed, and the few sines it
// needs come from a series of its own rather than the C library's, whose last bits differ
// between platforms.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "daymodel.h"
#include "dome_writer.h"
#include "file_write.h"
#include "paths.h"
#include "png_file.h"
#include "setting_notes.h"

namespace {

// Sharp on a phone: a view of 70 degrees across shows 400 texels of the 2048 round the horizon.
const int kWidth = 2048, kHeight = 1024;
// The star field's sizes in texels were made for a side of 512: its band keeps its look, its
// stars keep half their size, so they show as points.
const double kStarScale = kWidth / 512.0;
const double kPi = 3.14159265358979323846;

// ---- Arithmetic that gives the same bits everywhere ----

double Floor(double x) {
    double t = (double)(long long)x;
    return t > x ? t - 1.0 : t;
}

double Sin(double x) {
    double turn = 2.0 * kPi;
    x -= turn * Floor(x / turn + 0.5);  // now in [-pi, pi]
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    double x2 = x * x, term = x, sum = x;
    for (int n = 1; n <= 8; n++) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double Cos(double x) { return Sin(x + kPi / 2); }

double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

double Smooth(double e0, double e1, double x) {
    double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 0x8DA6B343u ^ (uint32_t)y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double Unit(uint32_t h) { return (h >> 8) * (1.0 / 16777216.0); }

double ValueNoise(double x, double y, uint32_t seed) {
    double fx = Floor(x), fy = Floor(y);
    int32_t ix = (int32_t)fx, iy = (int32_t)fy;
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    double a = Unit(Hash(ix, iy, seed)), b = Unit(Hash(ix + 1, iy, seed));
    double c = Unit(Hash(ix, iy + 1, seed)), d = Unit(Hash(ix + 1, iy + 1, seed));
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double Fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0.0, amplitude = 0.5, norm = 0.0;
    for (int o = 0; o < octaves; o++) {
        sum += amplitude * ValueNoise(x, y, seed + (uint32_t)o * 101u);
        norm += amplitude;
        amplitude *= 0.5;
        // Each octave turned a little, so the lattice does not show.
        double nx = x * 1.6 - y * 1.2 + 17.0, ny = x * 1.2 + y * 1.6 - 9.0;
        x = nx;
        y = ny;
    }
    return sum / norm;
}

// ---- Textures ----

struct Texel {
    double r, g, b, a;  // 0..1
};

// Where a texel of the dome texture looks: the dome's u runs once round the horizon, v from the
// zenith (0) down to the horizon (1).
struct Sky {
    double u, v;
    double elevationSin;  // 1 at the zenith, 0 at the horizon
    double px, py;        // on a cloud layer above the camera: near the horizon it lies far off
    double haze;          // 0 overhead, 1 at the horizon
};

Sky Look(double u, double v) {
    Sky s;
    s.u = u;
    s.v = v;
    double azimuth = 2.0 * kPi * u, elevation = (kPi / 2.0) * (1.0 - v);
    double ce = Cos(elevation), se = Sin(elevation);
    double k = 1.0 / (se + 0.10);
    s.px = ce * Cos(azimuth) * k;
    s.py = ce * Sin(azimuth) * k;
    s.elevationSin = se;
    s.haze = (1.0 - se) * (1.0 - se) * (1.0 - se);
    return s;
}

Texel Clear(const Sky& s) {
    double n = Fbm(s.px * 1.1 + 4.0, s.py * 2.6, 5, 11);
    double wisps = Smooth(0.60, 0.82, n) * 0.55;
    double a = Clamp(wisps + 0.22 * s.haze, 0.0, 1.0);
    return {0.98, 0.98, 0.99, a};
}

Texel Cloudy(const Sky& s) {
    double x = s.px * 0.9 + 3.0, y = s.py * 0.9;
    double n = Fbm(x, y, 6, 23);
    double lit = Fbm(x + 0.06, y + 0.04, 6, 23);
    double cover = Smooth(0.50, 0.66, n);
    double light = Clamp(0.55 + (n - lit) * 7.0, 0.0, 1.0);
    double grey = 0.62 + 0.36 * light;
    double a = Clamp(cover * 0.96 + 0.25 * s.haze, 0.0, 1.0);
    return {grey, grey, grey * 1.01 > 1.0 ? 1.0 : grey * 1.01, a};
}

Texel Overcast(const Sky& s) {
    double n = Fbm(s.px * 0.7, s.py * 0.7, 6, 37);
    double grey = 0.58 + 0.30 * n;
    double a = Clamp(0.80 + 0.20 * Smooth(0.30, 0.62, n), 0.0, 1.0);
    return {grey * 0.98, grey, grey * 1.03 > 1.0 ? 1.0 : grey * 1.03, a};
}

Texel Rainy(const Sky& s) {
    double n = Fbm(s.px * 0.6 + 8.0, s.py * 0.6, 6, 41);
    // Veils of rain hang below the cloud towards the horizon.
    double veil = Fbm(s.u * 90.0, s.v * 3.0, 3, 43) * s.haze;
    double grey = 0.34 + 0.24 * n - 0.10 * veil;
    double a = Clamp(0.90 + 0.10 * n + 0.1 * veil, 0.0, 1.0);
    return {grey * 0.97, grey * 0.99, grey * 1.04, a};
}

Texel Foggy(const Sky& s) {
    double n = Fbm(s.px * 0.35, s.py * 0.35, 4, 53);
    double grey = 0.80 + 0.10 * n;
    double a = Clamp(0.50 + 0.30 * n + 0.25 * s.haze, 0.0, 1.0);
    return {grey, grey, grey * 1.02, a};
}

Texel Sandstorm(const Sky& s) {
    // Dust drives along the wind: stretched along one axis of the layer, in billows.
    double n = Fbm(s.px * 0.35 + 2.0, s.py * 1.8, 6, 61);
    double m = Fbm(s.px * 1.2, s.py * 1.2, 5, 67);
    double shade = 0.62 + 0.55 * n - 0.15 * m;
    double a = Clamp(0.40 + 0.55 * Smooth(0.25, 0.75, n) + 0.25 * s.haze, 0.0, 1.0);
    return {Clamp(0.86 * shade, 0, 1), Clamp(0.60 * shade, 0, 1), Clamp(0.36 * shade, 0, 1), a};
}

typedef Texel (*Program)(const Sky&);

std::vector<uint8_t> Render(Program program) {
    std::vector<uint8_t> rgba((size_t)kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            // Four samples per texel, since the far cloud layer near the horizon is fine-grained.
            Texel sum = {0, 0, 0, 0};
            for (int sy = 0; sy < 2; sy++) {
                for (int sx = 0; sx < 2; sx++) {
                    Texel t = program(Look((x + 0.25 + 0.5 * sx) / kWidth, (y + 0.25 + 0.5 * sy) / kHeight));
                    sum.r += t.r;
                    sum.g += t.g;
                    sum.b += t.b;
                    sum.a += t.a;
                }
            }
            uint8_t* p = &rgba[((size_t)y * kWidth + x) * 4];
            p[0] = (uint8_t)(Clamp(sum.r / 4.0, 0, 1) * 255.0 + 0.5);
            p[1] = (uint8_t)(Clamp(sum.g / 4.0, 0, 1) * 255.0 + 0.5);
            p[2] = (uint8_t)(Clamp(sum.b / 4.0, 0, 1) * 255.0 + 0.5);
            p[3] = (uint8_t)(Clamp(sum.a / 4.0, 0, 1) * 255.0 + 0.5);
        }
    }
    return rgba;
}

// Stars spread evenly over the dome, each a small round spot, and a faint band of the galaxy.
// Every texel is white so that filtering never darkens a star's edge: the alpha draws them.
std::vector<uint8_t> Stars() {
    std::vector<double> alpha((size_t)kWidth * kHeight, 0.0);
    std::vector<double> tint((size_t)kWidth * kHeight, 0.0);
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            Sky s = Look((x + 0.5) / kWidth, (y + 0.5) / kHeight);
            // The band: a great circle tilted across the dome.
            double dx = s.px / (1.0 / (s.elevationSin + 0.10)), dy = s.py / (1.0 / (s.elevationSin + 0.10));
            double d = dx * 0.55 + dy * 0.25 + s.elevationSin * 0.80;
            double w = d / 0.16;
            double band = 1.0 / ((1.0 + w * w) * (1.0 + w * w));
            double clouds = Fbm(x * 0.045 / kStarScale, y * 0.09 / kStarScale, 5, 71);
            alpha[(size_t)y * kWidth + x] = band * (0.10 + 0.22 * clouds);
        }
    }
    const int count = 2600;
    for (int i = 0; i < count; i++) {
        double z = Unit(Hash(i, 1, 97));  // uniform in height: even over the hemisphere
        double azimuth = Unit(Hash(i, 2, 97));
        double bright = Unit(Hash(i, 3, 97));
        bright = 0.25 + 0.75 * bright * bright * bright;
        double warm = Unit(Hash(i, 4, 97)) - 0.5;
        // z = sin(elevation); v from the elevation, found by bisection on the own sine.
        double lo = 0.0, hi = kPi / 2;
        for (int k = 0; k < 40; k++) {
            double mid = (lo + hi) / 2;
            (Sin(mid) < z ? lo : hi) = mid;
        }
        double elevation = lo;
        double cu = azimuth * kWidth, cv = (1.0 - elevation / (kPi / 2.0)) * kHeight;
        // Round on the dome: near the zenith a texel spans less of the sky across than down.
        double stretch = 1.0 / (Cos(elevation) > 0.08 ? Cos(elevation) : 0.08);
        double radius = (bright > 0.85 ? 1.1 : 0.75) * kStarScale / 2.0;
        int x0 = (int)Floor(cu - radius * stretch - 1), x1 = (int)Floor(cu + radius * stretch + 1);
        int y0 = (int)Floor(cv - radius - 1), y1 = (int)Floor(cv + radius + 1);
        for (int y = y0; y <= y1; y++) {
            if (y < 0 || y >= kHeight) continue;
            for (int xi = x0; xi <= x1; xi++) {
                int x = ((xi % kWidth) + kWidth) % kWidth;
                double ddx = (xi + 0.5 - cu) / stretch, ddy = y + 0.5 - cv;
                double r2 = (ddx * ddx + ddy * ddy) / (radius * radius);
                if (r2 >= 1.0) continue;
                double spot = (1.0 - r2) * (1.0 - r2) * bright;
                size_t k = (size_t)y * kWidth + x;
                alpha[k] = Clamp(alpha[k] + spot, 0.0, 1.0);
                tint[k] += warm * spot;
            }
        }
    }
    std::vector<uint8_t> rgba((size_t)kWidth * kHeight * 4);
    for (size_t k = 0; k < alpha.size(); k++) {
        double t = Clamp(tint[k], -0.5, 0.5);
        rgba[k * 4 + 0] = (uint8_t)(Clamp(0.93 + 0.12 * t, 0, 1) * 255.0 + 0.5);
        rgba[k * 4 + 1] = (uint8_t)(0.94 * 255.0 + 0.5);
        rgba[k * 4 + 2] = (uint8_t)(Clamp(0.97 - 0.12 * t, 0, 1) * 255.0 + 0.5);
        rgba[k * 4 + 3] = (uint8_t)(alpha[k] * 255.0 + 0.5);
    }
    return rgba;
}

// ---- Text files ----

std::string Manifest() {
    std::string m =
        "# Celestrova sample texture manifest: which texture of texdb/celestrova/ each weather shows.\n"
        "# Written by celestrova-make-assets. Lines before \"skytexs\" are not read. In the section each\n"
        "# line is \"INDEX, NAME\" or \"INDEX NAME\": INDEX is the game's weather type (0 to 20), NAME a\n"
        "# PNG of the database without \".png\" (up to 31 characters); the rest of the line is not read.\n"
        "# A line starting with '#', '/' or ';' is skipped; \"end\" ends the list.\n"
        "# Slot 20 (UNDERWATER) is also the star field, drawn at night under every weather.\n"
        "skytexs\n";
    for (int i = 0; i < sim::kWeatherCount; i++) {
        char line[96];
        std::string name = std::string("sky_") + sim::SkyKindName(sim::WeatherSky(i));
        snprintf(line, sizeof line, "%d, %-14s %s%s\n", i, name.c_str(), sim::WeatherName(i),
                 i == 20 ? " and the stars" : "");
        m += line;
    }
    m += "end\n";
    return m;
}

std::string Settings() {
    return "; Celestrova settings, written by celestrova-make-assets with the module's defaults.\n"
           "; Every value is a number; switches are 1 (on) or 0 (off). The module reads them once at\n"
           "; start and writes back any key it misses with its default.\n"
           "\n" +
           sim::SettingsFileKeys();
}

bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || common::IsDirectory(path); }

}  // namespace

int main(int argc, char** argv) {
    const char* const usage = "usage: celestrova-make-assets DIR   (writes DIR/files and DIR/settings)\n";
    if (argc == 2 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
        fputs(usage, stdout);
        return 0;
    }
    // An option it does not know is no folder to write the sample into.
    if (argc != 2 || argv[1][0] == '-') {
        fputs(usage, stderr);
        return 2;
    }
    const std::string root = argv[1];
    const std::string files = common::JoinPath(root, "files"), texdb = common::JoinPath(files, "texdb");
    const std::string sky = common::JoinPath(texdb, "celestrova"), settings = common::JoinPath(root, "settings");
    for (const std::string& d : {root, files, texdb, sky, settings}) {
        if (!MakeDir(d)) {
            fprintf(stderr, "celestrova-make-assets: cannot create %s\n", d.c_str());
            return 1;
        }
    }
    std::string error;
    struct Job {
        const char* name;
        Program program;
    };
    const Job jobs[] = {{"sky_clear", Clear}, {"sky_cloudy", Cloudy}, {"sky_overcast", Overcast},
                        {"sky_rainy", Rainy}, {"sky_foggy", Foggy},   {"sky_sandstorm", Sandstorm}};
    // Each texture drawn and encoded on a thread of its own, the files written in a fixed order.
    const int kTextures = sizeof jobs / sizeof jobs[0] + 1;
    std::vector<std::vector<uint8_t>> pngs(kTextures);
    std::vector<std::thread> threads;
    for (int i = 0; i < kTextures; i++) {
        threads.emplace_back([&, i] {
            std::vector<uint8_t> rgba = i < kTextures - 1 ? Render(jobs[i].program) : Stars();
            common::EncodePng(rgba.data(), kWidth, kHeight, &pngs[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kTextures && error.empty(); i++) {
        const std::string name = i < kTextures - 1 ? jobs[i].name : "sky_stars";
        if (pngs[i].empty()) error = "cannot encode " + name + ".png";
        if (error.empty())
            common::WriteFileAtomic(common::JoinPath(sky, name + ".png"), pngs[i].data(), pngs[i].size(), &error);
    }
    // The dome celestrova-dome writes with its defaults.
    DomeModel dome;
    if (error.empty() && !BuildDome(DomeShape(), &dome, &error)) error = "the default dome: " + error;
    std::string manifest = Manifest(), settingsText = Settings();
    if (error.empty())
        common::WriteFileAtomic(common::JoinPath(sky, "skybox.dff"), dome.bytes.data(), dome.bytes.size(), &error);
    if (error.empty())
        common::WriteFileAtomic(common::JoinPath(sky, "skyboxes.dat"), manifest.data(), manifest.size(), &error);
    if (error.empty())
        common::WriteFileAtomic(common::JoinPath(settings, "Celestrova.SA"), settingsText.data(), settingsText.size(),
                                &error);
    if (!error.empty()) {
        fprintf(stderr, "celestrova-make-assets: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
