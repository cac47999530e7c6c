#include <exception>
#include <iostream>

#include "HostOptions.h"
#include "engine/bundle/AsyncOperation.h"
#include "engine/render/RenderPipeline.h"
#include "engine/scene/Player.h"

int main(int argc, char** argv) {
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    try {
        const PlomHost::HostOptions& options = *parsed.options;
        Engine::Player player(options.ToPlayerSettings());
        // Bundle and asset loads started by scripts advance once a frame only through this hook.
        Engine::ScopedConnection bundleLoads = Engine::AsyncOperation::Attach(player);
        Engine::ScopedConnection rendering = Engine::RenderPipeline::Install(player);
        if (!options.screenshot.empty()) {
            Engine::RenderPipeline::ScheduleScreenshot(player, options.screenshot, options.screenshotFrame);
        }
        return player.Run();
    } catch (const std::exception& error) {
        std::cerr << "plomhost: " << error.what() << "\n";
        return 1;
    }
}
