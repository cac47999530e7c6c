/*
 * Command line of the packer: it parses one of four subcommands, registers the host's component
 * types, and hands the options to the package builder, the downloadable-content builder, the atlas
 * packer or the package diff. Option values are written straight into local structs and strings in
 * main, which the chosen branch then reads. Failures in a branch arrive as exceptions and end as
 * one line on stderr with exit code 1. The atlas and diff results go to disk through WriteOutput,
 * which replaces a file only once its new content is complete.
 */
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "PackBuilder.h"
#include "engine/widgets/AtlasPacker.h"
#include "PackageDiff.h"
#include "host/anim/Spine2Tween.h"
#include "host/input/TouchGestureListener.h"
#include "host/scene/SceneComponents.h"

namespace {

// A one-line counter on a terminal; nothing when stderr is redirected, so logs stay clean.
PlomPack::Progress TerminalProgress() {
    // The nullptr becomes an empty std::function. Calling one throws std::bad_function_call, so
    // code that reports progress has to test it first.
    if (isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    return [](const std::string& step, std::size_t done, std::size_t total) {
        // The carriage return moves back to the start of the line, so each call overwrites the
        // last, as in "pack 3/10" then "pack 4/10". Only the call with done equal to total ends
        // the line.
        std::fprintf(stderr, "\rplompack: %s %zu/%zu", step.c_str(), done, total);
        if (done == total) {
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    };
}

// Through a temporary file and a rename, so a failed write never leaves half a document behind.
void WriteOutput(const std::string& file, const std::string& text) {
    std::filesystem::path target(file);
    std::filesystem::path temporary = target;
    // Appending to the full name gives "diff.json.part" for "diff.json". It lies in the same
    // folder as the target, so the rename normally stays within one file system.
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffered bytes, and a failure there sets the stream's state. Testing
        // before the close could miss a full disk.
        out.close();
        if (!out) {
            // The error_code overload keeps a failed removal from throwing in place of the message
            // below.
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write \"" + file + "\"");
        }
    }
    std::error_code error;
    // On POSIX systems this replaces an existing target in one step, so a reader finds either the
    // old document or the new one.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw std::runtime_error("cannot write \"" + file + "\"");
    }
}

// Prefabs are checked against Engine::ComponentRegistry, so it must hold what the host registers
// at start-up (test programs register their own types before they pack).
void RegisterHostComponentTypes() {
    RegisterSceneComponents();
    RegisterAnimComponents();
    TouchGestureListener::Register();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"plompack: builds a game package or a downloadable-content pack from a source tree"};
    // Exactly one subcommand must be given. The branches at the end rely on this: when build,
    // atlas and diff were not parsed, it can only be dlc.
    app.require_subcommand(1);

    // CLI11 keeps references to these fields and fills them while parsing, so they must outlive
    // the parse. An option left out keeps its default, such as resVersion 0 or an empty zip.
    PlomPack::BuildOptions build;
    CLI::App* buildCommand = app.add_subcommand("build", "Build a package folder (and optionally its zip)");
    buildCommand->add_option("SRC", build.source, "Source tree with file_layout.json")->required();
    buildCommand->add_option("--out", build.out, "Output folder; the package goes to OUT/assets")->required();
    buildCommand->add_option("--zip", build.zip, "Also write the package as this zip archive");
    buildCommand->add_option("--res-version", build.resVersion,
                             "Content version written to fingerprint.json");
    buildCommand->add_flag("--encrypt", build.encrypt, "Encrypt scripts with the key in PLOM_AES_KEY");
    buildCommand->footer(
        "A source tree holds:\n"
        "  file_layout.json  layout rules: storage folders and their categories, resolution and\n"
        "                    language folders, ignore patterns (required; not packaged)\n"
        "  config.json       the build configuration, packaged as assets/config.json\n"
        "  *.lua             scripts, stored encoded under x64/ and x86/\n"
        "  bundles/          bundle descriptions (each bundle.json becomes one asset bundle)\n"
        "  everything else   content files, grouped by the layout rules\n"
        "Two files may not give the host one virtual name under any resolution and language it can\n"
        "select (res/ui/a.png beside res/ui/zh_CN/a.png). The build writes OUT/assets.part and\n"
        "swaps it in at the end, so a failed build leaves the previous package whole.\n"
        "See docs/source-tree.md.");

    PlomPack::DlcOptions dlc;
    CLI::App* dlcCommand = app.add_subcommand("dlc", "Build a downloadable-content table and its zip");
    dlcCommand->add_option("SRC", dlc.source, "Source tree of the pack")->required();
    dlcCommand->add_option("--section", dlc.section, "Name of the pack; gives OUT/NAME.json and OUT/NAME.zip")
        ->required();
    dlcCommand->add_option("--out", dlc.out, "Output folder")->required();
    dlcCommand->add_flag("--encrypt", dlc.encrypt, "Encrypt scripts with the key in PLOM_AES_KEY");

    std::string oldPackage;
    std::string newPackage;
    std::string diffOut;
    CLI::App* diffCommand =
        app.add_subcommand("diff", "List as JSON what a client holding OLD must fetch to hold NEW");
    diffCommand->add_option("OLD", oldPackage, "The package the client holds (folder or zip)")->required();
    diffCommand->add_option("NEW", newPackage, "The package to update to (folder or zip)")->required();
    // When left out, diffOut stays empty, which is what selects stdout further down.
    diffCommand->add_option("--out", diffOut, "Write the JSON to this file instead of stdout");

    std::string atlasSource, atlasOut;
    CLI::App* atlasCommand =
        app.add_subcommand("atlas", "Pack a folder of PNGs into an atlas page (NAME.png) and its document (NAME.json)");
    atlasCommand->add_option("SRC_DIR", atlasSource, "Folder of PNGs, with an optional atlas.json")->required();
    atlasCommand->add_option("--out", atlasOut, "Output path without extension")->required();

    // On a usage error or a help request this macro returns from main with CLI11's exit code, so
    // nothing below runs.
    CLI11_PARSE(app, argc, argv);
    // Must come before the branches, since the builders may check prefabs against the registry.
    RegisterHostComponentTypes();
    try {
        if (buildCommand->parsed()) {
            build.progress = TerminalProgress();
            PlomPack::BuildResult result = PlomPack::BuildPackage(build);
            std::printf("plompack: %zu files, table file.%s.json\n", result.files, result.tableMd5.c_str());
        } else if (atlasCommand->parsed()) {
            const std::filesystem::path out(atlasOut);
            Engine::BuiltAtlas atlas;
            std::string error;
            // The packer gets only the page's file name, without its folder. For --out build/ui it
            // is told "ui.png", while the files are written to build/ui.png and build/ui.json.
            if (!Engine::AtlasPacker::BuildFromFolder(atlasSource, out.filename().string() + ".png", atlas, error)) {
                throw std::runtime_error(error);
            }
            // The page is written before the document, so a failure here leaves no new JSON
            // describing a page that was not written.
            WriteOutput(atlasOut + ".png", std::string(atlas.png.begin(), atlas.png.end()));
            WriteOutput(atlasOut + ".json", atlas.json);
            std::printf("plompack: %d sprites in %s.png\n", atlas.sprites, atlasOut.c_str());
        } else if (diffCommand->parsed()) {
            // The whole diff is computed before any output, so a failed comparison prints no
            // partial JSON.
            std::string json = PlomPack::PackageDiff::Compare(oldPackage, newPackage).ToJson();
            if (diffOut.empty()) {
                std::fwrite(json.data(), 1, json.size(), stdout);
                // stdout is buffered, so a full disk or a closed pipe may only show up at this
                // flush. Checking it turns lost output into exit code 1.
                if (std::fflush(stdout) != 0) {
                    throw std::runtime_error("cannot write the diff to stdout");
                }
            } else {
                WriteOutput(diffOut, json);
            }
        } else {
            // Reached only for dlc, as the other three subcommands are tested above.
            dlc.progress = TerminalProgress();
            PlomPack::BuildResult result = PlomPack::BuildDlc(dlc);
            std::printf("plompack: %zu files in %s.zip\n", result.files, dlc.section.c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plompack: %s\n", error.what());
        return 1;
    }
    return 0;
}
