#include <exception>
#include <iostream>

#include "HostOptions.h"
#include "engine/scene/Player.h"

int main(int argc, char** argv) {
    PlomHost::ParseResult parsed = PlomHost::ParseHostOptions(argc, argv);
    if (!parsed.options) {
        return parsed.exitCode;
    }
    try {
        Engine::Player player(parsed.options->ToPlayerSettings());
        return player.Run();
    } catch (const std::exception& error) {
        std::cerr << "plomhost: " << error.what() << "\n";
        return 1;
    }
}
