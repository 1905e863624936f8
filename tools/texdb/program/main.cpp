// celestrova-texdb: the game's texture database for a sky. `build` makes one from a folder of
// PNGs, `list` shows its entries, `extract` turns one back into PNGs, `check` says what the game
// will make of one, `pack` lays a sky out as a zip that players install.
#include <signal.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <string>

#include "commands.h"
#include "file_write.h"

namespace {

// Clears away half-written files, then lets the signal end the process, so the caller sees a death
// by signal and not an ordinary exit. The default action must be restored before raise, or this
// handler would run again.
void OnSignal(int sig) {
    common::RemovePendingFiles();
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

// Options are bound to local variables, filled by parse, and handed to the one command that was
// named, whose result becomes the exit status.
int main(int argc, char** argv) {
    CLI::App app{
        "celestrova-texdb: the sky's texture database in the game's own format (celestrova.txt,\n"
        "celestrova.dxt.tmb, .dat and .toc), as the game loads it from texdb/celestrova/."};
    // Exactly one subcommand is demanded, which is what lets the last return below stand for
    // `pack` without a test.
    app.require_subcommand(1);

    tool::BuildArgs build;
    // Kept as text while parsing and turned into a Choice afterwards, where an unknown word gets
    // its own refusal.
    std::string encoding = "auto";
    auto* b = app.add_subcommand(
        "build",
        "make the database from the folder's PNGs (one texture each, named by the file): DXT1 where a "
        "texture is opaque, DXT5 where it has alpha, full mip chains, thumbnails");
    b->add_option("FOLDER", build.folder, "the sky folder holding the PNGs")->required()->type_name("FOLDER");
    b->add_option("--out", build.out, "write the database into this folder instead of FOLDER")->type_name("DIR");
    b->add_option("--encoding", encoding, "auto, dxt1 or dxt5 for every texture")->capture_default_str();
    b->add_flag("--resize", build.options.resize, "make a side that is not a power of two the nearest one");
    // The range is checked during parsing, so 0 or 300 is refused there; the default is had by
    // leaving the option out.
    b->add_option("--jobs", build.options.jobs, "threads (default: one per core)")->check(CLI::Range(1, 256));
    b->add_flag("--scratch", build.options.scratch,
                "the output is a scratch copy: its files are not synced to disk (a simulator's, a studio's)");
    // Names gather in a vector, and one left empty makes Build do the whole folder.
    b->add_option("--only", build.only,
                  "rebuild only this texture (again for more), the others taken as they are from the database "
                  "already in the output folder")
        ->type_name("NAME");

    // Shared by the subcommands other than `build`, which works because one run parses one of
    // them. `pack` offers no --name, as WritePack uses kSkyDatabase itself.
    std::string folder, name = texdb::kSkyDatabase, out;
    auto* l = app.add_subcommand("list", "every entry: name, size, encoding, mips, bytes, thumbnail");
    auto* x = app.add_subcommand("extract", "write each texture's full-size picture as OUT/NAME.png");
    auto* c = app.add_subcommand("check", "what the game will make of the database, and whether the PNGs are newer");
    for (CLI::App* sub : {l, x, c}) {
        sub->add_option("FOLDER", folder, "the folder holding the database")->required()->type_name("FOLDER");
        sub->add_option("--name", name, "the database's name (its files' stem)")->capture_default_str();
    }
    // Positionals are filled in the order they were added, so this must come after the loop that
    // adds FOLDER.
    x->add_option("OUT", out, "the folder for the PNGs (created if missing)")->required()->type_name("OUT");
    auto* p = app.add_subcommand("pack",
                                 "a sky pack for players: the database, skyboxes.dat and skybox.dff under "
                                 "texdb/celestrova/ and a README, as they go on the phone");
    p->add_option("FOLDER", folder, "the sky folder holding the database, skyboxes.dat and skybox.dff")
        ->required()
        ->type_name("FOLDER");
    p->add_option("--out", out, "the zip to write")->required()->type_name("NAME.zip");

    // The two help exceptions derive from ParseError and so must be caught first; otherwise --help
    // would end as a refusal with status 2 instead of printing the help and returning 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return tool::Refuse(std::string(e.what()) + " (see --help)");
    }
    // Installed before any command runs, so an interrupted write is cleaned up after.
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    // The encoding is looked at under `build` alone, since no other subcommand has the option.
    if (b->parsed()) {
        if (encoding == "auto")
            build.options.encoding = texdb::Choice::kAuto;
        else if (encoding == "dxt1")
            build.options.encoding = texdb::Choice::kDxt1;
        else if (encoding == "dxt5")
            build.options.encoding = texdb::Choice::kDxt5;
        else
            return tool::Refuse("--encoding must be auto, dxt1 or dxt5: " + encoding);
        return tool::Build(build);
    }
    if (l->parsed()) return tool::List(folder, name);
    if (x->parsed()) return tool::Extract(folder, name, out);
    if (c->parsed()) return tool::Check(folder, name);
    return tool::Pack(folder, out);
}
