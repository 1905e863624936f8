// celestrova-dome: writes the sky's dome model, skybox.dff, in the shape a sky maker chooses.
// Refuses, with one line and exit status 2, any shape the game could not take; writes under a
// temporary name beside the target and renames it; prints what it wrote.
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <string>

#include "dome_writer.h"

namespace {

// The command-line options fill one DomeShape in place, BuildDome turns it into a model in memory,
// and WriteDomeFile puts the bytes on disk. A failure in any of these steps ends the run through
// Refuse, so a write error gives the same exit status as a bad option. The closing report draws on
// the shape and the finished model.
int Refuse(const std::string& message) {
    fprintf(stderr, "celestrova-dome: %s\n", message.c_str());
    return 2;
}

std::string Times(int n) { return n == 1 ? "once" : n == 2 ? "twice" : std::to_string(n) + " times"; }

// Exact comparison fits here, as BuildMesh closes the bottom to a point by the same test for 90.
// Just short of that %g rounds: 89.9999999 reads as "down to 90 degrees".
std::string Coverage(double below) {
    if (below == 0.0) return "a hemisphere";
    if (below == 90.0) return "a whole sphere";
    char text[64];
    snprintf(text, sizeof text, "down to %g degrees below the horizon", below);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    DomeShape shape;
    std::string out;

    CLI::App app{
        "celestrova-dome: writes a sky dome model (a RenderWare 3.6.0.3 clump the game reads as\n"
        "texdb/celestrova/skybox.dff): one frame, one atomic, one textured material."};
    app.add_option("OUT", out, "the model file to write, e.g. skybox.dff")->required()->type_name("FILE");
    // Parsing checks that the value is a number and leaves its range to BuildDome: --segments 3
    // parses and is refused later. The help shows the defaults the shape holds at this point.
    app.add_option("--segments", shape.segments, "steps around the horizon")->capture_default_str();
    app.add_option("--rings", shape.rings, "steps from the lower edge up to the top")->capture_default_str();
    app.add_option("--below", shape.belowDegrees,
                   "how far below the horizon the dome reaches, in degrees: 0 a hemisphere, 90 a whole sphere")
        ->type_name("DEGREES")
        ->capture_default_str();
    app.add_option("--wraps", shape.wraps, "how many times the texture goes round the horizon")->capture_default_str();
    app.add_option("--texture", shape.texture, "the material's texture name (1 to 31 characters)")
        ->type_name("NAME")
        ->capture_default_str();
    app.add_option("--ratio", shape.ratio, "height / width: below 1 a flattened dome")
        ->type_name("RATIO")
        ->capture_default_str();
    app.add_option("--radius", shape.radius,
                   "the horizon's radius in model units (the game scales the dome to its far clip distance)")
        ->type_name("R")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // In CLI11 a help request is itself a ParseError, so it has to be caught first or --help
        // would be refused.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Refuse(std::string(e.what()) + " (see --help)");
    }

    DomeModel model;
    std::string problem;
    if (!BuildDome(shape, &model, &problem)) return Refuse(problem);
    if (!WriteDomeFile(out, model.bytes, &problem)) return Refuse(problem);

    printf("celestrova-dome: wrote %s (%zu bytes)\n", out.c_str(), model.bytes.size());
    printf("  %d segments around, %d rings up, %s, height / width %g, texture \"%s\" %s round\n", shape.segments,
           shape.rings, Coverage(shape.belowDegrees).c_str(), shape.ratio, shape.texture.c_str(),
           Times(shape.wraps).c_str());
    // The defaults give 25 * 49 = 1225 vertices and 48 * (2 * 24 - 1) = 2256 triangles.
    printf("  %d vertices, %d triangles (one Bin Mesh triangle list)\n", model.vertices, model.triangles);
    printf("  bounding sphere: centre (%g, %g, %g), radius %g\n", model.centre[0], model.centre[1], model.centre[2],
           model.radius);
    return 0;
}
